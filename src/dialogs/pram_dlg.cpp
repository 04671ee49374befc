/*
 * Shows one device's five settings in widgets, lets the operator edit them and writes them back.
 * Opening reads the registers into m_settings, and showControls copies its controls to the
 * widgets; collectControls copies the widgets back before a role change or a write. Between those
 * points the widgets hold the operator's edits, except the voltage, which lives in m_settings and
 * is only displayed. Port number and station address must be set before the dialog runs, because
 * the reading, writing and clock sessions are all built from them.
 */
#include "pram_dlg.h"

#include "accessibility.h"
#include "message_box.h"
#include "device_session.h"
#include "texts.h"
#include "ui_pram_dlg.h"

#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace {

// Makes the list hold exactly these texts and selects one entry, with the list's signals blocked
// so that no change handler runs. A selection outside the texts leaves nothing selected: index 2
// with the two parallel roles becomes -1.
void setChoices(QComboBox *list, const QStringList &texts, int selection)
{
    const QSignalBlocker block(list);
    // The texts are compared one by one only when the counts match, so both sides have an entry at
    // each i. A list that already holds the right texts is not rebuilt and only its selection is
    // set.
    if (list->count() != texts.size() || [&] {
            for (int i = 0; i < texts.size(); ++i)
                if (list->itemText(i) != texts[i])
                    return true;
            return false;
        }()) {
        list->clear();
        list->addItems(texts);
    }
    list->setCurrentIndex(selection >= 0 && selection < texts.size() ? selection : -1);
}

// Sets both buttons explicitly, since nothing else clears the partner. setChecked does not emit
// clicked, so calling this from a click handler does not start the handler again.
void setPair(QAbstractButton *set, QAbstractButton *clear, bool first)
{
    set->setChecked(first);
    clear->setChecked(!first);
}

// After a failed transfer's own message (no answer, or the port), the
// dialog says once more that the device could not be reached, and closes.
// Not after a value read back otherwise, where the device did answer and
// the transfer's message names the register, nor after the operator's
// Cancel, where nothing failed.
void tellWhenNotReached(QWidget *dialog, const DeviceSession &device)
{
    // lastEnd belongs to the session that ran the transfer, so callers must pass that same object
    // and not a fresh one.
    if (DeviceNotReached(device.lastEnd()))
        ShowMessage(dialog, Texts().communicationFailure);
}

} // namespace

PramDlg::PramDlg(QWidget *parent)
    : ModalDialog(parent)
    , m_ui(std::make_unique<Ui::PramDlg>())
{
    m_ui->setupUi(this);
    // Runs after setupUi, so the size that gets fixed is the one the form has set.
    setFixedSize(size());

    // The radio pairs are kept exclusive here rather than by Qt, so that
    // pressing a checked radio keeps it checked and the role radios can
    // rebuild the list first.
    for (QRadioButton *radio : {m_ui->frequency50Radio, m_ui->frequency60Radio, m_ui->solarRadio, m_ui->gridRadio,
                                m_ui->fahrenheitRadio, m_ui->celsiusRadio}) {
        // The id is copied into the lambda, as the loop variable is gone by the time a click
        // arrives.
        const int id = radio->property("controlId").toInt();
        connect(radio, &QRadioButton::clicked, this, [this, id] { OnRadioPair(id); });
    }
    connect(m_ui->parallelRadio, &QRadioButton::clicked, this, &PramDlg::OnParallel);
    connect(m_ui->seriesRadio, &QRadioButton::clicked, this, &PramDlg::OnSeries);
    connect(m_ui->voltageStep100, &UpDownButtons::positionChanging, this,
            [this](int change) { OnVoltageStep(100, change); });
    connect(m_ui->voltageStep10, &UpDownButtons::positionChanging, this,
            [this](int change) { OnVoltageStep(10, change); });
    connect(m_ui->voltageStep1, &UpDownButtons::positionChanging, this,
            [this](int change) { OnVoltageStep(1, change); });
    connect(m_ui->writeButton, &QPushButton::clicked, this, &PramDlg::OnWrite);
    connect(m_ui->timeButton, &QPushButton::clicked, this, &PramDlg::OnTimeCorrection);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &PramDlg::reject);
}

