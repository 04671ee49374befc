/*
 * Runs the main window: builds its controls, loads the settings, opens the port's bus, and shows
 * what the polling cycle reads from the selected device. Timer ticks go to the cycle, which calls
 * back through the window's host methods to refresh fields, pictures and link state. The display
 * object turns registers and animation steps into texts and picture changes, which are applied
 * here by control id. Start-up order matters: settings reach the controls before anything is
 * collected from them, and the bus is attached before the timers start. Dialogs that ask the
 * devices themselves run between SuspendPolling() and ResumePolling(), on the port already open.
 */
#include "qmv_userdlg.h"

#include "artwork.h"
#include "edite.h"
#include "history_window.h"
#include "main_window_ids.h"
#include "message_box.h"
#include "more_more.h"
#include "muls.h"
#include "picture_box.h"
#include "port_settings_file.h"
#include "pram_dlg.h"
#include "texts.h"
#include "ui_qmv_userdlg.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QShortcut>
#include <QToolButton>

namespace {

namespace Id = MainWindowControl;

// Labels drawn in the window's olive on the white panel.
constexpr QRgb kLabelColour = qRgb(50, 64, 32);
// The link's state, where it needs the operator's eye.
constexpr QRgb kAlertColour = qRgb(200, 30, 0);
constexpr int kLinkStateWidth = 125;
constexpr int kLinkStateHeight = 18;
// Long enough to be read, short enough not to outstay the next press.
constexpr int kCommandNoticeMs = 8000;
// The command notice's look: a tooltip's colours, so that it reads as a
// passing word over the buttons and not as a control.
constexpr QRgb kNoticeBackground = qRgb(255, 250, 205);

} // namespace

