// Colour arithmetic of the bar chart and its tooltip.
//
// Colours are 24-bit RGB values packed as 0x00BBGGRR, red in the lowest
// byte, the way the chart's settings take them (the overview passes its slot
// colours this way). Qt's colour types are met only at the edges, through
// ToQColor and FromQColor; nothing else in the chart takes a packed value
// apart.
#pragma once

#include <QColor>
#include <QtGlobal>

using PackedColor = quint32;

class CChartGCalc
{
public:
    static constexpr PackedColor Rgb(int red, int green, int blue)
    {
        return PackedColor(red & 0xFF) | PackedColor(green & 0xFF) << 8 | PackedColor(blue & 0xFF) << 16;
    }
    static constexpr int Red(PackedColor colour) { return int(colour & 0xFF); }
    static constexpr int Green(PackedColor colour) { return int(colour >> 8 & 0xFF); }
    static constexpr int Blue(PackedColor colour) { return int(colour >> 16 & 0xFF); }

    // Each channel moved by the amount toward 0, reflected rather than
    // clamped: |channel - amount|, kept in 8 bits. A light colour gets
    // darker; a channel below the amount comes out light again (0 shaded by
    // 100 is 100).
    static PackedColor ShadeColor(PackedColor colour, int amount);

    // percent % of a and the rest of b, per channel, truncated:
    // (b * 100 + (a - b) * percent) / 100.
    static PackedColor BlendColor(PackedColor a, PackedColor b, int percent);

    // Step `step` of `steps` from start toward end, per channel, with
    // signed integer division: (end - start) * step / steps + start.
    static PackedColor GradientColor(PackedColor start, PackedColor end, int step, int steps);

    static QColor ToQColor(PackedColor colour);
    static PackedColor FromQColor(const QColor &colour);
};
