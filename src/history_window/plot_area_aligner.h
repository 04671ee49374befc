// Charts one above the other over the same axis at the bottom, with their
// plot areas one above the other, so that a time or a day is at the same x
// in each: each chart's margins make up for what its axes take more or less
// than the others'.
#pragma once

#include <QList>
#include <QMargins>
#include <QObject>

class QChart;

class PlotAreaAligner : public QObject
{
    Q_OBJECT
public:
    // sideMargin: the least margin left and right of every chart.
    PlotAreaAligner(const QList<QChart *> &charts, int sideMargin, QObject *parent = nullptr);

signals:
    // A chart's plot area changed, after the margins were set again.
    void plotAreaChanged();

private:
    void align();

    struct Layout
    {
        QMargins margins;
        double width = 0;
    };
    QList<QChart *> m_charts;
    // What each chart's plot area was last laid out in.
    QList<Layout> m_laidOut;
    int m_sideMargin;
};
