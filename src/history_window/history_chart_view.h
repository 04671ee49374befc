// A chart of the History window's day view over a time axis: it tells the
// window the time under the pointer, the stretch dragged across for a
// zoom, and a double-click to see the whole day again; it draws a cursor
// line at the time the readout shows. The window keeps the two charts'
// time axes alike, so it alone sets what they show.
#pragma once

#include <QChartView>

#include <optional>

class QDateTimeAxis;
class QGraphicsLineItem;
class QRubberBand;

class HistoryChartView : public QChartView
{
    Q_OBJECT
public:
    // The chart has the time axis at the bottom.
    HistoryChartView(QChart *chart, QDateTimeAxis *timeAxis, QWidget *parent = nullptr);
    ~HistoryChartView() override;

    QDateTimeAxis *timeAxis() const { return m_timeAxis; }
    // Milliseconds since 1970 UTC at a point of the view; nothing left or
    // right of the plot area.
    std::optional<qint64> timeAt(QPointF viewPosition) const;
    // A vertical line through the plot area at this time; none for nothing.
    void setCursorTime(std::optional<qint64> utcMs);

signals:
    void pointerAt(qint64 utcMs);
    void pointerLeft();
    // From and to in the order dragged.
    void zoomRequested(qint64 fromUtcMs, qint64 toUtcMs);
    void resetRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::optional<qint64> timeAtX(double x) const;
    void placeCursor();

    QDateTimeAxis *m_timeAxis;
    QRubberBand *m_band;
    QGraphicsLineItem *m_cursor;
    std::optional<double> m_dragStartX;
    std::optional<qint64> m_cursorTime;
};