// The cycle holds references to the registers, to this window as its host, and to m_timers. The
// timer callback uses m_cycle, which is initialised after m_timers, so no tick may come before
// construction is finished; the timers are first started at the end of OnInitDialog().
CQMV_USERDlg::CQMV_USERDlg(QWidget *parent)
    : ModalDialog(parent)
    , m_ui(std::make_unique<Ui::CQMV_USERDlg>())
    , m_program(this)
    , m_settings(m_program.settings())
    , m_timers([this](int timerId) {
        // Two timers share this callback. Any id other than the poll timer's counts as the
        // animation timer, so a third timer would need a branch of its own.
        if (timerId == PollCycle::kPollTimerId)
            m_cycle.OnPollTimer();
        else
            m_cycle.OnAnimationTimer();
    })
    , m_cycle(m_registers, *this, m_timers)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    // Fixed at the size setupUi() gave the window; the labels and the button placed by hand below
    // rely on a geometry that does not change.
    setFixedSize(size());
    setWindowIcon(Artwork::icon(Artwork::AppIcon));
    // The title bar shows no title; assistive technologies still name the
    // window, by the program's name as its About box gives it.
    setAccessibleName(QStringLiteral("QMV_USER"));
    // The context menu without a mouse. Where the platform makes a context
    // menu event of these keys as well, the menu open by then takes them.
    for (const QKeySequence &keys : {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this,
                [this] { showContextMenu(mapToGlobal(keyboardMenuPosition())); });

    // The white panel behind the picture, with a black outline. It paints
    // itself, so the frequent flow-line updates never repaint the window.
    QPalette panel = m_ui->powerFlowPanel->palette();
    panel.setColor(QPalette::Window, Qt::white);
    panel.setColor(QPalette::WindowText, Qt::black);
    m_ui->powerFlowPanel->setPalette(panel);

    QPalette olive = palette();
    olive.setColor(QPalette::WindowText, QColor(kLabelColour));
    for (QLabel *label : {m_ui->batteryPowerUnit, m_ui->outputPowerUnit, m_ui->inverterFaultLabel,
                          m_ui->inverterWarningLabel, m_ui->mpptFaultLabel, m_ui->mpptWarningLabel,
                          m_ui->inverterTemperatureLabel, m_ui->mpptTemperatureLabel, m_ui->linkStatusLine})
        label->setPalette(olive);
    // The waiting time in the tip is taken from the link's own constant, so that the two cannot
    // drift apart.
    m_ui->linkStatusLine->setToolTip(Texts().linkStatusToolTip.arg(CModbusLink::kWaitingTimeMs));
    // There is no bus yet, so this shows a line of zero counts and not an empty label.
    showLinkStatistics();

    // Pictures as the template shows them before the first refresh.
    const QList<std::pair<PictureBox *, int>> templatePictures = {
        {m_ui->logoPicture, Artwork::Logo},
        {m_ui->bannerPicture, Artwork::Banner},
        {m_ui->pvPicture, Artwork::PvAvailable},
        {m_ui->gridPicture, Artwork::MainsPresent},
        {m_ui->outputPicture, Artwork::OutputActive},
        {m_ui->mpptPicture, Artwork::MpptNormal},
        {m_ui->centrePicture, Artwork::InverterModule},
        {m_ui->inverterPicture, Artwork::InverterFaultFree},
        {m_ui->batteryPicture, Artwork::BatteryFirst},
        {m_ui->flowCorner1, Artwork::JunctionFirst},
        {m_ui->flowCorner2, Artwork::JunctionFirst + 1},
        {m_ui->flowCorner3, Artwork::JunctionFirst + 2},
        {m_ui->flowCorner4, Artwork::JunctionFirst + 3},
        {m_ui->flowCorner5, Artwork::JunctionLast},
    };
    for (const auto &[label, bitmap] : templatePictures)
        label->setPixmap(Artwork::bitmap(bitmap));
    for (PictureBox *line : {m_ui->pvFlowLine, m_ui->outputFlowLine, m_ui->mpptChargeFlowAcross, m_ui->busFlowLine,
                         m_ui->inverterFlowAcross})
        line->setPixmap(Artwork::bitmap(Artwork::IdleHorizontal));
    for (PictureBox *line : {m_ui->mpptChargeFlowDown, m_ui->batteryFlowLine, m_ui->mainsChargeFlowLine,
                         m_ui->mainsBypassFlowUpper, m_ui->mainsBypassFlowLower, m_ui->inverterFlowUp})
        line->setPixmap(Artwork::bitmap(Artwork::IdleVertical));

    // Above the device selector, at the right of its frame's title.
    m_linkState = new QLabel(this);
    m_linkState->setObjectName(QStringLiteral("linkStateText"));
    // right() is the last pixel inside the group, so the label ends one pixel short of it. A group
    // at x 10 and 300 wide has right() 309: the label starts at 184 and its last pixel is 308.
    // Text aligned to the right then grows towards the group's title.
    m_linkState->setGeometry(m_ui->deviceGroup->geometry().right() - kLinkStateWidth, m_ui->deviceGroup->y() - 2,
                             kLinkStateWidth, kLinkStateHeight);
    m_linkState->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette alert = m_linkState->palette();
    alert.setColor(QPalette::WindowText, QColor(kAlertColour));
    m_linkState->setPalette(alert);
    QFont bold = m_linkState->font();
    bold.setBold(true);
    m_linkState->setFont(bold);
    // Under the device selector, over the top of the buttons below it while
    // shown.
    m_commandNotice = new QLabel(this);
    m_commandNotice->setObjectName(QStringLiteral("commandNoticeText"));
    m_commandNotice->setWordWrap(true);
    m_commandNotice->setFrameShape(QFrame::Box);
    m_commandNotice->setMargin(4);
    m_commandNotice->setAutoFillBackground(true);
    QPalette notice = m_commandNotice->palette();
    notice.setColor(QPalette::Window, QColor(kNoticeBackground));
    notice.setColor(QPalette::WindowText, QColor(kAlertColour));
    m_commandNotice->setPalette(notice);
    m_commandNotice->hide();
    m_commandNoticeTimer.setSingleShot(true);
    m_commandNoticeTimer.setInterval(kCommandNoticeMs);
    connect(&m_commandNoticeTimer, &QTimer::timeout, m_commandNotice, &QWidget::hide);

    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->portSelectButton, &QPushButton::clicked, this, &CQMV_USERDlg::OnPortSelect);
    // Filling or restoring the selector also changes its index, so code that does this without
    // meaning a new choice by the operator has to block the selector's signals.
    connect(m_ui->deviceSelector, &QComboBox::currentIndexChanged, this, &CQMV_USERDlg::OnDeviceSelected);
    connect(m_ui->commandRunButton, &QPushButton::clicked, this, [this] { OnCommand(CommandValue::Run); });
    connect(m_ui->commandForcedShutdownButton, &QPushButton::clicked, this,
            [this] { OnCommand(CommandValue::ForcedShutdown); });
    connect(m_ui->commandFaultResetButton, &QPushButton::clicked, this,
            [this] { OnCommand(CommandValue::FaultReset); });
    connect(m_ui->commandMuteButton, &QPushButton::clicked, this, &CQMV_USERDlg::OnMute);
    connect(m_ui->addEditDevicesButton, &QPushButton::clicked, this, &CQMV_USERDlg::OnEditDevices);
    connect(m_ui->editDeviceButton, &QPushButton::clicked, this, &CQMV_USERDlg::OnEditDevice);
    connect(m_ui->moreButton, &QPushButton::clicked, this, &CQMV_USERDlg::OnMore);
    connect(m_ui->multipleSitesButton, &QPushButton::clicked, this, &CQMV_USERDlg::OnMultipleSites);

    // The history one click away, at the end of the link status line.
    auto *historyButton = new QToolButton(this);
    historyButton->setObjectName(QStringLiteral("historyButton"));
    historyButton->setText(tr("&History"));
    historyButton->setToolTip(tr("What every device of the list did: by day, energy, faults"));
    historyButton->setIcon(Artwork::icon(Artwork::ChartIcon));
    historyButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    historyButton->setAutoRaise(true);
    historyButton->setIconSize(QSize(12, 12));
    const QRect line = m_ui->linkStatusLine->geometry();
    constexpr int kHistoryButtonWidth = 72;
    // The button takes the last 72 pixels of the status line, and the line gives up 76, which
    // leaves a gap of 4. With a line at x 10 and 600 wide, the button covers 538 to 609 and the
    // text ends at 533. The rectangle was copied before the resize, so both sums start from the
    // original width.
    historyButton->setGeometry(line.right() + 1 - kHistoryButtonWidth, line.top() - 2, kHistoryButtonWidth,
                               line.height() + 4);
    m_ui->linkStatusLine->resize(line.width() - kHistoryButtonWidth - 4, line.height());
    connect(historyButton, &QToolButton::clicked, this, &CQMV_USERDlg::OnHistory);
}

