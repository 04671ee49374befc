// Puts the roster's devices on the broker: discovery, state, availability
// and fault topics, all retained, and the service's own availability. On
// every connection everything is published afresh (a broker that restarted
// without persistence has nothing), and whatever this service published
// before that is no longer offered (a device taken off the list, an id
// that moved from the name to the serial number, the buttons once commands
// are off) is removed with an empty retained message.
#pragma once

#include "device_roster.h"
#include "discovery.h"
#include "monitor_memory.h"
#include "monitor_topics.h"

#include <QObject>
#include <QSet>
#include <QString>

class MqttClient;

class MqttPublisher : public QObject
{
    Q_OBJECT
public:
    MqttPublisher(MqttClient &client, DeviceRoster &roster, MonitorMemory &memory, MonitorTopics topics,
                  DiscoveryOptions options, QObject *parent = nullptr);

    const MonitorTopics &topics() const { return m_topics; }

    // Everything, as after a (re)connection.
    void publishAll();
    // One device's discovery, availability, state and fault.
    void publishDevice(const MonitoredDevice &device);
    void publishState(const MonitoredDevice &device);
    void publishAvailability(const MonitoredDevice &device);
    void publishFault(const MonitoredDevice &device);
    // Empties what was published under the id.
    void removeDevice(const QString &id);
    // Every device and the service offline, before a clean stop.
    void publishOffline();

private:
    // The retained topics the devices of the roster are published under.
    QSet<QString> currentTopics() const;
    QStringList deviceTopics(const MonitoredDevice &device) const;
    void clear(const QString &topic);
    void saveMemory();

    MqttClient &m_client;
    DeviceRoster &m_roster;
    MonitorMemory &m_memory;
    MonitorTopics m_topics;
    DiscoveryOptions m_options;
    bool m_memoryErrorTold = false;
};