// Defined here, where ui_pram_dlg.h makes Ui::PramDlg complete; the unique_ptr needs the full type
// to delete it.
PramDlg::~PramDlg() = default;

void PramDlg::setCaptions()
{
    const TextSet &t = Texts();
    m_ui->frequencyGroup->setTitle(t.frequencyStandard);
    m_ui->temperatureGroup->setTitle(t.screenTemperatureUnit);
    m_ui->priorityGroup->setTitle(t.priorityGroup);
    m_ui->solarRadio->setText(t.prioritySolar);
    m_ui->gridRadio->setText(t.priorityGrid);
    m_ui->roleGroup->setTitle(t.outputLineSelect);
    m_ui->parallelRadio->setText(t.parallelModeOutputLine);
    m_ui->seriesRadio->setText(t.seriesModeOutputLine);
    m_ui->languageGroup->setTitle(t.screenLanguage);
    m_ui->batteryGroup->setTitle(t.batteryType);
    m_ui->backlightCheck->setText(t.backLightKeepOn);
    m_ui->alarmOffCheck->setText(t.alarmOff);
    m_ui->mainsChargingCheck->setText(t.shieldedMainsCharging);
    m_ui->ratedVoltageLabel->setText(t.ratedVoltage);
    Accessibility::nameAfterLabel(m_ui->nominalVoltageText, m_ui->ratedVoltageLabel);
    m_ui->writeButton->setText(t.writeParameters);
    m_ui->timeButton->setText(t.timeCorrection);
}

void PramDlg::OnInitDialog()
{
    placeOverOwner();
    setCaptions();
    const TextSet &t = Texts();
    // The language and battery lists get their entries once, here, and showControls later sets
    // only their index. They start with nothing selected until the device's values are known.
    setChoices(m_ui->languageList, {t.screenLanguageNames.begin(), t.screenLanguageNames.end()}, -1);
    setChoices(m_ui->batteryList, {t.batteryTypeNames.begin(), t.batteryTypeNames.end()}, -1);

    const DeviceSession device(this, portNumber, stationAddress);
    const auto values = device.Read(kParameterRegisters);
    // Without values there is nothing to edit, so the dialog ends as rejected before Load or
    // showControls run.
    if (!values) {
        tellWhenNotReached(this, device);
        endAtStart(QDialog::Rejected);
        return;
    }
    ParameterValues read{};
    // Load expects the values in the order of kParameterRegisters, and the copy needs at least
    // kParameterCount of them.
    std::copy_n(values->begin(), kParameterCount, read.begin());
    m_settings.Load(read);
    showControls();
}

// Overwrites every widget from m_settings, so edits not yet collected are lost. Callers that run
// while the operator is editing must call collectControls first.
void PramDlg::showControls()
{
    const ParameterControls &c = m_settings.controls;
    setPair(m_ui->frequency60Radio, m_ui->frequency50Radio, c.sixtyHertz);
    setPair(m_ui->solarRadio, m_ui->gridRadio, c.prioritySolar);
    setPair(m_ui->fahrenheitRadio, m_ui->celsiusRadio, c.fahrenheit);
    m_ui->backlightCheck->setChecked(c.backlightKeepOn);
    m_ui->alarmOffCheck->setChecked(c.alarmOff);
    m_ui->mainsChargingCheck->setChecked(c.mainsChargingShielded);
    setPair(m_ui->parallelRadio, m_ui->seriesRadio, c.parallelRole);
    // The entries depend on the role radio, so the list is refilled together with its index,
    // unlike the language and battery lists.
    setChoices(m_ui->roleList, RoleListTexts(c.parallelRole), c.roleIndex);
    m_ui->languageList->setCurrentIndex(c.languageIndex);
    m_ui->batteryList->setCurrentIndex(c.batteryIndex);
    m_ui->nominalVoltageText->setText(QString::number(c.nominalVoltage));
}