// Defined here, where the generated Ui class is complete: unique_ptr needs the full type to delete
// it.
CQMV_USERDlg::~CQMV_USERDlg() = default;

// Brings the window from stored settings to a running poll cycle. Each step uses what an earlier
// one made, so a new step belongs after whatever it reads and before StartTimers() if a tick may
// need it.
void CQMV_USERDlg::OnInitDialog()
{
    const TextSet &t = Texts();
    // The unit lists are filled before the settings are applied, because an index set on an empty
    // combo box does not stick.
    for (QComboBox *units : {m_ui->inverterTemperatureUnit, m_ui->mpptTemperatureUnit}) {
        units->clear();
        units->addItems({t.celsiusUnit, t.fahrenheitUnit});
        units->setCurrentIndex(0);
    }

    m_program.Load();
    // Has to come before choosePort(), which copies the controls back into the settings; with the
    // selector still empty it would replace the saved device by -1.
    applySettingsToControls();
    choosePort();

    // The port is opened once, here, and stays open for every window.
    m_bus = ModbusBus::forPort(static_cast<quint16>(m_settings.portIndex + 1));
    // Connected before open() is called, so that a change of the port's state is shown from the
    // first attempt on.
    connect(m_bus.get(), &ModbusBus::portLost, this, &CQMV_USERDlg::showLinkState);
    connect(m_bus.get(), &ModbusBus::portRestored, this, &CQMV_USERDlg::showLinkState);
    m_cycle.AttachBus(m_bus);
    // A port that does not open is reported but does not end start-up: the recorder, the cycle and
    // its timers are set up all the same, and the window can be used to choose another port.
    if (!m_bus->open())
        ShowMessage(this, m_bus->notOpenedMessage(), MessageButtons::Ok, MessageIcon::None);

    // The history lives beside QMV_USE.INI; its settings beside the ports'.
    m_history = std::make_unique<HistoryRecording>(
        m_bus, QFileInfo(configPath()).absolutePath(),
        HistoryOptions::load(PortSettingsFile::pathBeside(configPath())));
    connect(m_history.get(), &HistoryRecording::statusChanged, this, &CQMV_USERDlg::showLinkStatistics);
    connect(m_history.get(), &HistoryRecording::notice, this, &CQMV_USERDlg::ShowCommandNotice);
    // Can only work from here on: without a recorder the call returns at once.
    recordDevicesInUse();

    setCaptions();
    setButtonIcons();
    // Nothing has been read yet: no value to show.
    ShowValuesState(m_cycle.valuesState());
    m_cycle.StartTimers();
    m_display.Restart();
}

