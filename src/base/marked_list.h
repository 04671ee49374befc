// A report-style list whose rows the operator marks with a click: a tick
// in the first column and the row selected, one row at a time, as the
// window's own rules decide (the tick is a mark, not a setting the click
// toggles). Clicks anywhere in the list, on a row or beside the rows, and
// keys that move the current row are handed to those rules; a double-click
// on a row too, when the window wants it.
#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QTableWidget;

class MarkedList : public QObject
{
    Q_OBJECT
public:
    using RowHandler = std::function<void(int row)>; // -1: beside the rows

    MarkedList(QTableWidget *list, RowHandler onClick, RowHandler onDoubleClick = {});

    // Grid lines, full-row selection, one row at a time, no editing; the
    // headings with their widths, each widened where its heading needs more
    // room in the list's font; the last column takes the rest.
    void setColumns(const QStringList &headings, const QList<int> &widths);
    // One row per entry, its first text beside the tick.
    void fill(const QList<QStringList> &rows);
    // Ticks and selects that row alone; -1 clears every mark.
    void showMark(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTableWidget *m_list;
    RowHandler m_onClick;
    RowHandler m_onDoubleClick;
    int m_marked = -1;
};
