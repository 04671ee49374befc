/*
 * Runs the dialog in which the operator adds, deletes, edits and reorders devices. m_editing holds
 * the list with its selected and checked rows, and the table widget only mirrors it: the list
 * buttons hand their action to m_editing, then act() shows the returned message or refills the
 * widget. Mouse presses and moves of the current row go through m_editing.Click() and showMarks().
 * RunDeviceListEditor copies the result back to the caller only after OK.
 */
#include "edite.h"

#include "edite_dlg.h"
#include "message_box.h"
#include "texts.h"
#include "ui_edite.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>
#include <QSignalBlocker>

namespace {
constexpr int kNumberColumnWidth = 60;
constexpr int kAddressColumnWidth = 60;
// Room either side of a heading inside its column.
constexpr int kHeadingPadding = 16;
} // namespace

EditE::EditE(const DeviceTable &table, qint16 deviceCount, quint16 portNumber, QWidget *parent)
    : ModalDialog(parent)
    , m_ui(std::make_unique<Ui::EditE>())
    , m_editing(table, deviceCount)
    , m_portNumber(portNumber)
{
    m_ui->setupUi(this);
    setFixedSize(size());

    QTableWidget *list = m_ui->deviceList;
    list->setColumnCount(3);
    list->setShowGrid(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->horizontalHeader()->setStretchLastSection(true);
    // Clicks anywhere in the list, on a row or not, go through the marking
    // rule; keys that move the current row do too.
    list->viewport()->installEventFilter(this);
    connect(list, &QTableWidget::currentCellChanged, this, [this](int row) {
        // The row is -1 when no cell is current. A row that m_editing already has selected is
        // skipped, so a change that merely follows the marks is not counted as another click.
        if (row != m_editing.selectedRow()) {
            m_editing.Click(row);
            showMarks();
        }
    });

    connect(m_ui->addButton, &QPushButton::clicked, this, &EditE::OnAdd);
    connect(m_ui->deleteButton, &QPushButton::clicked, this, &EditE::OnDelete);
    connect(m_ui->editButton, &QPushButton::clicked, this, &EditE::OnEdit);
    connect(m_ui->upButton, &QPushButton::clicked, this, &EditE::OnUp);
    connect(m_ui->downButton, &QPushButton::clicked, this, &EditE::OnDown);
    connect(m_ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

EditE::~EditE() = default;

void EditE::OnInitDialog()
{
    placeOverOwner();
    const TextSet &t = Texts();
    QTableWidget *list = m_ui->deviceList;
    list->setHorizontalHeaderLabels({t.selectColumn, t.stationAddressColumn, t.deviceNameColumn});
    // 60 pixels each, wider where the heading needs more in this font.
    const QFontMetrics metrics(list->horizontalHeader()->font());
    // A heading 50 pixels wide needs 66 with its padding and widens the column; one of 40 needs 56
    // and leaves it at 60.
    list->setColumnWidth(0, qMax(kNumberColumnWidth, metrics.horizontalAdvance(t.selectColumn) + kHeadingPadding));
    list->setColumnWidth(1, qMax(kAddressColumnWidth, metrics.horizontalAdvance(t.stationAddressColumn) + kHeadingPadding));
    RefillDeviceList();
}

void EditE::RefillDeviceList()
{
    QTableWidget *list = m_ui->deviceList;
    // Rebuilding can move the current cell, and the handler of currentCellChanged would take that
    // for a click.
    const QSignalBlocker block(list);
    list->clearContents();
    list->setRowCount(m_editing.count());
    const DeviceTable &table = m_editing.table();
    for (int i = 0; i < m_editing.count(); ++i) {
        // The box shows the mark; the operator's clicks set it through the
        // marking rule, not by toggling it directly.
        auto *number = new QTableWidgetItem(QString::number(i + 1));
        number->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        number->setCheckState(Qt::Unchecked);
        list->setItem(i, 0, number);
        list->setItem(i, 1, new QTableWidgetItem(QString::number(table[i].stationAddress)));
        list->setItem(i, 2, new QTableWidgetItem(table[i].name));
    }
    showMarks();
}

void EditE::showMarks()
{
    QTableWidget *list = m_ui->deviceList;
    const QSignalBlocker block(list);
    for (int i = 0; i < list->rowCount(); ++i)
        if (QTableWidgetItem *item = list->item(i, 0))
            item->setCheckState(i == m_editing.checkedRow() ? Qt::Checked : Qt::Unchecked);
    list->clearSelection();
    // The highlight and the check mark come from two separate rows of m_editing. Making the
    // selected row current as well lets the arrow keys carry on from there.
    if (m_editing.selectedRow() >= 0) {
        list->setCurrentCell(m_editing.selectedRow(), 0);
        list->selectRow(m_editing.selectedRow());
    } else {
        list->setCurrentCell(-1, -1);
    }
}

bool EditE::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
    // Qt delivers a double-click as a press followed later by a double-click event, so Click()
    // runs twice for it.
    if (watched == m_ui->deviceList->viewport() && (press || doubleClick)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // rowAt() gives -1 below the last row, so a click on empty space is passed on as well.
        m_editing.Click(m_ui->deviceList->rowAt(mouse->position().toPoint().y()));
        showMarks();
        // Double-clicking a device edits it.
        if (doubleClick && m_editing.selectedRow() >= 0) {
            OnEdit();
            // OnEdit may have rebuilt the list by now, so the event is not passed on to the view.
            return true;
        }
    }
    return ModalDialog::eventFilter(watched, event);
}

void EditE::act(const QString &message)
{
    // After a message the list is left as displayed; an empty message leads to a full refill,
    // since rows may have moved or changed.
    if (!message.isEmpty()) {
        ShowMessage(this, message);
        return;
    }
    RefillDeviceList();
}

std::optional<DeviceEntryValues> EditE::runEntry(const DeviceEntryRequest &request)
{
    EditE_Dlg entry(m_editing.table(), request, m_portNumber, this);
    // Cancelling gives nothing rather than empty values, so the caller can tell the two apart.
    if (RunModal(entry) != QDialog::Accepted)
        return std::nullopt;
    return entry.values();
}

void EditE::OnAdd()
{
    // m_editing gets the entry dialog as a callback: it supplies the request, and runEntry returns
    // the values or nothing.
    act(m_editing.Add([this](const DeviceEntryRequest &r) { return runEntry(r); }));
}

void EditE::OnDelete()
{
    act(m_editing.Delete());
}

void EditE::OnEdit()
{
    act(m_editing.Edit([this](const DeviceEntryRequest &r) { return runEntry(r); }));
}

void EditE::OnUp()
{
    act(m_editing.Up());
}

void EditE::OnDown()
{
    act(m_editing.Down());
}

bool RunDeviceListEditor(QWidget *parent, quint16 portNumber, DeviceTable &devices, qint16 &deviceCount)
{
    EditE editor(devices, deviceCount, portNumber, parent);
    // On cancel both references keep their old values. Table and count are replaced together
    // because the count says how many entries are in use.
    if (RunModal(editor) != QDialog::Accepted)
        return false;
    devices = editor.table();
    deviceCount = editor.count();
    return true;
}
