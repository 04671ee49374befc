#include "chart_gcalc.h"

#include <cstdlib>

PackedColor CChartGCalc::ShadeColor(PackedColor colour, int amount)
{
    return Rgb(std::abs(Red(colour) - amount), std::abs(Green(colour) - amount), std::abs(Blue(colour) - amount));
}

PackedColor CChartGCalc::BlendColor(PackedColor a, PackedColor b, int percent)
{
    const auto channel = [percent](int ca, int cb) { return (cb * 100 + (ca - cb) * percent) / 100; };
    return Rgb(channel(Red(a), Red(b)), channel(Green(a), Green(b)), channel(Blue(a), Blue(b)));
}

QColor CChartGCalc::ToQColor(PackedColor colour)
{
    return QColor(Red(colour), Green(colour), Blue(colour));
}

PackedColor CChartGCalc::FromQColor(const QColor &colour)
{
    return Rgb(colour.red(), colour.green(), colour.blue());
}
