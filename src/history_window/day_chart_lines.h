// The lines of one of the day view's charts as Qt Charts series: one
// QLineSeries per unbroken stretch of a line, since a line series would
// join the two sides of a gap; the first of them carries the line's entry
// in the legend.
//
// The series stay from one day to the next and only their points are
// replaced. A series added or removed rebuilds the legend and lays the
// whole chart out again, and laying out a line's points is most of what a
// day costs to draw: Qt Charts outlines every line for the pointer each
// time its points or its axes change.
//
//   DayChartLines lines(chart, timeAxis);
//   lines.clearPoints();                // before the axes change range
//   timeAxis->setRange(from, to);
//   lines.show({{"Roof solar", pen, powerAxis, stretches}, ...});
#pragma once

#include "history_plot.h"

#include <QList>
#include <QPen>
#include <QString>

class QAbstractAxis;
class QChart;
class QLineSeries;

class DayChartLines
{
public:
    struct Line
    {
        QString name;
        QPen pen;
        QAbstractAxis *valueAxis = nullptr;
        // None for a line without a point in what the chart shows.
        QList<PlotPoints> stretches;
    };

    // The chart keeps the series; the lines are its only series.
    DayChartLines(QChart *chart, QAbstractAxis *timeAxis);

    // Empties every line and keeps its series, so that an axis can change
    // its range without laying out points that are about to go.
    void clearPoints();
    // These lines, in this order. When they are the lines shown (names,
    // pens and axes), their series are kept; otherwise all are made anew.
    void show(const QList<Line> &lines);
    // Every series off the chart.
    void removeAll();

private:
    struct Shown
    {
        QString name;
        QPen pen;
        QAbstractAxis *valueAxis = nullptr;
        // At least one: the first holds the legend entry.
        QList<QLineSeries *> series;
    };

    bool sameLines(const QList<Line> &lines) const;
    QLineSeries *addSeries(const Shown &line);
    void setLegendEntry(QLineSeries *series, bool visible);

    QChart *m_chart;
    QAbstractAxis *m_timeAxis;
    QList<Shown> m_lines;
};
