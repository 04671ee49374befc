/*
 * Runs a modal window with two bar charts, one for solar power and one for output power, that
 * share the slots held by the poll. Setup opens the bus, hands it to the poll, starts two timers
 * and reads the first device's rated powers before the charts are made. From then on one timer
 * drives the polling and the other redraws both charts from the slots when the poll reports
 * something new. Rated-power transfers and the device selection use the same port, so the sweep is
 * stopped around them and started again afterwards. Closing stops the sweep and detaches the bus
 * before the window's share of it is dropped.
 */
#include "muls.h"

#include "chart_gcalc.h"
#include "device_session.h"
#include "istrmvdlg.h"
#include "message_box.h"
#include "overview_selection.h"
#include "texts.h"
#include "ui_muls.h"

namespace {

constexpr int kSolarChartId = 1050;
constexpr int kOutputChartId = 1051;
// The charts' left margin, and the column the controls stand in.
constexpr int kChartMargin = 10;
// Taken off the window's width to give the charts' right edge: a window 700 wide has them end at
// 590.
constexpr int kControlColumn = 110;
constexpr int kGridDivisions = 25;
constexpr PackedColor kChartBackground = CChartGCalc::Rgb(255, 255, 240);

} // namespace

// The device table is kept by reference, so it must outlive the window. The timer callback uses
// m_poll, which is constructed after m_timers; that works because no timer is set before
// OnInitDialog().
MulS::MulS(const DeviceTable &devices, qint16 deviceCount, qint16 selectedDevice, quint16 portNumber,
           QWidget *parent)
    : ModalDialog(parent)
    , m_ui(std::make_unique<Ui::MulS>())
    , m_devices(devices)
    , m_deviceCount(deviceCount)
    , m_selectedDevice(selectedDevice)
    , m_portNumber(portNumber)
    , m_timers([this](int timerId) {
        if (timerId == Overview::kPollTimerId)
            m_poll.OnPollTimer();
        else if (m_poll.OnRefreshTimer())
            RefreshCharts();
    })
    , m_poll(m_timers, DeviceList(devices, deviceCount))
{
    m_ui->setupUi(this);
    // The chart rectangles are worked out once, in OnInitDialog(), and do not follow a later
    // resize.
    setFixedSize(size());
    connect(m_ui->selectDevicesButton, &QPushButton::clicked, this, &MulS::OnSelectDevices);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &MulS::reject);
}

MulS::~MulS() = default;

