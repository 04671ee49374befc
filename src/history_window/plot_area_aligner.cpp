#include "plot_area_aligner.h"

#include <QChart>

#include <algorithm>
#include <cmath>

PlotAreaAligner::PlotAreaAligner(const QList<QChart *> &charts, int sideMargin, QObject *parent)
    : QObject(parent)
    , m_charts(charts)
    , m_laidOut(charts.size())
    , m_sideMargin(sideMargin)
{
    for (qsizetype i = 0; i < charts.size(); ++i) {
        QChart *chart = charts[i];
        connect(chart, &QChart::plotAreaChanged, this, [this, i, chart] {
            // Told while the chart is laid out: its margins and width are
            // those its plot area was laid out with.
            m_laidOut[i] = {chart->margins(), chart->size().width()};
            align();
            emit plotAreaChanged();
        });
    }
}

void PlotAreaAligner::align()
{
    // What each chart's axes take is worked out from the margins and width
    // of its last layout: a chart whose margins were just set has not been
    // laid out with them yet, and taking its new margins for its old plot
    // area would set the charts swinging against each other for ever.
    QList<double> left(m_charts.size());
    QList<double> right(m_charts.size());
    for (qsizetype i = 0; i < m_charts.size(); ++i) {
        const QRectF plot = m_charts[i]->plotArea();
        if (plot.width() <= 0)
            return;
        left[i] = plot.left() - m_laidOut[i].margins.left();
        right[i] = m_laidOut[i].width - plot.right() - m_laidOut[i].margins.right();
    }
    const double leftmost = *std::max_element(left.cbegin(), left.cend());
    const double rightmost = *std::max_element(right.cbegin(), right.cend());
    for (qsizetype i = 0; i < m_charts.size(); ++i) {
        QMargins margins = m_charts[i]->margins();
        margins.setLeft(m_sideMargin + int(std::lround(leftmost - left[i])));
        margins.setRight(m_sideMargin + int(std::lround(rightmost - right[i])));
        if (margins != m_charts[i]->margins())
            m_charts[i]->setMargins(margins);
    }
}