void CQMV_USERDlg::setCaptions()
{
    const TextSet &t = Texts();
    m_ui->portSelectButton->setText(t.portSelect);
    m_ui->addEditDevicesButton->setText(t.addEditDevices);
    m_ui->deviceGroup->setTitle(t.deviceSelectorGroup);
    m_ui->editDeviceButton->setText(t.editDevice);
    m_ui->commandRunButton->setText(t.commandRun);
    m_ui->commandForcedShutdownButton->setText(t.commandForcedShutdown);
    m_ui->commandFaultResetButton->setText(t.commandFaultReset);
    // Caption and icon of this button come from the cycle's mute state and not from the fixed
    // texts, so they agree with what the next press will do.
    m_ui->commandMuteButton->setText(m_cycle.muteLook().caption);
    m_ui->moreButton->setText(t.more);
    m_ui->multipleSitesButton->setText(t.multipleSites);
    m_ui->cancelButton->setText(tr("&Cancel"));
    m_ui->statusGroup->setTitle(t.statusGroup);
    m_ui->mainsInputLabel->setText(t.mainsInput);
    m_ui->frequencyQualifiedLabel->setText(t.frequencyQualified);
    m_ui->phaseLockingLabel->setText(t.phaseLocking);
    m_ui->relayLabel->setText(t.relay);
    m_ui->mainsChargingLabel->setText(t.mainsCharging);
    m_ui->forcedShutdownLabel->setText(t.forcedShutdown);
    m_ui->boostWorkLabel->setText(t.boostWork);
    m_ui->inverterWorkingLabel->setText(t.inverterWorking);
    m_ui->mpptChargingLabel->setText(t.mpptCharging);
    m_ui->inverterFaultLabel->setText(t.inverterFault);
    m_ui->inverterWarningLabel->setText(t.inverterWarning);
    m_ui->mpptFaultLabel->setText(t.mpptFault);
    m_ui->mpptWarningLabel->setText(t.mpptWarning);
}

void CQMV_USERDlg::setButtonIcons()
{
    const QList<std::pair<QPushButton *, int>> icons = {
        {m_ui->commandMuteButton, m_cycle.muteLook().iconId},
        {m_ui->cancelButton, Artwork::CancelIcon},
        {m_ui->portSelectButton, Artwork::PortIcon},
        {m_ui->addEditDevicesButton, Artwork::DeviceListIcon},
        {m_ui->editDeviceButton, Artwork::SettingsIcon},
        {m_ui->commandRunButton, Artwork::RunIcon},
        {m_ui->commandForcedShutdownButton, Artwork::ShutdownIcon},
        {m_ui->commandFaultResetButton, Artwork::FaultResetIcon},
        {m_ui->moreButton, Artwork::MoreIcon},
    };
    for (const auto &[button, icon] : icons)
        button->setIcon(Artwork::icon(icon));
}

// Rebuilds the selector from the devices in use, one row for each in the same order. Station
// lookups use the row number as index into that list, so sorting or filtering the rows here would
// send requests to the wrong device.
void CQMV_USERDlg::fillDeviceSelector()
{
    // clear() and the first addItem() both move the current index. Unblocked, each could run
    // OnDeviceSelected() on a half-filled list.
    const QSignalBlocker block(m_ui->deviceSelector);
    m_ui->deviceSelector->clear();
    const DeviceList devices = m_settings.devicesInUse();
    for (int i = 0; i < devices.count(); ++i)
        m_ui->deviceSelector->addItem(devices.nameAt(i));
}

void CQMV_USERDlg::applySettingsToControls()
{
    fillDeviceSelector();
    {
        // Restoring the saved choice is not a new selection: without the blocker it would restart
        // the display and the cycle, and could bring up the broadcast message during start-up.
        const QSignalBlocker block(m_ui->deviceSelector);
        m_ui->deviceSelector->setCurrentIndex(m_settings.selectedDevice);
    }
    m_ui->inverterTemperatureUnit->setCurrentIndex(m_settings.inverterTemperatureUnit);
    m_ui->mpptTemperatureUnit->setCurrentIndex(m_settings.mpptTemperatureUnit);
}

// The reverse of applySettingsToControls(), to be called only once that has run. The device index
// is -1 when nothing is selected.
void CQMV_USERDlg::collectSettingsFromControls()
{
    m_settings.selectedDevice = m_ui->deviceSelector->currentIndex();
    m_settings.inverterTemperatureUnit = m_ui->inverterTemperatureUnit->currentIndex();
    m_settings.mpptTemperatureUnit = m_ui->mpptTemperatureUnit->currentIndex();
}