void MulS::OnInitDialog()
{
    placeOverOwner();
    const TextSet &t = Texts();
    // Half of what is left after 10 pixels of margins: a height of 510 gives 250, so the upper
    // chart spans 10 to 250 and the lower 255 to 505.
    const int h = (height() - 10) / 2;
    const int w = width() - kControlColumn;

    m_bus = ModbusBus::forPort(m_portNumber);
    if (!m_bus->open()) {
        // Nothing more to try: the rated powers could only fail as well.
        ShowMessage(this, m_bus->notOpenedMessage(), MessageButtons::Ok, MessageIcon::Error);
        endAtStart(QDialog::Rejected);
        return;
    }
    m_poll.AttachBus(m_bus);
    m_timers.SetTimer(Overview::kPollTimerId, Overview::kPollPeriodMs);
    m_timers.SetTimer(Overview::kRefreshTimerId, Overview::kRefreshPeriodMs);

    // Must come before ReadRatedPowersOf(0), which takes the device to ask from this slot.
    m_poll.sites[0].device = m_selectedDevice;
    m_ui->ratedPowerRadio->setChecked(true);
    if (const RatedPowersRead read = ReadRatedPowersOf(0); read != RatedPowersRead::Read) {
        // After the transfer's own message when it could not reach the
        // device; nothing after the operator's Cancel.
        if (read != RatedPowersRead::Cancelled)
            ShowMessage(this, t.communicationFailure);
        // ReadRatedPowersOf() starts the sweep again after each transfer, even a failed one, so it
        // has to be stopped here before the window ends.
        m_poll.StopOverviewLink();
        endAtStart(QDialog::Rejected);
        return;
    }

    // Right and bottom edges as the window gives them: the upper chart down
    // to h, the lower from h + 5 to 2h + 5.
    m_solarChart.CreateChart(QRect(kChartMargin, kChartMargin, w - kChartMargin, h - kChartMargin), this,
                             kSolarChartId, QString());
    m_outputChart.CreateChart(QRect(kChartMargin, h + 5, w - kChartMargin, h), this, kOutputChartId, QString());
    const std::pair<CBarChart *, QString> charts[] = {{&m_solarChart, t.solarPowerCaption},
                                                      {&m_outputChart, t.inverterOutputPowerCaption}};
    for (const auto &[chart, caption] : charts) {
        chart->ResetChart();
        chart->SetStretchToWindow(false);
        chart->SetCaption(caption);
        chart->SetBackground(kChartBackground);
        chart->EnableTooltips(true);
        // Right-click: save the chart as a bitmap file or print it.
        chart->EnableExportMenu(true);
        chart->SetGridDivisions(kGridDivisions, 0, false, h / kGridDivisions);
    }
    const OverviewSlot &first = m_poll.sites[0];
    // Only the label and colour are used from this result; the bars themselves start at a fixed
    // 1.0 against the rated powers just read, until a refresh replaces them.
    const SlotBars bars = m_poll.BarsOf(0, 1, 1, true);
    m_solarChart.AppendBar(1.0, bars.label, CChartGCalc::FromQColor(bars.colour), true, first.ratedSolarPower);
    m_outputChart.AppendBar(1.0, bars.label, CChartGCalc::FromQColor(bars.colour), true, first.ratedOutputPower);

    m_ui->scaleGroup->setTitle(t.scaleGroup);
    m_ui->ratedPowerRadio->setText(t.scaleToRatedPower);
    m_ui->maximumRadio->setText(t.scaleToMaximum);
    m_ui->selectDevicesButton->setText(t.insertRemoveDevice);
}

void MulS::reject()
{
    m_poll.StopOverviewLink();
    ModalDialog::reject();
}

void MulS::done(int result)
{
    m_poll.StopOverviewLink();
    m_poll.DetachBus();
    m_bus.reset();
    ModalDialog::done(result);
}

bool MulS::againstRatedPower() const
{
    return m_ui->ratedPowerRadio->isChecked();
}

// Reads the slot's two rated powers and stores them only if both were accepted; on any other
// result the slot and the slot count stay as they were.
MulS::RatedPowersRead MulS::ReadRatedPowersOf(int slot)
{
    OverviewSlot &site = m_poll.sites[size_t(slot)];
    const DeviceSession device(this, m_portNumber, DeviceList(m_devices, m_deviceCount).stationAt(site.device).value_or(0));
    bool answered = true;
    // The sweep pauses for each transfer.
    const std::optional<RatedPowers> rated = ReadRatedPowers([&](qint16 a, qint16 b) {
        m_poll.StopOverviewLink();
        bool completed = false;
        const qint64 product = ReadRegisterPair(device, a, b, &completed);
        // One transfer that did not complete keeps this false for good, which is how a refused
        // value is told from a failed or cancelled read below.
        answered = answered && completed;
        m_poll.StartOverviewLink();
        return product;
    });
    if (!rated && answered)
        return RatedPowersRead::Refused;
    if (!rated)
        return DeviceNotReached(device.lastEnd()) ? RatedPowersRead::NotReached : RatedPowersRead::Cancelled;
    site.ratedOutputPower = rated->output;
    site.ratedSolarPower = rated->solar;
    // The slot read becomes the last one in use: reading slot 0 leaves a count of 1.
    m_poll.slotCount = qint16(slot + 1);
    return RatedPowersRead::Read;
}

