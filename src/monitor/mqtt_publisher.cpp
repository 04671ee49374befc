/*
 * Sends what the roster knows to the broker as retained messages and keeps, in the monitor memory,
 * the list of topics that may hold one. publishAll() is the full pass: it clears remembered topics
 * the roster no longer yields, then hands each device to publishDevice(), which sends discovery
 * and calls the three narrower publishers. Clearing and remembering both take their names from
 * deviceTopics(), so the two agree on what belongs to a device. The methods that change the memory
 * return early without a connection, which leaves the list intact for the next full pass.
 */
#include "mqtt_publisher.h"

#include "device_state.h"
#include "monitor_log.h"
#include "mqtt_client.h"

#include <QDir>
#include <QJsonDocument>

namespace {

// Discovery and availability must arrive; a state the next interval
// replaces may be lost.
constexpr int kMustArrive = 1;
constexpr int kNextReplaces = 0;

} // namespace

MqttPublisher::MqttPublisher(MqttClient &client, DeviceRoster &roster, MonitorMemory &memory, MonitorTopics topics,
                             DiscoveryOptions options, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_roster(roster)
    , m_memory(memory)
    , m_topics(std::move(topics))
    , m_options(options)
{
}

// Must cover whatever publishDevice() can send: a topic sent but not listed here would not be
// remembered, and so not cleared later. State, availability and fault are listed even while the
// device has no value for them.
QStringList MqttPublisher::deviceTopics(const MonitoredDevice &device) const
{
    QStringList topics;
    if (device.id.isEmpty())
        return topics;
    for (const RetainedMessage &m : DiscoveryMessages(device, m_topics, m_options))
        topics << m.topic;
    topics << m_topics.state(device.id) << m_topics.availability(device.id) << m_topics.fault(device.id);
    return topics;
}

QSet<QString> MqttPublisher::currentTopics() const
{
    // The service's own topic starts the set, so publishAll() does not take it for a leftover and
    // clear it.
    QSet<QString> topics{m_topics.serviceAvailability()};
    for (const auto &[station, device] : m_roster.devices())
        for (const QString &topic : deviceTopics(device))
            topics.insert(topic);
    return topics;
}

void MqttPublisher::publishAll()
{
    if (!m_client.isConnected())
        return;
    m_client.publish(m_topics.serviceAvailability(), MonitorTopics::kOnline.toUtf8(), true, kMustArrive);
    const QSet<QString> current = currentTopics();
    // Compares with the list of the previous pass, so it has to run before setRetainedTopics()
    // below replaces that list. With a, b and c remembered and a and b current, only c is emptied.
    for (const QString &topic : m_memory.retainedTopics())
        if (!current.contains(topic))
            clear(topic);
    for (const auto &[station, device] : m_roster.devices())
        publishDevice(device);
    // The client connects with a clean session, so the broker keeps no subscription from an
    // earlier connection and it is made again here.
    m_client.subscribe(m_topics.commandPattern());
    QStringList kept = current.values();
    // A QSet has no fixed order; sorting keeps the stored list the same for the same topics.
    kept.sort();
    m_memory.setRetainedTopics(kept);
    saveMemory();
}

void MqttPublisher::publishDevice(const MonitoredDevice &device)
{
    if (device.id.isEmpty() || !m_client.isConnected())
        return;
    for (const RetainedMessage &m : DiscoveryMessages(device, m_topics, m_options))
        m_client.publish(m.topic, m.payload, true, kMustArrive);
    publishAvailability(device);
    publishState(device);
    publishFault(device);
    // The memory is written only when a topic is new, so publishing a known device again costs no
    // file write.
    QStringList kept = m_memory.retainedTopics();
    bool added = false;
    for (const QString &topic : deviceTopics(device)) {
        if (!kept.contains(topic)) {
            kept << topic;
            added = true;
        }
    }
    if (added) {
        kept.sort();
        m_memory.setRetainedTopics(kept);
        saveMemory();
    }
}

// Needs no connection check of its own: MqttClient::publish() sends nothing while disconnected.
void MqttPublisher::publishState(const MonitoredDevice &device)
{
    if (device.id.isEmpty() || !device.lastState)
        return;
    const DeviceEnergies energies{device.energy.solarKWh(), device.energy.outputKWh()};
    m_client.publish(m_topics.state(device.id), DeviceStatePayload(*device.lastState, energies), true, kNextReplaces);
}

void MqttPublisher::publishAvailability(const MonitoredDevice &device)
{
    // Before its first sample a device is neither: nothing is said yet.
    if (device.id.isEmpty() || !device.answering)
        return;
    const QString &payload = *device.answering ? MonitorTopics::kOnline : MonitorTopics::kOffline;
    m_client.publish(m_topics.availability(device.id), payload.toUtf8(), true, kMustArrive);
}

void MqttPublisher::publishFault(const MonitoredDevice &device)
{
    if (device.id.isEmpty() || device.fault.isEmpty())
        return;
    m_client.publish(m_topics.fault(device.id), QJsonDocument(device.fault).toJson(QJsonDocument::Compact), true,
                     kMustArrive);
}

// Goes by the remembered topics and not by the roster, so it also works once the device has left
// the roster. Without a connection the topics stay remembered, and the next publishAll() clears
// those no longer current.
void MqttPublisher::removeDevice(const QString &id)
{
    if (id.isEmpty() || !m_client.isConnected())
        return;
    // Every topic published under the id, whatever it held.
    QStringList kept;
    for (const QString &topic : m_memory.retainedTopics()) {
        if (m_topics.belongsTo(topic, id))
            clear(topic);
        else
            kept << topic;
    }
    m_memory.setRetainedTopics(kept);
    saveMemory();
}

// Has to run before the client is stopped, since publishing needs the connection. Devices that
// have not yet answered or failed to are skipped, as publishAvailability() has said nothing of
// them either.
void MqttPublisher::publishOffline()
{
    if (!m_client.isConnected())
        return;
    for (const auto &[station, device] : m_roster.devices())
        if (!device.id.isEmpty() && device.answering)
            m_client.publish(m_topics.availability(device.id), MonitorTopics::kOffline.toUtf8(), true, kMustArrive);
    m_client.publish(m_topics.serviceAvailability(), MonitorTopics::kOffline.toUtf8(), true, kMustArrive);
}

// In MQTT a retained message with an empty payload deletes the one the broker holds; without the
// retain flag the old one would stay.
void MqttPublisher::clear(const QString &topic)
{
    m_client.publish(topic, QByteArray(), true, kMustArrive);
}

void MqttPublisher::saveMemory()
{
    QString error;
    if (m_memory.save(&error)) {
        m_memoryErrorTold = false;
        return;
    }
    // exchange() returns the old flag while setting it, so a run of failed saves warns once; a
    // save that succeeds arms the warning again.
    if (!std::exchange(m_memoryErrorTold, true))
        LogWarning(QStringLiteral("%1 cannot be written (%2): devices taken off the list will not have their "
                                  "messages removed at the next start")
                       .arg(QDir::toNativeSeparators(m_memory.path()), error));
}
