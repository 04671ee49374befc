/*
 * Paints fault events as horizontal bars over a time axis, one row each, and turns a click back
 * into a row number. setTimeline() stores the lines, range and zone that sizing, painting and
 * hit-testing all read. The geometry is worked out afresh on each call: labelWidth() and
 * rowHeight() give plotRect(), xOf() places a time inside it, and barRect() builds on these. No
 * geometry is kept between calls, so a new width needs only a repaint, while new lines also need
 * the layout told.
 */
#include "fault_timeline_view.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kLeastBarPx = 3;
constexpr int kSideMargin = 8;
// The longest a row's label may take before the time axis, in pixels.
constexpr int kMostLabelPx = 280;

} // namespace

FaultTimelineView::FaultTimelineView(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void FaultTimelineView::setTimeline(const QList<FaultLine> &lines, UtcSpan range, const QTimeZone &zone)
{
    m_lines = lines;
    m_range = range;
    m_zone = zone;
    // The highlight is an index into the old list, so it cannot outlive it; a caller that wants
    // one sets it after setTimeline().
    m_current = -1;
    // sizeHint() grows with the number of rows, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void FaultTimelineView::setCurrentRow(int row)
{
    m_current = row;
    update();
}

QString FaultTimelineView::rowLabel(int row) const
{
    const FaultLine &line = m_lines[row];
    return QStringLiteral("%1 · %2 %3").arg(line.device, line.source).arg(line.code);
}

int FaultTimelineView::rowHeight() const
{
    // barRect() takes these 6 pixels off again, 3 above and 3 below: with a font height of 15,
    // rows are 21 apart and bars 15 high.
    return fontMetrics().height() + 6;
}

// Label column with a margin on both sides. A widest label of 100 px gives min(102, 280) + 16 =
// 118; one of 400 px gives 296, and paintEvent() elides its text to the 280 between the margins.
int FaultTimelineView::labelWidth() const
{
    int widest = 0;
    for (int row = 0; row < int(m_lines.size()); ++row)
        widest = std::max(widest, fontMetrics().horizontalAdvance(rowLabel(row)));
    // A pixel more than the widest: a text as wide as its room is cut.
    return std::min(widest + 2, kMostLabelPx) + 2 * kSideMargin;
}

QRectF FaultTimelineView::plotRect() const
{
    // The rows from the top, the axis right under them.
    const int left = labelWidth();
    // An empty timeline keeps the height of one row, so the axis still has a place.
    const int rows = std::max<int>(1, int(m_lines.size()));
    return QRectF(left, 4, std::max(1, width() - left - 2 * kSideMargin), rows * rowHeight());
}

double FaultTimelineView::xOf(qint64 utcMs) const
{
    const QRectF plot = plotRect();
    // The division below needs a length other than zero.
    if (m_range.isEmpty())
        return plot.left();
    return plot.left() + double(utcMs - m_range.fromMs) / double(m_range.length()) * plot.width();
}

QRectF FaultTimelineView::barRect(int row) const
{
    const UtcSpan bar = FaultBarSpan(m_lines[row], m_range);
    const QRectF plot = plotRect();
    double left = xOf(bar.fromMs);
    double right = xOf(bar.toMs);
    // A bar that is too narrow first grows to the right, but not past the plot; what is still
    // lacking is then taken on the left. In a plot ending at 500, a bar from 499 to 500 keeps its
    // right side and its left moves to 497.
    if (right - left < kLeastBarPx)
        right = std::min(plot.right(), left + kLeastBarPx);
    if (right - left < kLeastBarPx)
        left = right - kLeastBarPx;
    const int h = rowHeight();
    return QRectF(left, plot.top() + row * h + 3, right - left, h - 6);
}

QSize FaultTimelineView::sizeHint() const
{
    const int rows = std::max<int>(1, int(m_lines.size()));
    // The leading 4 is plotRect()'s top; the font height and the 8 make room for the tick labels
    // under the rows.
    return {600, 4 + rows * rowHeight() + fontMetrics().height() + 8};
}

QSize FaultTimelineView::minimumSizeHint() const
{
    return {300, 4 + rowHeight() + fontMetrics().height() + 8};
}

void FaultTimelineView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF plot = plotRect();
    const QColor text = palette().color(QPalette::Text);
    const QColor grid = palette().color(QPalette::Mid);
    const int h = rowHeight();

    // Ticks as far apart as a date label and room around it.
    const int most = std::max(2, int(plot.width() / (fontMetrics().horizontalAdvance(QStringLiteral("2026-12-31")) + 24)));
    painter.setPen(grid);
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    for (const TimeTick &tick : TimeAxisTicks(m_range, m_zone, most)) {
        const double x = xOf(tick.utcMs);
        painter.setPen(QPen(grid, 0, Qt::DotLine));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(text);
        const int w = fontMetrics().horizontalAdvance(tick.label);
        // Centred on its tick, but held back at both ends, so that it neither runs far into the
        // label column nor is cut off at the widget's right edge.
        const double left = std::clamp(x - w / 2.0, plot.left() - kSideMargin, double(width() - w - 1));
        painter.drawText(QRectF(left, plot.bottom() + 3, w + 1, fontMetrics().height()), Qt::AlignLeft, tick.label);
    }

    for (int row = 0; row < int(m_lines.size()); ++row) {
        const FaultLine &line = m_lines[row];
        const QRectF labelRect(kSideMargin, plot.top() + row * h, labelWidth() - 2 * kSideMargin, h);
        // Filled before the row's text and bar, which would otherwise be hidden under it.
        if (row == m_current)
            painter.fillRect(QRectF(0, labelRect.top(), width(), h), palette().color(QPalette::AlternateBase));
        painter.setPen(text);
        painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(rowLabel(row), Qt::ElideMiddle, int(labelRect.width())));
        const QRectF bar = barRect(row);
        painter.fillRect(bar, line.colour);
        painter.setPen(line.colour.darker(150));
        // Closed where it cleared, open at the edge while still there.
        painter.drawLine(bar.topLeft(), bar.topRight());
        painter.drawLine(bar.bottomLeft(), bar.bottomRight());
        painter.drawLine(bar.topLeft(), bar.bottomLeft());
        if (line.clearedUtcMs)
            painter.drawLine(bar.topRight(), bar.bottomRight());
    }
}

void FaultTimelineView::mousePressEvent(QMouseEvent *event)
{
    const double y = event->position().y() - plotRect().top();
    // The sign is tested before dividing because int() cuts towards zero: 5 px above the first
    // row, -5 / 21 would become row 0. The x is not looked at, so a click on the label or beside
    // the bar counts too.
    const int row = y >= 0 ? int(y / rowHeight()) : -1;
    if (row >= 0 && row < int(m_lines.size()))
        emit rowClicked(row);
    QWidget::mousePressEvent(event);
}
