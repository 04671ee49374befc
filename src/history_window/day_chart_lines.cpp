#include "day_chart_lines.h"

#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>

DayChartLines::DayChartLines(QChart *chart, QAbstractAxis *timeAxis)
    : m_chart(chart)
    , m_timeAxis(timeAxis)
{
}

void DayChartLines::clearPoints()
{
    for (const Shown &line : std::as_const(m_lines)) {
        for (QLineSeries *series : line.series) {
            // replace() tells the chart once; clear() has removed the
            // points one by one in some versions of Qt Charts.
            if (series->count() > 0)
                series->replace(PlotPoints());
        }
    }
}

void DayChartLines::show(const QList<Line> &lines)
{
    if (!sameLines(lines)) {
        removeAll();
        for (const Line &line : lines)
            m_lines.append({line.name, line.pen, line.valueAxis, {}});
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QList<PlotPoints> &stretches = lines[i].stretches;
        Shown &shown = m_lines[i];
        const qsizetype needed = std::max<qsizetype>(1, stretches.size());
        while (shown.series.size() < needed)
            shown.series.append(addSeries(shown));
        while (shown.series.size() > needed) {
            QLineSeries *series = shown.series.takeLast();
            m_chart->removeSeries(series);
            delete series;
        }
        for (qsizetype s = 0; s < needed; ++s) {
            QLineSeries *series = shown.series[s];
            const PlotPoints points = s < stretches.size() ? stretches[s] : PlotPoints();
            // Emptied first: a change of how points are drawn lays out
            // the points the series still holds.
            if (series->count() > 0)
                series->replace(PlotPoints());
            // A lone sample between two gaps is still seen.
            series->setPointsVisible(points.size() == 1);
            series->replace(points);
        }
        // A line with nothing to draw has no legend entry; its later
        // stretches never have one.
        setLegendEntry(shown.series.front(), !stretches.isEmpty());
    }
}

void DayChartLines::removeAll()
{
    for (const Shown &line : std::as_const(m_lines)) {
        for (QLineSeries *series : line.series) {
            m_chart->removeSeries(series);
            delete series;
        }
    }
    m_lines.clear();
}

bool DayChartLines::sameLines(const QList<Line> &lines) const
{
    if (lines.size() != m_lines.size())
        return false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].name != m_lines[i].name || lines[i].pen != m_lines[i].pen || lines[i].valueAxis != m_lines[i].valueAxis)
            return false;
    }
    return true;
}

QLineSeries *DayChartLines::addSeries(const Shown &line)
{
    auto *series = new QLineSeries;
    series->setName(line.name);
    series->setPen(line.pen);
    m_chart->addSeries(series);
    series->attachAxis(m_timeAxis);
    series->attachAxis(line.valueAxis);
    if (!line.series.isEmpty())
        setLegendEntry(series, false);
    return series;
}

void DayChartLines::setLegendEntry(QLineSeries *series, bool visible)
{
    // Set each time: a marker not yet laid out says it is hidden, and one
    // never hidden on purpose shows once the legend is.
    for (QLegendMarker *marker : m_chart->legend()->markers(series))
        marker->setVisible(visible);
}
