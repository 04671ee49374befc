#include "history_plot.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The points of one bucket as they come, reduced to their extremes.
class Bucket
{
public:
    bool isEmpty() const { return m_count == 0; }

    void add(const QPointF &p)
    {
        if (m_count == 0 || p.y() < m_low.y())
            m_low = p;
        if (m_count == 0 || p.y() > m_high.y())
            m_high = p;
        ++m_count;
    }

    // The lowest and highest, the earlier first; one point when one point
    // is both.
    void flushInto(PlotPoints &out)
    {
        if (m_count == 0)
            return;
        if (m_low == m_high) {
            out.append(m_low);
        } else if (m_low.x() <= m_high.x()) {
            out.append(m_low);
            out.append(m_high);
        } else {
            out.append(m_high);
            out.append(m_low);
        }
        m_count = 0;
    }

private:
    QPointF m_low;
    QPointF m_high;
    int m_count = 0;
};

} // namespace

PlotPoints DecimateMinMax(const PlotPoints &points, int buckets)
{
    if (buckets <= 0 || points.size() <= 2 * qsizetype(buckets))
        return points;
    const double first = points.front().x();
    const double span = points.back().x() - first;
    if (span <= 0)
        return points;

    PlotPoints out;
    out.reserve(2 * buckets + 16);
    Bucket bucket;
    int current = -1;
    for (const QPointF &p : points) {
        if (std::isnan(p.y())) {
            bucket.flushInto(out);
            current = -1;
            // One break is as good as several in a row.
            if (out.isEmpty() || !std::isnan(out.back().y()))
                out.append(p);
            continue;
        }
        const int index = std::min(buckets - 1, int((p.x() - first) / span * buckets));
        if (index != current) {
            bucket.flushInto(out);
            current = index;
        }
        bucket.add(p);
    }
    bucket.flushInto(out);
    return out;
}

PlotPoints DropFlatRuns(const PlotPoints &points)
{
    PlotPoints out;
    out.reserve(points.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        // A break is never equal to anything, so a run never spans one.
        const bool sameAsBefore = i > 0 && points[i - 1].y() == points[i].y();
        const bool sameAsAfter = i + 1 < points.size() && points[i + 1].y() == points[i].y();
        if (!(sameAsBefore && sameAsAfter))
            out.append(points[i]);
    }
    return out;
}

QList<PlotPoints> SplitAtGaps(const PlotPoints &points)
{
    QList<PlotPoints> segments;
    PlotPoints segment;
    for (const QPointF &p : points) {
        if (std::isnan(p.y())) {
            if (!segment.isEmpty())
                segments.append(std::exchange(segment, {}));
            continue;
        }
        segment.append(p);
    }
    if (!segment.isEmpty())
        segments.append(segment);
    return segments;
}

QList<PlotPoints> PlotSegments(const HistorySeries &series, UtcSpan visible, int pixels)
{
    const auto begin = series.utcMs.cbegin();
    const auto end = series.utcMs.cend();
    // One point before the stretch and one after it, where there are.
    auto from = std::lower_bound(begin, end, visible.fromMs);
    if (from != begin)
        --from;
    auto to = std::lower_bound(from, end, visible.toMs);
    if (to != end)
        ++to;

    const int buckets = std::max(1, pixels / 2);
    const auto count = qsizetype(std::distance(from, to));
    // Where a bucket holds several points, a minute row's lowest and
    // highest go into it beside its average: an old day's peak shows as
    // it would have while its samples were kept. Zoomed in, the averages.
    const bool extremes = count > 2 * qsizetype(buckets) && series.minimum.size() == series.values.size()
                          && series.maximum.size() == series.values.size();
    PlotPoints points;
    points.reserve(extremes ? 3 * count : count);
    for (auto t = from; t != to; ++t) {
        const auto i = qsizetype(std::distance(begin, t));
        const double value = series.values[i];
        const double low = extremes ? series.minimum[i] : kNaN;
        const double high = extremes ? series.maximum[i] : kNaN;
        if (!std::isnan(value) && low < value)
            points.append(QPointF(double(*t), low));
        points.append(QPointF(double(*t), value));
        if (!std::isnan(value) && high > value)
            points.append(QPointF(double(*t), high));
    }
    return SplitAtGaps(DropFlatRuns(DecimateMinMax(points, buckets)));
}

std::optional<double> ValueAt(const HistorySeries &series, qint64 utcMs)
{
    const auto begin = series.utcMs.cbegin();
    const auto after = std::upper_bound(begin, series.utcMs.cend(), utcMs);
    if (after == begin)
        return std::nullopt;
    const auto i = qsizetype(std::distance(begin, after)) - 1;
    const double value = series.values[i];
    if (std::isnan(value))
        return std::nullopt;
    if (i == series.utcMs.size() - 1) {
        // No spacing to go by with a single point: only its own moment.
        const qint64 spacing = i > 0 ? series.utcMs[i] - series.utcMs[i - 1] : 0;
        if (utcMs - series.utcMs[i] > 3 * spacing)
            return std::nullopt;
    }
    return value;
}
