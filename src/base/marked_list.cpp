/*
 * Keeps one row of a table marked, with m_marked as the record the ticks and the selection are set
 * from. Mouse presses reach eventFilter before the table acts on them and go to m_onClick; other
 * changes of the current row arrive through currentCellChanged and go the same way unless that row
 * is already marked. Nothing here marks a row by itself: a handler has to call showMark. fill
 * drops the mark, so showMark has to come after it.
 */
#include "marked_list.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTableWidget>

namespace {
// Room either side of a heading inside its column.
constexpr int kHeadingPadding = 16;
} // namespace

MarkedList::MarkedList(QTableWidget *list, RowHandler onClick, RowHandler onDoubleClick)
    : QObject(list)
    , m_list(list)
    , m_onClick(std::move(onClick))
    , m_onDoubleClick(std::move(onDoubleClick))
{
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setHighlightSections(false);
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->viewport()->installEventFilter(this);
    // The signal carries four numbers and the lambda takes just the first, the new row. Moving to
    // another column of the marked row therefore reports nothing, and neither does the table's own
    // reaction to a press whose row m_onClick has just marked.
    connect(m_list, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row != m_marked)
            m_onClick(row);
    });
}

void MarkedList::setColumns(const QStringList &headings, const QList<int> &widths)
{
    m_list->setColumnCount(int(headings.size()));
    m_list->setHorizontalHeaderLabels(headings);
    const QFontMetrics metrics(m_list->horizontalHeader()->font());
    for (int c = 0; c < widths.size() && c < headings.size(); ++c)
        m_list->setColumnWidth(c, qMax(widths[c], metrics.horizontalAdvance(headings[c]) + kHeadingPadding));
}

void MarkedList::fill(const QList<QStringList> &rows)
{
    const QSignalBlocker block(m_list);
    m_list->clearContents();
    m_list->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            auto *item = new QTableWidgetItem(rows[r][c]);
            if (c == 0) {
                // Without Qt::ItemIsUserCheckable the box is drawn, but a click does not toggle
                // it; it changes through setCheckState.
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                item->setCheckState(Qt::Unchecked);
            }
            m_list->setItem(r, c, item);
        }
    }
    m_marked = -1;
}

void MarkedList::showMark(int row)
{
    const QSignalBlocker block(m_list);
    // A row outside the table counts as none: with 3 rows, both 3 and -5 become -1 and every tick
    // goes.
    m_marked = row >= 0 && row < m_list->rowCount() ? row : -1;
    for (int i = 0; i < m_list->rowCount(); ++i)
        if (QTableWidgetItem *item = m_list->item(i, 0))
            item->setCheckState(i == m_marked ? Qt::Checked : Qt::Unchecked);
    m_list->clearSelection();
    if (m_marked >= 0) {
        m_list->setCurrentCell(m_marked, 0);
        m_list->selectRow(m_marked);
    } else {
        m_list->setCurrentCell(-1, -1);
    }
}

bool MarkedList::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
    // The event type first: the viewport also reports its own destruction,
    // when the list around it is half destroyed and must not be called.
    if ((press || doubleClick) && watched == m_list->viewport()) {
        const int row = m_list->rowAt(static_cast<QMouseEvent *>(event)->position().toPoint().y());
        m_onClick(row);
        // The row has already been reported as a click at this point. Returning true keeps the
        // double-click from the table, while a single press goes on to it.
        if (doubleClick && row >= 0 && m_onDoubleClick) {
            m_onDoubleClick(row);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
