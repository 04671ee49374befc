// The multi-site overview: for several devices on the bus at once, the
// solar charging power (upper chart) and the inverter output power (lower
// chart), one bar per device, scaled against each device's rated power or
// against the largest bar. It sweeps the devices through the port's bus,
// asking the next as soon as a reply is in, and redraws once a second when
// new values came.
#pragma once

#include "barchart.h"
#include "device_table.h"
#include "modal_dialog.h"
#include "modbus_bus.h"
#include "overview.h"
#include "window_timers.h"

#include <memory>

class DeviceSession;

namespace Ui {
class MulS;
}

class MulS : public ModalDialog
{
    Q_OBJECT
public:
    MulS(const DeviceTable &devices, qint16 deviceCount, qint16 selectedDevice, quint16 portNumber,
         QWidget *parent = nullptr);
    ~MulS() override;

    // Port, first device's rated powers, charts. Ends at once with Cancel
    // when the port cannot be opened or the rated powers cannot be read.
    void OnInitDialog() override;
    // Cancel and Escape: the sweep stops first.
    void reject() override;
    // However it ends, the window lets go of the bus: the port stays open
    // while the main window holds it.
    void done(int result) override;

    // Button 1000: the device selection.
    void OnSelectDevices();
    // Timer 2's redraw when new values came.
    void RefreshCharts();

    const OverviewPoll &poll() const { return m_poll; }
    // The bus of the port while the window runs.
    ModbusBus *bus() { return m_bus.get(); }
    CBarChart &solarChart() { return m_solarChart; }
    CBarChart &outputChart() { return m_outputChart; }

private:
    void AddSlotBars(int slot, double outputPower, double solarPower, bool redraw);
    // Read: the slot has its rated powers. Refused: the device answered
    // powers the bars cannot be scaled against. NotReached: a transfer
    // could not reach the device, and has told the operator so itself.
    // Cancelled: the operator cancelled a transfer.
    enum class RatedPowersRead { Read, Refused, NotReached, Cancelled };
    RatedPowersRead ReadRatedPowersOf(int slot);
    bool againstRatedPower() const;

    std::unique_ptr<Ui::MulS> m_ui;
    const DeviceTable &m_devices;
    const qint16 m_deviceCount;
    const qint16 m_selectedDevice;
    const quint16 m_portNumber;
    std::shared_ptr<ModbusBus> m_bus;
    WindowTimers m_timers;
    OverviewPoll m_poll;
    CBarChart m_solarChart;
    CBarChart m_outputChart;
};

// Registers a and b of a device read through the transfer dialog, their
// product (each taken as signed 16-bit); 0 when the transfer did not
// complete. Whether it did goes to `completed` when given: a transfer that
// did not has told the operator why, or was cancelled.
qint64 ReadRegisterPair(const DeviceSession &device, qint16 a, qint16 b, bool *completed = nullptr);

// Runs the overview for the main window's devices on its port.
int RunMultiSiteOverview(QWidget *parent, quint16 portNumber, const DeviceTable &devices, qint16 deviceCount,
                         qint16 selectedDevice);
