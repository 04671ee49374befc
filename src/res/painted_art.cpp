#include "painted_art.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>

namespace PaintedArt {
namespace {

// The chevron pair repeats every 20 px and moves 2 px per frame, so ten
// frames make exactly one repeat: frame 9 runs on into frame 0 without a
// jump, and no two frames look alike.
constexpr int kPatternPeriod = 20;
constexpr int kStepPerFrame = kPatternPeriod / 10;
constexpr int kChevronGap = 5;      // between the two chevrons of a pair
constexpr qreal kTrackThickness = 3;

QImage transparentImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void paintTrack(QPainter &painter, int length)
{
    const qreal top = (kLineWidth - kTrackThickness) / 2;
    painter.fillRect(QRectF(0, top, length, kTrackThickness), Colour::track);
}

// A rightward moving line; the other directions are this one turned or
// mirrored, so all four share one drawing.
QImage rightwardLine(const QColor &colour, int frame)
{
    QImage image = transparentImage(kLineLength, kLineWidth);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintTrack(painter, kLineLength);

    QPen pen(colour, 2.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.setPen(pen);
    const int offset = (frame % 10) * kStepPerFrame;
    for (int start = offset - kPatternPeriod; start <= kLineLength; start += kPatternPeriod) {
        for (int x : {start, start + kChevronGap}) {
            QPainterPath chevron;
            chevron.moveTo(x, 0.5);
            chevron.lineTo(x + 3.0, 3.5);
            chevron.lineTo(x, 6.5);
            painter.drawPath(chevron);
        }
    }
    return image;
}

} // namespace

QImage idleLine(Qt::Orientation orientation)
{
    QImage image = transparentImage(kLineLength, kLineWidth);
    {
        QPainter painter(&image);
        paintTrack(painter, kLineLength);
    }
    if (orientation == Qt::Vertical)
        return image.transformed(QTransform().rotate(90));
    return image;
}

QImage flowLine(Flow flow, const QColor &colour, int frame)
{
    const QImage right = rightwardLine(colour, frame);
    switch (flow) {
    case Flow::Right:
        return right;
    case Flow::Left:
        return right.mirrored(true, false);
    case Flow::Down:
        // In image coordinates a quarter turn clockwise takes right to down.
        return right.transformed(QTransform().rotate(90));
    case Flow::Up:
        return right.transformed(QTransform().rotate(-90));
    }
    return right;
}

QImage junction()
{
    QImage image = transparentImage(kLineWidth, kLineWidth);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colour::track);
    painter.drawEllipse(QRectF(0, 0, kLineWidth, kLineWidth));
    return image;
}

QImage battery(int level)
{
    level = std::clamp(level, 0, 5);
    QImage image = transparentImage(158, 93);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // Body: 2 px outline on whole pixels (1..3 and so on), terminal on the right.
    painter.setPen(QPen(Colour::ink, 2.0));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(2, 9, 142, 75), 8, 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colour::ink);
    painter.drawRoundedRect(QRectF(145, 33, 10, 27), 3, 3);

    // Five bars of 22 px with 4 px between them across the 126 px inside.
    const QColor fill = level == 1 ? Colour::levelLow
                      : level == 2 ? Colour::levelMid
                                   : Colour::solar;
    for (int bar = 0; bar < 5; ++bar) {
        const QRectF slot(10 + bar * 26, 17, 22, 59);
        painter.setBrush(bar < level ? fill : Colour::slotEmpty);
        painter.drawRoundedRect(slot, 3, 3);
    }
    return image;
}

} // namespace PaintedArt
