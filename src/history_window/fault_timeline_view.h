// The fault timeline on a time axis: a row per event, in the order of the
// table beside it, with a bar in its device's colour from when it
// appeared to when it cleared; an event still there at the end runs to the
// edge, open. The row's label names the device and the code. A click on a
// bar tells which row it is, for the table to show it.
#pragma once

#include "history_fault_timeline.h"
#include "local_day.h"

#include <QTimeZone>
#include <QWidget>

class FaultTimelineView : public QWidget
{
    Q_OBJECT
public:
    explicit FaultTimelineView(QWidget *parent = nullptr);

    void setTimeline(const QList<FaultLine> &lines, UtcSpan range, const QTimeZone &zone);
    UtcSpan range() const { return m_range; }
    qsizetype rowCount() const { return m_lines.size(); }

    // Where the time axis runs, at the widget's size.
    QRectF plotRect() const;
    // The bar of a row; at least a few pixels wide, so that a fault of a
    // minute in thirty days is still seen.
    QRectF barRect(int row) const;
    // The row's label: "Roof · MPPT fault 33".
    QString rowLabel(int row) const;
    // The row highlighted, as the table's selection; -1 for none.
    void setCurrentRow(int row);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void rowClicked(int row);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int labelWidth() const;
    int rowHeight() const;
    double xOf(qint64 utcMs) const;

    QList<FaultLine> m_lines;
    UtcSpan m_range;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    int m_current = -1;
};
