/*
 * Binds two list widgets and four buttons to a selection object that holds the rules. A click on a
 * row or button goes to m_selection first, and the lists are then drawn from what it holds, so the
 * widgets keep no state the rules depend on. The dialog works on its own copy of the selection:
 * the caller sees the result only by asking for selection() after OK, and Cancel leaves the
 * caller's data as it was.
 */
#include "istrmvdlg.h"

#include "device_session.h"
#include "message_box.h"
#include "muls.h"
#include "texts.h"
#include "ui_istrmvdlg.h"

namespace {
constexpr int kNumberColumnWidth = 50;
} // namespace

IstRmvDLG::IstRmvDLG(const OverviewSelection &selection, quint16 portNumber, QWidget *parent)
    : ModalDialog(parent)
    , m_ui(std::make_unique<Ui::IstRmvDLG>())
    , m_selection(selection)
    , m_portNumber(portNumber)
{
    m_ui->setupUi(this);
    setFixedSize(size());
    // The mark is read back from m_selection instead of using the clicked row, because a row
    // outside the list is turned into -1 there.
    m_available = new MarkedList(m_ui->availableList, [this](int row) {
        m_selection.ClickAvailable(row);
        m_available->showMark(m_selection.availableRow());
    });
    m_used = new MarkedList(m_ui->usedList, [this](int row) {
        m_selection.ClickUsed(row);
        m_used->showMark(m_selection.usedRow());
    });
    connect(m_ui->addButton, &QPushButton::clicked, this, &IstRmvDLG::AddUsedDevice);
    connect(m_ui->removeButton, &QPushButton::clicked, this, &IstRmvDLG::RemoveUsedDevice);
    connect(m_ui->upButton, &QPushButton::clicked, this, &IstRmvDLG::MoveUp);
    connect(m_ui->downButton, &QPushButton::clicked, this, &IstRmvDLG::MoveDown);
    connect(m_ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

IstRmvDLG::~IstRmvDLG() = default;

void IstRmvDLG::OnInitDialog()
{
    placeOverOwner();
    const TextSet &t = Texts();
    m_available->setColumns({t.selectColumn, t.availableDevicesColumn}, {kNumberColumnWidth});
    m_used->setColumns({t.selectColumn, t.usedDevicesColumn}, {kNumberColumnWidth});
    FillUsedList();
    FillAvailableList();
}

void IstRmvDLG::FillUsedList()
{
    QList<QStringList> rows;
    // The number is the position counted from 1, not the device table index, so it changes when a
    // device is moved.
    for (const UsedDevice &u : m_selection.used())
        rows << QStringList{QString::number(rows.size() + 1), m_selection.nameOf(u.device)};
    m_used->fill(rows);
    m_used->showMark(m_selection.usedRow());
}

void IstRmvDLG::FillAvailableList()
{
    QList<QStringList> rows;
    for (const qint16 device : m_selection.available())
        rows << QStringList{QString::number(rows.size() + 1), m_selection.nameOf(device)};
    m_available->fill(rows);
    m_available->showMark(m_selection.availableRow());
}

void IstRmvDLG::act(const QString &message)
{
    // An empty message means there is nothing to tell. The lists are refilled in either case,
    // since the caller may have changed the selection.
    if (!message.isEmpty())
        ShowMessage(this, message, MessageButtons::Ok, m_selection.errorIcon() ? MessageIcon::Error : MessageIcon::None);
    FillUsedList();
    FillAvailableList();
}

void IstRmvDLG::AddUsedDevice()
{
    act(m_selection.Add([this](qint16 station) {
        const DeviceSession device(this, m_portNumber, station);
        // The session is captured by reference: ReadRatedPowers calls the reader only before it
        // returns, while the session still exists.
        return ReadRatedPowers([&device](qint16 a, qint16 b) { return ReadRegisterPair(device, a, b); });
    }));
}

void IstRmvDLG::RemoveUsedDevice()
{
    act(m_selection.Remove());
}

void IstRmvDLG::MoveUp()
{
    act(m_selection.Up());
}

void IstRmvDLG::MoveDown()
{
    act(m_selection.Down());
}