// Collects first, so that the file gets the device and units chosen now and not those last loaded.
// False means that the operator still has to be told, which is left to the caller.
bool CQMV_USERDlg::saveConfig()
{
    collectSettingsFromControls();
    return m_program.Save();
}

// The port the dialogs are to use is the one the bus was made for. After a start on COM3 and a
// choice of COM5, the setting already says 5 while this still returns 3. The setting counts only
// as long as there is no bus.
quint16 CQMV_USERDlg::portNumber() const
{
    return m_bus ? m_bus->portNumber() : static_cast<quint16>(m_settings.portIndex + 1);
}

void CQMV_USERDlg::SuspendPolling()
{
    m_cycle.SuspendPolling();
}

void CQMV_USERDlg::ResumePolling()
{
    m_cycle.ResumePolling();
}

std::optional<qint16> CQMV_USERDlg::SelectedStation() const
{
    // An entry at the broadcast address is no device to poll.
    const std::optional<qint16> station = m_settings.devicesInUse().stationAt(m_ui->deviceSelector->currentIndex());
    // No station answers a broadcast, so polling it could never confirm a value. Callers that must
    // tell this case from an empty selection look at the list itself, as broadcastSelected() and
    // requireDevice() do.
    if (station && IsBroadcastAddress(*station))
        return std::nullopt;
    return station;
}

// Decodes the registers into texts and pictures and touches only the fields whose text has
// changed. Rewriting equal text at every refresh would drop a selection the operator is making to
// copy a value.
void CQMV_USERDlg::UpdateStatusDisplay()
{
    const StatusDisplay display = m_display.Refresh(m_registers, m_ui->inverterTemperatureUnit->currentIndex(),
                                                    m_ui->mpptTemperatureUnit->currentIndex());
    for (const ControlText &entry : display.texts) {
        if (auto *edit = qobject_cast<QLineEdit *>(control(entry.controlId)); edit && edit->text() != entry.text) {
            edit->setText(entry.text);
            // setText() leaves the cursor at the end, which would show the tail of a text longer
            // than its field.
            edit->setCursorPosition(0);
            // A field without a tip of its own gets its text as the tip, and the property marks
            // that tip as made here so that later values may replace it. A tip that came with the
            // form carries no mark and is left alone.
            if (edit->toolTip().isEmpty() || edit->property("toolTipFromText").toBool()) {
                edit->setToolTip(entry.text);
                edit->setProperty("toolTipFromText", true);
            }
        }
    }
    showPictures(display.pictures);
    showLinkStatistics();
}

void CQMV_USERDlg::UpdateLinkStatus()
{
    showLinkStatistics();
}

// Shows the counts of the selected station only. Without a bus or a station to poll the line shows
// zeros, so the previous device's figures do not linger.
void CQMV_USERDlg::showLinkStatistics()
{
    const std::optional<qint16> station = SelectedStation();
    QString text = !m_bus || !station
                       ? LinkStatusText(LinkCounts{})
                       : LinkStatusText(m_bus->statistics(*station).counts(), m_bus->waitingTimeFor(*station));
    // The history's trouble (a full disk, a store that cannot be written)
    // stays in sight while it lasts; polling goes on regardless.
    if (m_history && !m_history->status().isEmpty())
        text += QStringLiteral("    ") + m_history->status();
    m_ui->linkStatusLine->setText(text);
}

// Applies a state to everything that shows device values. Live enables the fields; Stale disables
// them but keeps their last text; Unconfirmed also empties them, so that values of the device
// selected before are not taken for the new one's.
void CQMV_USERDlg::ShowValuesState(ValuesState state)
{
    // Values the device has stopped confirming are shown greyed; values it
    // has not given are not shown at all.
    const bool live = state == ValuesState::Live;
    for (QLineEdit *edit : findChildren<QLineEdit *>()) {
        // findChildren() also descends into windows that are children of this one, such as the
        // history window. Their fields are not device values and must stay usable.
        if (edit->window() != this)
            continue;
        edit->setEnabled(live);
        if (state == ValuesState::Unconfirmed) {
            edit->clear();
            // The tip repeats the value just cleared and would otherwise still show it. The mark
            // stays set, so the next refresh fills the tip again.
            if (edit->property("toolTipFromText").toBool())
                edit->setToolTip(QString());
        }
    }
    // The status pictures and the battery say what the device said: faint
    // while it has said nothing yet.
    for (PictureBox *picture : {m_ui->pvPicture, m_ui->gridPicture, m_ui->outputPicture, m_ui->mpptPicture,
                                m_ui->inverterPicture, m_ui->batteryPicture})
        picture->setEnabled(m_cycle.confirmed());
    // The status pictures above follow confirmed() and not live, so a device that falls silent
    // after answering keeps them at full strength while its fields turn grey.
    showPictures(m_display.SetLive(live));
    showLinkState();
}

