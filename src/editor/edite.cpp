/*
 * Puts a working copy of the device table in a list and runs the buttons on it. Each button calls
 * one operation of m_editing and hands the returned text to act(), which shows it or refills the
 * list. Add and Edit call back through runEntry(), which opens the modal entry dialog. The
 * caller's table and count change only in RunDeviceListEditor, after OK.
 */
#include "edite.h"

#include "edite_dlg.h"
#include "message_box.h"
#include "texts.h"
#include "ui_edite.h"


namespace {
constexpr int kNumberColumnWidth = 60;
constexpr int kAddressColumnWidth = 60;
} // namespace

EditE::EditE(const DeviceTable &table, qint16 deviceCount, quint16 portNumber, QWidget *parent)
    : ModalDialog(parent)
    , m_ui(std::make_unique<Ui::EditE>())
    , m_editing(table, deviceCount)
    , m_portNumber(portNumber)
{
    m_ui->setupUi(this);
    setFixedSize(size());
    // The second callback ignores the row it gets: OnEdit works on the row m_editing holds as
    // selected.
    m_list = new MarkedList(m_ui->deviceList, [this](int row) { click(row); }, [this](int) { OnEdit(); });

    connect(m_ui->addButton, &QPushButton::clicked, this, &EditE::OnAdd);
    connect(m_ui->deleteButton, &QPushButton::clicked, this, &EditE::OnDelete);
    connect(m_ui->editButton, &QPushButton::clicked, this, &EditE::OnEdit);
    connect(m_ui->upButton, &QPushButton::clicked, this, &EditE::OnUp);
    connect(m_ui->downButton, &QPushButton::clicked, this, &EditE::OnDown);
    connect(m_ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because the unique_ptr needs the complete Ui::EditE to delete it, and the header
// only declares that class.
EditE::~EditE() = default;

void EditE::OnInitDialog()
{
    placeOverOwner();
    const TextSet &t = Texts();
    m_list->setColumns({t.selectColumn, t.stationAddressColumn, t.deviceNameColumn},
                       {kNumberColumnWidth, kAddressColumnWidth});
    RefillDeviceList();
}

void EditE::RefillDeviceList()
{
    QList<QStringList> rows;
    const DeviceTable &table = m_editing.table();
    for (int i = 0; i < m_editing.count(); ++i)
        rows << QStringList{QString::number(i + 1), QString::number(table[i].stationAddress), table[i].name};
    // Filling comes before marking, since the mark belongs to a row that must be there. Rows count
    // from 0, the numbers shown from 1.
    m_list->fill(rows);
    showMarks();
}

void EditE::showMarks()
{
    m_list->showMark(m_editing.selectedRow());
}

void EditE::click(int row)
{
    m_editing.Click(row);
    showMarks();
}

void EditE::act(const QString &message)
{
    // With a message the list stays as it is. Without one it is built anew as a whole, because
    // adding, deleting or moving can renumber the rows.
    if (!message.isEmpty()) {
        ShowMessage(this, message);
        return;
    }
    RefillDeviceList();
}

std::optional<DeviceEntryValues> EditE::runEntry(const DeviceEntryRequest &request)
{
    // The dialog is given the working table itself, not a copy, and lives only for this call. Its
    // values are copied into the result before it goes.
    EditE_Dlg entry(m_editing.table(), request, m_portNumber, this);
    if (RunModal(entry) != QDialog::Accepted)
        return std::nullopt;
    return entry.values();
}

void EditE::OnAdd()
{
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
    if (RunModal(editor) != QDialog::Accepted)
        return false;
    // Table and count belong together: both are replaced here, or neither after Cancel.
    devices = editor.table();
    deviceCount = editor.count();
    return true;
}