void PramDlg::collectControls()
{
    ParameterControls &c = m_settings.controls;
    c.sixtyHertz = m_ui->frequency60Radio->isChecked();
    c.prioritySolar = m_ui->solarRadio->isChecked();
    c.fahrenheit = m_ui->fahrenheitRadio->isChecked();
    c.backlightKeepOn = m_ui->backlightCheck->isChecked();
    c.alarmOff = m_ui->alarmOffCheck->isChecked();
    c.mainsChargingShielded = m_ui->mainsChargingCheck->isChecked();
    c.parallelRole = m_ui->parallelRadio->isChecked();
    c.roleIndex = m_ui->roleList->currentIndex();
    c.languageIndex = m_ui->languageList->currentIndex();
    c.batteryIndex = m_ui->batteryList->currentIndex();
    // The voltage shown is the logic's own; the edit box is read-only.
}

// Sets the pressed radio and clears its partner, even if the press had just unchecked it. With
// frequency60Radio pressed, the second branch matches and the pair becomes 50 off, 60 on. An id
// found in none of the pairs changes nothing.
void PramDlg::OnRadioPair(int pressedId)
{
    struct Pair
    {
        QRadioButton *first;
        QRadioButton *second;
    };
    for (const Pair &pair : {Pair{m_ui->frequency50Radio, m_ui->frequency60Radio},
                             Pair{m_ui->solarRadio, m_ui->gridRadio},
                             Pair{m_ui->fahrenheitRadio, m_ui->celsiusRadio}}) {
        if (pair.first->property("controlId").toInt() == pressedId)
            setPair(pair.first, pair.second, true);
        else if (pair.second->property("controlId").toInt() == pressedId)
            setPair(pair.first, pair.second, false);
    }
}

void PramDlg::OnParallel()
{
    // Saves the other edits first, because showControls rewrites all widgets, not just the role
    // list.
    collectControls();
    m_settings.PressParallel();
    showControls();
}

void PramDlg::OnSeries()
{
    collectControls();
    m_settings.PressSeries();
    showControls();
}

// Refreshes only the voltage text. Calling showControls here without collecting first would put
// the other widgets back to their last collected state.
void PramDlg::OnVoltageStep(int step, int change)
{
    m_settings.StepVoltage(step, change);
    m_ui->nominalVoltageText->setText(QString::number(m_settings.controls.nominalVoltage));
}

void PramDlg::OnWrite()
{
    // Most edits exist only in the widgets until now, and PlanWrite looks only at
    // m_settings.controls.
    collectControls();
    const ParameterWritePlan plan = m_settings.PlanWrite();
    if (plan.unchanged) {
        ShowMessage(this, Texts().parametersUnchanged);
        return;
    }
    // Every question must be answered with OK. Any other answer returns before a session is
    // created, leaving the dialog open with the edits in place.
    for (const QString &question : plan.confirmations) {
        if (ShowMessage(this, question, MessageButtons::OkCancel, MessageIcon::Warning) != MessageAnswer::Ok)
            return;
    }
    std::array<RegisterWrite, kParameterCount> writes{};
    // Pairs each register with its value by index; entry 4, for example, is register 10005 with
    // the nominal voltage.
    for (int i = 0; i < kParameterCount; ++i)
        writes[size_t(i)] = {kParameterRegisters[size_t(i)], plan.values[size_t(i)]};
    const DeviceSession device(this, portNumber, stationAddress);
    // Either outcome closes the dialog: accepted once the values are written and verified,
    // otherwise rejected, after a further message if the device was not reached.
    if (device.WriteAndVerify(writes)) {
        accept();
        return;
    }
    tellWhenNotReached(this, device);
    reject();
}

// Independent of the settings: edits are neither collected nor written, and this handler leaves
// the dialog open.
void PramDlg::OnTimeCorrection()
{
    DeviceSession(this, portNumber, stationAddress).SetClock();
}

// Both members are filled in before RunModal, as OnInitDialog already reads from the device with
// them. The dialog's result is returned to the caller.
int RunParameterDialog(QWidget *parent, quint16 portNumber, qint16 stationAddress)
{
    PramDlg dialog(parent);
    dialog.portNumber = portNumber;
    dialog.stationAddress = stationAddress;
    return RunModal(dialog);
}
