/*
 * Turns mouse positions over a chart into times and times back into positions. A press inside the
 * plot area starts a drag, moves stretch the band and emit the time under the pointer, and the
 * release emits a zoom when the drag was wide enough. The view leaves the axis range alone: it
 * emits signals and, when the axis or the plot area changes, places the cursor line anew from the
 * stored time.
 */
#include "history_chart_view.h"

#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsLineItem>
#include <QMouseEvent>
#include <QPen>
#include <QRubberBand>

#include <algorithm>
#include <cmath>

namespace {
// A drag narrower than this is a click that wandered, not a zoom.
constexpr double kLeastDragPx = 4;
} // namespace

HistoryChartView::HistoryChartView(QChart *chart, QDateTimeAxis *timeAxis, QWidget *parent)
    : QChartView(chart, parent)
    , m_timeAxis(timeAxis)
    , m_band(new QRubberBand(QRubberBand::Rectangle, viewport()))
    , m_cursor(new QGraphicsLineItem(chart))
{
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    // The readout follows the pointer without a button held.
    viewport()->setMouseTracking(true);
    // The base class's own rubber band would zoom the chart directly; the band drawn here ends in
    // a signal instead.
    setRubberBand(QChartView::NoRubberBand);
    QPen pen(QColor(90, 90, 90));
    pen.setStyle(Qt::DotLine);
    m_cursor->setPen(pen);
    m_cursor->setZValue(100);
    m_cursor->hide();
    // The cursor is kept as a time, so its pixel position goes stale whenever the plot area moves
    // or the axis range changes.
    connect(chart, &QChart::plotAreaChanged, this, &HistoryChartView::placeCursor);
    connect(timeAxis, &QDateTimeAxis::rangeChanged, this, &HistoryChartView::placeCursor);
}

HistoryChartView::~HistoryChartView() = default;

std::optional<qint64> HistoryChartView::timeAt(QPointF viewPosition) const
{
    return timeAtX(viewPosition.x());
}

// Linear between the axis ends, both edges included. With the plot from x = 50, 800 wide, over a
// day of 86,400,000 ms, x = 250 is a quarter across and gives 21,600,000 ms after the start,
// 06:00.
std::optional<qint64> HistoryChartView::timeAtX(double x) const
{
    const QRectF plot = chart()->plotArea();
    if (plot.width() <= 0 || x < plot.left() || x > plot.right())
        return std::nullopt;
    const double from = double(m_timeAxis->min().toMSecsSinceEpoch());
    const double to = double(m_timeAxis->max().toMSecsSinceEpoch());
    return qint64(std::llround(from + (x - plot.left()) / plot.width() * (to - from)));
}

void HistoryChartView::setCursorTime(std::optional<qint64> utcMs)
{
    m_cursorTime = utcMs;
    placeCursor();
}

void HistoryChartView::placeCursor()
{
    const QRectF plot = chart()->plotArea();
    const double from = double(m_timeAxis->min().toMSecsSinceEpoch());
    const double to = double(m_timeAxis->max().toMSecsSinceEpoch());
    // An empty axis range is ruled out here, as the division below would otherwise be by zero.
    if (!m_cursorTime || to <= from || double(*m_cursorTime) < from || double(*m_cursorTime) > to) {
        m_cursor->hide();
        return;
    }
    // The chart's scene and the view coincide: the view shows the scene
    // unscrolled and unscaled.
    const double x = plot.left() + (double(*m_cursorTime) - from) / (to - from) * plot.width();
    m_cursor->setLine(x, plot.top(), x, plot.bottom());
    m_cursor->show();
}

void HistoryChartView::mousePressEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    if (event->button() == Qt::LeftButton && timeAtX(at.x())) {
        m_dragStartX = at.x();
        const QRectF plot = chart()->plotArea();
        m_band->setGeometry(QRect(int(at.x()), int(plot.top()), 0, int(plot.height())));
        m_band->show();
        event->accept();
        return;
    }
    // No zooming out step by step with the right button: a double-click
    // shows the whole day.
    event->accept();
}

void HistoryChartView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    const QRectF plot = chart()->plotArea();
    // Returning here also keeps the clamps below valid: std::clamp needs its lower bound not above
    // its upper.
    if (plot.width() <= 0) {
        emit pointerLeft();
        return;
    }
    if (m_dragStartX) {
        const double x = std::clamp(at.x(), plot.left(), plot.right());
        m_band->setGeometry(QRectF(QPointF(std::min(x, *m_dragStartX), plot.top()),
                                   QPointF(std::max(x, *m_dragStartX), plot.bottom()))
                                .toRect());
    }
    const bool inside = at.x() >= plot.left() && at.x() <= plot.right();
    // Clamping lets a drag that runs past the plot's edge go on reporting the time at that edge;
    // without a drag, the same position counts as having left.
    const std::optional<qint64> t = timeAtX(std::clamp(at.x(), plot.left(), plot.right()));
    if (t && (inside || m_dragStartX))
        emit pointerAt(*t);
    else
        emit pointerLeft();
    event->accept();
}

void HistoryChartView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_dragStartX) {
        const QRectF plot = chart()->plotArea();
        const double start = *m_dragStartX;
        const double end = std::clamp(event->position().x(), plot.left(), std::max(plot.left(), plot.right()));
        m_dragStartX.reset();
        m_band->hide();
        // A drag from 100 to 103 is dropped, one from 100 to 104 zooms. The times can still be
        // missing if the plot area changed since the press.
        if (std::abs(end - start) >= kLeastDragPx) {
            const std::optional<qint64> from = timeAtX(start);
            const std::optional<qint64> to = timeAtX(end);
            if (from && to)
                emit zoomRequested(*from, *to);
        }
    }
    event->accept();
}

void HistoryChartView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The release that follows a double-click then finds no drag start and asks for no zoom.
    m_dragStartX.reset();
    m_band->hide();
    emit resetRequested();
    event->accept();
}

void HistoryChartView::leaveEvent(QEvent *event)
{
    // During a drag the readout stays, since moves outside the plot are still reported at its
    // edge.
    if (!m_dragStartX)
        emit pointerLeft();
    QChartView::leaveEvent(event);
}

void HistoryChartView::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    placeCursor();
}