// Appends one slot's bar to both charts, with the same label and colour so that a device can be
// matched between them. The references lose their fraction: 2750.8 becomes 2750.
void MulS::AddSlotBars(int slot, double outputPower, double solarPower, bool redraw)
{
    const SlotBars bars = m_poll.BarsOf(slot, outputPower, solarPower, againstRatedPower());
    const PackedColor colour = CChartGCalc::FromQColor(bars.colour);
    m_solarChart.AppendBar(bars.solar, bars.label, colour, redraw, int(bars.solarReference));
    m_outputChart.AppendBar(bars.output, bars.label, colour, redraw, int(bars.outputReference));
}

// Rebuilds both charts from the slots' latest powers. Only the last bar asks for a redraw, so with
// three slots the calls pass false, false, true and the charts are not painted half filled.
void MulS::RefreshCharts()
{
    m_solarChart.ClearBars();
    m_outputChart.ClearBars();
    for (int i = 0; i < m_poll.slotCount; ++i) {
        const OverviewSlot &site = m_poll.sites[size_t(i)];
        AddSlotBars(i, site.outputPower, site.solarPower, i == m_poll.slotCount - 1);
    }
}

// Hands the slots in use to the selection dialog and, on OK, rewrites them in the chosen order
// with the rated powers the dialog brings back. After Cancel the slots and bars are unchanged.
void MulS::OnSelectDevices()
{
    if (m_deviceCount <= 1) {
        ShowMessage(this, Texts().onlyOneDevice);
        return;
    }
    std::vector<UsedDevice> used;
    for (int i = 0; i < m_poll.slotCount; ++i) {
        const OverviewSlot &site = m_poll.sites[size_t(i)];
        used.push_back({site.device, site.ratedOutputPower, site.ratedSolarPower});
    }
    IstRmvDLG selection(OverviewSelection(DeviceList(m_devices, m_deviceCount), used), m_portNumber, this);
    // Keeps the sweep off the port while the dialog reads rated powers, and away from the slots
    // while they are rewritten.
    m_poll.StopOverviewLink();
    if (RunModal(selection) == QDialog::Accepted) {
        m_solarChart.ClearBars();
        m_outputChart.ClearBars();
        const std::vector<UsedDevice> &chosen = selection.selection().used();
        m_poll.slotCount = qint16(chosen.size());
        for (int i = 0; i < m_poll.slotCount; ++i) {
            OverviewSlot &site = m_poll.sites[size_t(i)];
            site.device = chosen[size_t(i)].device;
            site.ratedOutputPower = chosen[size_t(i)].ratedOutputPower;
            site.ratedSolarPower = chosen[size_t(i)].ratedSolarPower;
            // The bars show 0 until the next refresh.
            AddSlotBars(i, 0, 0, i == m_poll.slotCount - 1);
        }
    }
    // Reached after OK and Cancel alike, so the sweep resumes either way.
    m_poll.StartOverviewLink();
}

// A result of 0 is ambiguous, since a register holding 0 gives it too; callers that must tell the
// two apart pass `completed`, as ReadRatedPowersOf() does. Registers of 300 and 10 give 3000.
qint64 ReadRegisterPair(const DeviceSession &device, qint16 a, qint16 b, bool *completed)
{
    const std::array<qint16, 2> registers{a, b};
    const std::optional<RegisterValues> values = device.Read(registers, {.completionMessage = false});
    if (completed)
        *completed = values.has_value();
    if (!values)
        return 0;
    return qint64((*values)[0]) * qint64((*values)[1]);
}

// The window lives on this call's stack and refers to the caller's device table, which therefore
// has to stay valid until the call returns with the dialog's result.
int RunMultiSiteOverview(QWidget *parent, quint16 portNumber, const DeviceTable &devices, qint16 deviceCount,
                         qint16 selectedDevice)
{
    MulS overview(devices, deviceCount, selectedDevice, portNumber, parent);
    return RunModal(overview);
}
