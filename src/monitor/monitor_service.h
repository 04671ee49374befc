// The unattended service as it runs: the bus of its port, the history
// recording (the one poller: it reads every device at the interval, and its
// samples are both stored and published), the information of each device,
// the broker, and the commands. Every event goes to the log once: start,
// the port lost and back, the broker lost and back, a device silent and
// back, the history paused or off.
//
//   MonitorService service(plan, password);
//   service.start();
//   ... on SIGTERM: service.stop();
#pragma once

#include "monitor_plan.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <memory>

class CommandHandler;
class DeviceInformationReader;
class DeviceRoster;
class HistoryRecording;
class ModbusBus;
class MonitorMemory;
class MqttClient;
class MqttPublisher;
struct HistorySample;
struct MonitoredDevice;
struct DeviceInformation;

class MonitorService : public QObject
{
    Q_OBJECT
public:
    // A port that cannot be opened at start is tried again this often.
    static constexpr int kOpenRetryMs = 5'000;

    MonitorService(MonitorPlan plan, QByteArray password, QObject *parent = nullptr);
    ~MonitorService() override;

    void start();
    // Writes what the history still holds, says offline and goodbye to the
    // broker, and closes the port: within a second.
    void stop();

private:
    void openPort();
    void onSample(const HistorySample &sample);
    void onInformation(qint16 station, const DeviceInformation &information);
    void onInformationFailed(qint16 station);
    void seedEnergy(MonitoredDevice &device);
    void logAnswering(MonitoredDevice &device);
    void setUpBroker();
    QString deviceName(const MonitoredDevice &device) const;
    QString portName() const;

    MonitorPlan m_plan;
    QByteArray m_password;
    std::shared_ptr<ModbusBus> m_bus;
    std::unique_ptr<MonitorMemory> m_memory;
    std::unique_ptr<DeviceRoster> m_roster;
    std::unique_ptr<HistoryRecording> m_recording;
    std::unique_ptr<DeviceInformationReader> m_information;
    std::unique_ptr<MqttClient> m_mqtt;
    std::unique_ptr<MqttPublisher> m_publisher;
    std::unique_ptr<CommandHandler> m_commands;
    QTimer m_openRetry;
    bool m_portUp = false;
    qint64 m_portUpAtMs = 0;
    bool m_brokerWasLost = false;
    bool m_stopped = false;
};
