/*
 * Shows a device's fault record in four two-column lists and sends the command that clears it.
 * OnInitDialog() builds the lists, then fills the device selector and reads. ReadFaultRecord()
 * gets the registers through a DeviceSession, has DecodeFaultRecord() turn them into m_texts, and
 * showTexts() copies these into the value columns. Choosing another device runs the same read
 * again; clearing does not, so the lists stay as they were until the next read.
 */
#include "flt_dlg.h"

#include "device_session.h"
#include "register_map.h"
#include "texts.h"
#include "ui_flt_dlg.h"

#include <QFontMetrics>
#include <QHeaderView>

namespace {

constexpr int kNameColumnWidth = 60;
constexpr int kRowHeight = 20;
// Room either side of a label inside its cell.
constexpr int kCellPadding = 12;

template<size_t N>
void showColumn(QTableWidget *list, const std::array<QString, N> &texts)
{
    // Stops at the shorter of the texts and the list, and passes over cells that have no item yet.
    for (int row = 0; row < int(N) && row < list->rowCount(); ++row)
        if (QTableWidgetItem *item = list->item(row, 1))
            item->setText(texts[size_t(row)]);
}

} // namespace

FltDLG::FltDLG(const DeviceTable &devices, const DeviceDialogInputs &inputs, QWidget *parent)
    : DeviceDialog(devices, inputs, parent)
    , m_ui(std::make_unique<Ui::FltDLG>())
{
    m_ui->setupUi(this);
    setFixedSize(size());
    // Qt emits this signal for changes made by code as well as by the user, so filling the
    // selector can start a read too unless its signals are blocked.
    connect(m_ui->deviceSelector, &QComboBox::currentIndexChanged, this, &FltDLG::ReadFaultRecord);
    connect(m_ui->clearFaultRecordButton, &QPushButton::clicked, this, &FltDLG::ClearFaultRecord);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

FltDLG::~FltDLG() = default;

void FltDLG::OnInitDialog()
{
    placeOverOwner();
    const TextSet &t = Texts();
    const QString older = tr("Older");
    const QString name = tr("Name");

    // The name column is 60 pixels, wider where the dialog font needs more
    // for a label; the same in all four lists, so their columns line up.
    const QFontMetrics metrics(m_ui->inverterFaultList->font());
    // The padding is added before the comparison: a label 70 pixels wide makes the column 82,
    // while one of 40 pixels needs 52 and leaves it at 60.
    int nameWidth = kNameColumnWidth;
    for (const auto *labels : {&t.inverterRecordValueNames, &t.mpptRecordValueNames})
        for (const QString &label : *labels)
            nameWidth = qMax(nameWidth, metrics.horizontalAdvance(label) + kCellPadding);
    for (const QString &label : t.recordNames)
        nameWidth = qMax(nameWidth, metrics.horizontalAdvance(label) + kCellPadding);

    // The lists must be built before ReadFaultRecord() below, because showColumn() creates no
    // cells and only sets the text of existing ones.
    setUpList(m_ui->inverterFaultList, {older, tr("INV Fault")}, t.recordNames.data(),
              FaultRecordBlock::kFaultRows, nameWidth);
    setUpList(m_ui->mpptFaultList, {older, tr("MPPT Fault")}, t.recordNames.data(),
              FaultRecordBlock::kFaultRows, nameWidth);
    setUpList(m_ui->inverterValueList, {name, tr("INV Value")}, t.inverterRecordValueNames.data(),
              FaultRecordBlock::kValueRows, nameWidth);
    setUpList(m_ui->mpptValueList, {name, tr("MPPT Value")}, t.mpptRecordValueNames.data(),
              FaultRecordBlock::kValueRows, nameWidth);
    fillDeviceSelector(m_ui->deviceSelector);
    ReadFaultRecord();
}

// Rebuilds one list from scratch. rowLabels must point to at least as many strings as there are
// rows, since the loop indexes it unchecked. The table owns the items it is given and deletes them
// when they are cleared or replaced.
void FltDLG::setUpList(QTableWidget *list, const QStringList &headings, const QString *rowLabels, int rows,
                       int nameWidth)
{
    list->clear();
    list->setColumnCount(2);
    list->setRowCount(rows);
    list->setHorizontalHeaderLabels(headings);
    list->verticalHeader()->hide();
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The list height set at the end counts on this size: ten rows take 200 pixels and nine take
    // 180, plus header and frame.
    list->verticalHeader()->setDefaultSectionSize(kRowHeight);
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int row = 0; row < rows; ++row) {
        list->setItem(row, 0, new QTableWidgetItem(rowLabels[row]));
        list->setItem(row, 1, new QTableWidgetItem());
    }
    // All four lists have the width of the inverter fault list; the value
    // column takes what the name column leaves.
    list->setColumnWidth(0, nameWidth);
    list->horizontalHeader()->setStretchLastSection(true);
    // Exactly the rows, without a strip of empty list below the last.
    list->setFixedHeight(list->horizontalHeader()->sizeHint().height() + rows * kRowHeight + 2 * list->frameWidth());
}

void FltDLG::ReadFaultRecord()
{
    // Every read replaces every value: no text of another device survives.
    m_texts = FaultRecordTexts();
    // With no station, or with a read that returns no values, m_texts stays empty and showTexts()
    // blanks the value columns.
    if (const std::optional<qint16> station = stationOf(m_ui->deviceSelector)) {
        const DeviceSession device(this, m_inputs.portNumber, *station);
        // The fixed-size span takes its length on trust: values must hold at least 40 entries, in
        // the order of the registers asked for, as the decoder works by position.
        if (const auto values = device.Read(FaultRecordRegisters()))
            m_texts = DecodeFaultRecord(std::span<const qint16, FaultRecordBlock::kRegisterCount>(
                values->data(), FaultRecordBlock::kRegisterCount));
    }
    showTexts();
}

void FltDLG::ClearFaultRecord()
{
    // Without a selected device there is no station to address, so nothing is sent.
    const std::optional<qint16> station = stationOf(m_ui->deviceSelector);
    if (!station)
        return;
    DeviceSession(this, m_inputs.portNumber, *station).SendCommand(CommandValue::ClearFaultRecord);
}

void FltDLG::showTexts()
{
    showColumn(m_ui->inverterFaultList, m_texts.inverterFaults);
    showColumn(m_ui->mpptFaultList, m_texts.mpptFaults);
    showColumn(m_ui->inverterValueList, m_texts.inverterValues);
    showColumn(m_ui->mpptValueList, m_texts.mpptValues);
}