void CQMV_USERDlg::ShowCommandNotice(const QString &notice)
{
    const QRect selector = m_ui->deviceGroup->geometry();
    m_commandNotice->setText(notice);
    // The width is fixed before adjustSize(), so that the height is worked out for the wrapped
    // text. Every notice is sized anew, as one may need more lines than the last.
    m_commandNotice->setFixedWidth(selector.width());
    m_commandNotice->adjustSize();
    m_commandNotice->move(selector.left(), selector.bottom() - 2);
    m_commandNotice->raise();
    m_commandNotice->show();
    // Starting a running timer begins its interval again: a notice that replaces another after 5
    // seconds still gets its full 8.
    m_commandNoticeTimer.start();
}

// Shows one state at a time, the most basic trouble first: a lost port explains a silent device,
// and a broadcast address is not polled at all. While the values are live or not yet confirmed,
// with port and address in order, the text is empty.
void CQMV_USERDlg::showLinkState()
{
    const TextSet &t = Texts();
    const bool portLost = m_bus && m_bus->isPortLost();
    QString state;
    if (portLost)
        state = t.portLost;
    else if (broadcastSelected())
        state = t.broadcastMark;
    else if (m_cycle.valuesState() == ValuesState::Stale)
        state = m_cycle.lastExceptionCode() ? t.deviceRefuses.arg(m_cycle.lastExceptionCode()) : t.noReply;
    m_linkState->setText(state);
    m_linkState->setToolTip(portLost ? m_bus->lastError() : broadcastSelected() ? t.broadcastAddress : QString());
}

bool CQMV_USERDlg::broadcastSelected() const
{
    // Read from the list directly, since SelectedStation() returns nothing for a broadcast entry,
    // just as it does for no entry.
    const std::optional<qint16> station = m_settings.devicesInUse().stationAt(m_ui->deviceSelector->currentIndex());
    return station && IsBroadcastAddress(*station);
}

void CQMV_USERDlg::AnimatePowerFlow()
{
    showPictures(m_display.AnimatePowerFlow());
}

void CQMV_USERDlg::AnimateBattery()
{
    showPictures(m_display.AnimateBattery());
}

void CQMV_USERDlg::showPictures(const PictureChanges &changes)
{
    // A change whose id does not lead to a picture box is passed over, and the rest are still
    // applied.
    for (const PictureChange &change : changes)
        if (auto *picture = qobject_cast<PictureBox *>(control(change.controlId)))
            picture->setPixmap(Artwork::bitmap(change.bitmapId));
}

void CQMV_USERDlg::OnPortSelect()
{
    // Only the timers pause: the open port stays as it is, and the new
    // choice is used from the next start.
    m_cycle.StopTimers();
    choosePort();
    m_cycle.StartTimers();
}

void CQMV_USERDlg::choosePort()
{
    // The dialog's OK writes the settings file as well, so the device and units chosen in the
    // window have to be in the settings by then.
    collectSettingsFromControls();
    m_program.ChoosePort();
}

void CQMV_USERDlg::OnDeviceSelected()
{
    // The display and the cycle drop what belonged to the device before, and only then are the
    // link texts drawn, since they read the cycle's new state. The message comes last, over a
    // window that already shows the new selection.
    m_display.Restart();
    m_cycle.DeviceChanged();
    showLinkStatistics();
    showLinkState();
    if (broadcastSelected())
        ShowMessage(this, Texts().broadcastAddress);
}

void CQMV_USERDlg::OnCommand(qint16 commandValue)
{
    // Stopped here so that the operator learns the actual reason; to the cycle a broadcast entry
    // looks the same as no device selected.
    if (broadcastSelected()) {
        ShowCommandNotice(Texts().commandNotSent.arg(Texts().commandBroadcast));
        return;
    }
    m_cycle.CommandPressed(commandValue);
}

void CQMV_USERDlg::OnMute()
{
    // Checked before MutePressed(), which toggles the mute state: a press that sends nothing must
    // not turn the button's caption round.
    if (broadcastSelected()) {
        ShowCommandNotice(Texts().commandNotSent.arg(Texts().commandBroadcast));
        return;
    }
    const MuteButtonLook look = m_cycle.MutePressed();
    m_ui->commandMuteButton->setIcon(Artwork::icon(look.iconId));
    m_ui->commandMuteButton->setText(look.caption);
}

