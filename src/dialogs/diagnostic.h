// The diagnostic page for skilled users: the selected device's three live
// register blocks shown nearly raw, asked through the port's bus every
// 200 ms and on every reply.
#pragma once

#include "device_dialog.h"
#include "diagnostic_poll.h"
#include "modbus_bus.h"
#include "window_timers.h"

#include <array>
#include <memory>

class QCheckBox;

namespace Ui {
class Diagnostic;
}

class Diagnostic : public DeviceDialog
{
    Q_OBJECT
public:
    Diagnostic(const DeviceTable &devices, const DeviceDialogInputs &inputs, QWidget *parent = nullptr);
    ~Diagnostic() override;

    // Opens the port unless it is open (the dialog ends with Cancel, after
    // the port message, when it cannot), fills the device selector, shows
    // the notice and starts the poll timer.
    void OnInitDialog() override;
    // Polling ends when the dialog closes, and the page lets go of the
    // bus: the port stays open while the main window holds it.
    void done(int result) override;

    const DiagnosticPoll &poll() const { return m_poll; }
    // The bus of the port while the page runs.
    ModbusBus *bus() { return m_bus.get(); }

private:
    void showFieldsIfTaken(DiagnosticPoll::Block taken);
    void showFields();

    std::unique_ptr<Ui::Diagnostic> m_ui;
    std::shared_ptr<ModbusBus> m_bus;
    WindowTimers m_timers;
    DiagnosticPoll m_poll;
    std::array<QCheckBox *, DiagnosticBits::kGroups * DiagnosticBits::kBitsPerGroup> m_bitBoxes{};
};
