#include "chart_gcalc.h"

#include <cstdlib>

namespace {

// The colour made of f(channel of a, channel of b) for red, green and blue.
template<typename ChannelRule>
PackedColor perChannel(PackedColor a, PackedColor b, ChannelRule rule)
{
    using G = CChartGCalc;
    return G::Rgb(rule(G::Red(a), G::Red(b)), rule(G::Green(a), G::Green(b)), rule(G::Blue(a), G::Blue(b)));
}

} // namespace

PackedColor CChartGCalc::ShadeColor(PackedColor colour, int amount)
{
    return perChannel(colour, 0, [amount](int c, int) { return std::abs(c - amount); });
}

PackedColor CChartGCalc::BlendColor(PackedColor a, PackedColor b, int percent)
{
    return perChannel(a, b, [percent](int ca, int cb) { return (cb * 100 + (ca - cb) * percent) / 100; });
}

PackedColor CChartGCalc::GradientColor(PackedColor start, PackedColor end, int step, int steps)
{
    return perChannel(start, end, [step, steps](int s, int e) { return (e - s) * step / steps + s; });
}

QColor CChartGCalc::ToQColor(PackedColor colour)
{
    return QColor(Red(colour), Green(colour), Blue(colour));
}

PackedColor CChartGCalc::FromQColor(const QColor &colour)
{
    return Rgb(colour.red(), colour.green(), colour.blue());
}