// Guards the dialogs that need a device to talk to. SelectedStation() is empty for two reasons, so
// the list is asked a second time to choose the message: an entry that exists must be a broadcast
// address, otherwise nothing is selected.
bool CQMV_USERDlg::requireDevice()
{
    if (SelectedStation())
        return true;
    const std::optional<qint16> station = m_settings.devicesInUse().stationAt(m_ui->deviceSelector->currentIndex());
    ShowMessage(this, station ? Texts().broadcastAddress : Texts().selectDevice);
    return false;
}

void CQMV_USERDlg::OnEditDevices()
{
    // Polling stays suspended until the new list is in place, so no tick can pair the old
    // selection with the new entries. ResumePolling() is reached whether the editor was confirmed
    // or not.
    SuspendPolling();
    if (RunDeviceListEditor(this, portNumber(), m_settings.devices, m_settings.deviceCount)) {
        fillDeviceSelector();
        recordDevicesInUse();
        // Filling the list with signals blocked may already have left the first row current.
        // Setting 0 again then emits nothing and OnDeviceSelected() does not run, which is why the
        // restart steps follow here explicitly.
        m_ui->deviceSelector->setCurrentIndex(0);
        // The list is new, so is the device at its first entry.
        m_display.Restart();
        m_cycle.DeviceChanged();
        showLinkStatistics();
        // A failed save undoes nothing: the edited list stays in use for this run.
        if (!saveConfig())
            ShowMessage(this, m_program.NotSavedText(), MessageButtons::Ok, MessageIcon::Warning);
    }
    ResumePolling();
}

void CQMV_USERDlg::OnEditDevice()
{
    if (!requireDevice())
        return;
    // requireDevice() has just made sure that there is a value to dereference.
    const qint16 station = *SelectedStation();
    SuspendPolling();
    RunParameterDialog(this, portNumber(), station);
    ResumePolling();
}

void CQMV_USERDlg::OnMore()
{
    if (!requireDevice())
        return;
    // Nothing may return between suspending and resuming, or the timers would stay stopped; the
    // check for a device therefore comes first.
    SuspendPolling();
    RunMoreMenu(this, portNumber(), m_ui->deviceSelector->currentIndex(), m_settings.deviceCount, m_settings.devices);
    ResumePolling();
}

void CQMV_USERDlg::OnMultipleSites()
{
    if (!requireDevice())
        return;
    SuspendPolling();
    RunMultiSiteOverview(this, portNumber(), m_settings.devices, m_settings.deviceCount,
                         static_cast<qint16>(m_ui->deviceSelector->currentIndex()));
    ResumePolling();
}

// Gives the recorder the whole list of devices to record, at start-up and after each edit of the
// list. Broadcast entries are left out, so positions can differ from the selector's: stations 1,
// broadcast and 3 are recorded as 1 and 3.
void CQMV_USERDlg::recordDevicesInUse()
{
    if (!m_history)
        return;
    const DeviceList devices = m_settings.devicesInUse();
    QList<RecordedDevice> recorded;
    for (int i = 0; i < devices.count(); ++i) {
        const std::optional<qint16> station = devices.stationAt(i);
        if (station && !IsBroadcastAddress(*station))
            recorded.append({*station, devices.nameAt(i)});
    }
    m_history->setDevices(recorded);
}

void CQMV_USERDlg::OnAbout()
{
    // A fresh instance: whatever is chosen here changes nothing.
    CAboutDlg about(this);
    about.setGateways(m_program.gateways());
    RunModal(about);
}

void CQMV_USERDlg::OnHistory()
{
    // A window already open is brought to the front and no second one is made.
    if (m_historyWindow) {
        m_historyWindow->raise();
        m_historyWindow->activateWindow();
        return;
    }
    // Written so far is what the window reads.
    if (m_history)
        m_history->flush();
    // Without a recorder the path is put together from the settings file's folder, the same folder
    // the recorder is given at start-up.
    const QString path = m_history ? m_history->storePath()
                                   : QFileInfo(configPath()).absoluteDir().filePath(QString::fromLatin1(kHistoryFileName));
    // A child of this window, so that it is usable beside it while the
    // main window runs modal.
    m_historyWindow = new HistoryWindow(path, this);
    // show() returns at once, and polling is not suspended for this window, so values and
    // recording go on while it is open.
    m_historyWindow->show();
}

