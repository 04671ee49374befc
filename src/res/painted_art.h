// The artwork that is painted in code rather than drawn as SVG: flow lines,
// junction dots and battery frames. These sit on exact pixels at 7 px line
// width, where scaled vector drawings would blur, and their frames follow
// from one parameter (the frame or the level).
#pragma once

#include <QColor>
#include <QImage>

namespace PaintedArt {

// The palette shared with the SVG drawings (same hex values there).
namespace Colour {
inline const QColor ink{0x37, 0x47, 0x4f};       // outlines
inline const QColor track{0xc3, 0xcb, 0xd2};     // idle line, junctions
inline const QColor solar{0x2e, 0x9b, 0x4e};     // flow from panels and battery
inline const QColor mains{0x1f, 0x7a, 0xd1};     // flow of mains charging
inline const QColor slotEmpty{0xe6, 0xea, 0xed}; // empty battery bar
inline const QColor levelLow{0xd6, 0x40, 0x35};  // one bar left
inline const QColor levelMid{0xf2, 0x9d, 0x12};  // two bars left
} // namespace Colour

// Lines are 80 x 7 px horizontal or 7 x 80 px vertical.
constexpr int kLineLength = 80;
constexpr int kLineWidth = 7;

enum class Flow { Right, Left, Down, Up };

// A plain line, drawn where no energy moves.
QImage idleLine(Qt::Orientation orientation);

// One frame (0..9) of a moving line: double chevrons on the idle track that
// step along the flow direction frame by frame and wrap seamlessly from
// frame 9 to frame 0.
QImage flowLine(Flow flow, const QColor &colour, int frame);

// A 7 x 7 px dot that joins lines meeting at a corner or a tee.
QImage junction();

// The 158 x 93 px battery with `level` (0..5) of its five bars filled.
QImage battery(int level);

} // namespace PaintedArt
