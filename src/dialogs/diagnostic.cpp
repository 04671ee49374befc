/*
 * Shows the diagnostic bits and numbers of the chosen device while the dialog is open. The poll
 * timers pass the selector's station to the poll, which keeps the decoded fields and reports the
 * block it took; the controls are redrawn from those fields when a block was taken. The bus is
 * opened and attached before polling starts, and let go after it stops.
 */
#include "diagnostic.h"

#include "message_box.h"
#include "texts.h"
#include "ui_diagnostic.h"

#include <QCheckBox>

// The timer callback reaches m_poll and m_ui through this, so it must not run before both exist.
Diagnostic::Diagnostic(const DeviceTable &devices, const DeviceDialogInputs &inputs, QWidget *parent)
    : DeviceDialog(devices, inputs, parent)
    , m_ui(std::make_unique<Ui::Diagnostic>())
    , m_timers([this](int) { showFieldsIfTaken(m_poll.OnPollTimer(stationOf(m_ui->deviceSelector))); })
    , m_poll(m_timers)
{
    m_ui->setupUi(this);
    setFixedSize(size());

    for (int group = 0; group < DiagnosticBits::kGroups; ++group) {
        for (int bit = 0; bit < DiagnosticBits::kBitsPerGroup; ++bit) {
            auto *box = qobject_cast<QCheckBox *>(control(DiagnosticBitControlId(group, bit)));
            // The boxes show the device's bits; a click must not make them
            // show something the device did not say.
            if (box) {
                box->setAttribute(Qt::WA_TransparentForMouseEvents);
                box->setFocusPolicy(Qt::NoFocus);
            }
            // A bit without a check box in the form keeps a null entry at its place, so the index
            // formula holds for the others and showFields() can skip it.
            m_bitBoxes[size_t(group * DiagnosticBits::kBitsPerGroup + bit)] = box;
        }
    }

    // A block can be reported in two ways, as the result of a timer call or through this callback;
    // both end in the same redraw.
    m_poll.setBlockTaken([this](DiagnosticPoll::Block taken) { showFieldsIfTaken(taken); });
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

Diagnostic::~Diagnostic() = default;

void Diagnostic::OnInitDialog()
{
    placeOverOwner();
    m_bus = ModbusBus::forPort(m_inputs.portNumber);
    if (!m_bus->open()) {
        ShowMessage(this, m_bus->notOpenedMessage(), MessageButtons::Ok, MessageIcon::None);
        endAtStart(QDialog::Rejected);
        return;
    }
    // The bus and the filled selector must be in place before Start(), since each timer call asks
    // the selector for a station.
    m_poll.AttachBus(m_bus);
    fillDeviceSelector(m_ui->deviceSelector);
    ShowDiagnosticNotice(m_ui->notice);
    showFields();
    m_poll.Start();
}

void Diagnostic::done(int result)
{
    // Cancel comes through here as well, because reject() calls done(). Polling stops before the
    // dialog gives up its hold on the bus.
    m_poll.Stop();
    m_bus.reset();
    DeviceDialog::done(result);
}

void Diagnostic::showFieldsIfTaken(DiagnosticPoll::Block taken)
{
    if (taken != DiagnosticPoll::Block::None)
        showFields();
}

void Diagnostic::showFields()
{
    const DiagnosticFields &f = m_poll.fields();
    for (int group = 0; group < DiagnosticBits::kGroups; ++group)
        for (int bit = 0; bit < DiagnosticBits::kBitsPerGroup; ++bit)
            if (QCheckBox *box = m_bitBoxes[size_t(group * DiagnosticBits::kBitsPerGroup + bit)])
                box->setChecked(f.bit(group, bit));

    const std::pair<QLineEdit *, QString> texts[] = {
        {m_ui->outputVoltageText, DiagnosticNumberText(f.outputVoltage)},
        {m_ui->outputCurrentText, DiagnosticNumberText(f.outputCurrent)},
        {m_ui->gridVoltageText, DiagnosticNumberText(f.gridVoltage)},
        {m_ui->busVoltageText, DiagnosticNumberText(f.busVoltage)},
        {m_ui->batteryVoltageText, DiagnosticNumberText(f.batteryVoltage)},
        {m_ui->mpptCurrentText, DiagnosticNumberText(f.mpptCurrent)},
        {m_ui->pvVoltageText, DiagnosticNumberText(f.pvVoltage)},
        {m_ui->mpptPwmText, DiagnosticNumberText(f.mpptPwm)},
        {m_ui->inverterTemperatureText, DiagnosticNumberText(f.inverterTemperature)},
        {m_ui->mpptTemperatureText, DiagnosticNumberText(f.mpptTemperature)},
        {m_ui->inverterFaultText, f.inverterFault},
        {m_ui->inverterWarningText, f.inverterWarning},
        {m_ui->mpptFaultText, f.mpptFault},
        {m_ui->mpptWarningText, f.mpptWarning},
    };
    for (const auto &[edit, text] : texts) {
        // Unchanged texts are left alone, since setText() would clear a selection the user is
        // making at each poll. The cursor goes to the front so that a long fault text shows its
        // beginning.
        if (edit->text() != text) {
            edit->setText(text);
            edit->setCursorPosition(0);
        }
    }
}