void CQMV_USERDlg::contextMenuEvent(QContextMenuEvent *event)
{
    // A keyboard event's position need not lie near the focused control, so the menu is placed as
    // it is for the shortcuts.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        showContextMenu(mapToGlobal(keyboardMenuPosition()));
        return;
    }
    // The window's background: the panel, its pictures, or no control at all.
    QWidget *hit = childAt(event->pos());
    // Buttons, fields and other controls do not bring up the window's menu; only the panel,
    // pictures, labels and bare background do.
    if (hit && hit != m_ui->powerFlowPanel && !qobject_cast<PictureBox *>(hit) && !qobject_cast<QLabel *>(hit))
        return;
    showContextMenu(event->globalPos());
}

void CQMV_USERDlg::showContextMenu(const QPoint &globalPos)
{
    if (m_contextMenuShown)
        return;
    // exec() runs its own event loop, in which the same key press can arrive again as a second
    // event. The flag keeps that from stacking another menu on the first.
    m_contextMenuShown = true;
    QMenu menu(this);
    fillContextMenu(menu);
    menu.exec(globalPos);
    m_contextMenuShown = false;
}

// A point in window coordinates, which callers map to the screen: the centre of the focused
// control, or a spot just inside the panel when no control has the focus. A control at (200, 100)
// of 80 by 24 pixels gives (239, 111).
QPoint CQMV_USERDlg::keyboardMenuPosition() const
{
    const QWidget *focus = focusWidget();
    if (!focus || focus == this)
        return m_ui->powerFlowPanel->geometry().topLeft() + QPoint(16, 16);
    return focus->mapTo(this, focus->rect().center());
}

// Built afresh each time the menu opens, so the check mark follows the latest choice. The submenu,
// its actions and the group belong to the menu and go with it.
void CQMV_USERDlg::fillContextMenu(QMenu &menu)
{
    menu.addAction(tr("&History..."), this, &CQMV_USERDlg::OnHistory);
    QMenu *languages = menu.addMenu(tr("Language"));
    languages->setObjectName(QStringLiteral("languageMenu"));
    auto *group = new QActionGroup(languages);
    // Each language by its own name, so that it is found whichever is shown.
    const std::pair<UiLanguage, QString> offered[] = {{UiLanguage::English, QStringLiteral("English")},
                                                      {UiLanguage::Chinese, QStringLiteral("中文")}};
    for (const auto &[language, name] : offered) {
        QAction *action = languages->addAction(name);
        action->setObjectName(QStringLiteral("language_") + UiLanguageCode(language));
        action->setCheckable(true);
        // Marks the language saved for the next start, which can differ from the one on screen.
        action->setChecked(language == m_chosenLanguage);
        action->setActionGroup(group);
        // The language is copied into the handler, as the loop variable is gone by the time the
        // action is chosen. triggered comes only from the operator, not from setChecked().
        connect(action, &QAction::triggered, this, [this, language = language] { OnLanguageChosen(language); });
    }
    menu.addAction(tr("&About QMV_USER..."), this, &CQMV_USERDlg::OnAbout);
}

// Sets both the language the windows are made in and the one marked in the menu. They part only
// when OnLanguageChosen() changes the second.
void CQMV_USERDlg::setUiLanguage(UiLanguage language)
{
    m_uiLanguage = language;
    m_chosenLanguage = language;
}

void CQMV_USERDlg::OnLanguageChosen(UiLanguage language)
{
    const PortSettingsFile file(PortSettingsFile::pathBeside(configPath()));
    // Saved before the choice is taken over: when the file refuses, the menu goes on marking the
    // language that the next start will really use.
    if (!file.saveLanguage(UiLanguageCode(language))) {
        ShowMessage(this, tr("The language could not be saved to %1.").arg(QDir::toNativeSeparators(file.path())),
                    MessageButtons::Ok, MessageIcon::Warning);
        return;
    }
    // Compared below with the language on screen, not with the previous choice. In an English run,
    // choosing Chinese brings the message; going back to English is saved without one, since
    // nothing will then change at the next start.
    m_chosenLanguage = language;
    // The windows keep the language they were made in; said in both, since
    // the reader may know only the one chosen.
    if (language != m_uiLanguage)
        ShowMessage(this, QStringLiteral("The language changes when the program is started again.\n"
                                         "界面语言将在程序下次启动时切换。"),
                    MessageButtons::Ok, MessageIcon::Information);
}
