/*
 * Shows one month page of a device's daily energy: year, month and a value for each day. The
 * constructor collects the day edits in m_dayEdits, and OnInitDialog() fills both selectors and
 * starts the first read. A change of device or page runs ReadDailyEnergy(), which decodes the
 * answer into m_texts and ends in showTexts().
 */
#include "gc_dlg.h"

#include "device_session.h"
#include "ui_gc_dlg.h"

#include <QSignalBlocker>

namespace {

// Days 1..4 are controls 1011..1014, days 5..31 controls 1016..1042.
int dayControlId(int day)
{
    // Id 1015 is skipped: day 4 gives 1014 and day 5 gives 1016.
    return day <= 4 ? 1010 + day : 1011 + day;
}

} // namespace

gcDLG::gcDLG(const DeviceTable &devices, const DeviceDialogInputs &inputs, QWidget *parent)
    : DeviceDialog(devices, inputs, parent)
    , m_ui(std::make_unique<Ui::gcDLG>())
{
    m_ui->setupUi(this);
    setFixedSize(size());
    // A control that is not a line edit leaves a null pointer here, which showTexts() passes over.
    for (int day = 1; day <= DailyEnergyBlock::kDays; ++day)
        m_dayEdits[size_t(day - 1)] = qobject_cast<QLineEdit *>(control(dayControlId(day)));
    connect(m_ui->deviceSelector, &QComboBox::currentIndexChanged, this, &gcDLG::ReadDailyEnergy);
    connect(m_ui->pageSelector, &QComboBox::currentIndexChanged, this, &gcDLG::ReadDailyEnergy);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

gcDLG::~gcDLG() = default;

void gcDLG::OnInitDialog()
{
    placeOverOwner();
    fillDeviceSelector(m_ui->deviceSelector);
    {
        // The first page added to an empty combo box becomes current and would emit
        // currentIndexChanged, starting a read before the list is complete. The blocker ends with
        // this scope, so later choices are noticed.
        const QSignalBlocker block(m_ui->pageSelector);
        m_ui->pageSelector->clear();
        for (int page = 0; page < DailyEnergyBlock::kPages; ++page)
            m_ui->pageSelector->addItem(DailyEnergyPageName(page));
        m_ui->pageSelector->setCurrentIndex(0);
    }
    ReadDailyEnergy();
}

void gcDLG::ReadDailyEnergy()
{
    m_texts = UnreadDailyEnergyPage();
    const std::optional<qint16> station = stationOf(m_ui->deviceSelector);
    const int page = m_ui->pageSelector->currentIndex();
    // currentIndex() is -1 while no page is chosen; the unread texts set above are then shown.
    if (station && page >= 0) {
        const DeviceSession device(this, m_inputs.portNumber, *station);
        if (const auto values = device.Read(DailyEnergyRegisters(page), DailyEnergyReadOptions()))
            m_texts = DecodeDailyEnergyPage(std::span<const qint16, DailyEnergyBlock::kPageSize>(
                values->data(), DailyEnergyBlock::kPageSize));
    }
    showTexts();
}

void gcDLG::showTexts()
{
    m_ui->yearText->setText(m_texts.year);
    m_ui->monthText->setText(m_texts.month);
    for (size_t i = 0; i < m_dayEdits.size(); ++i)
        if (m_dayEdits[i])
            m_dayEdits[i]->setText(m_texts.days[i]);
}
