/*
 * Builds the retained MQTT messages that announce one device's entities to Home Assistant.
 * DiscoveryMessages makes one EntityWriter for the device, then walks the recorded quantities, the
 * two energies, the status texts, the flags and, when commands are on, the buttons. For each it
 * takes a base config from the writer, adds what that kind of entity needs and wraps it with its
 * topic. The value templates name fields of the state JSON described in device_state.h, so a key
 * renamed on one side has to be renamed on the other. Nothing is sent from here: the caller gets
 * the list.
 */
#include "discovery.h"

#include "device_commands.h"
#include "device_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

const QString kSensor = QStringLiteral("sensor");

// A value goes unavailable when no state has come for this many intervals,
// and never sooner than a minute: a busy line may take a device's sample
// into the next interval now and then.
constexpr int kExpiryIntervals = 5;
// In seconds. At the default interval of 10 s five intervals make 50 s, so the minute wins; at 30
// s the expiry is 150 s.
constexpr int kShortestExpirySeconds = 60;
const QString kBinarySensor = QStringLiteral("binary_sensor");
const QString kButton = QStringLiteral("button");

// The device class Home Assistant gives a quantity of this unit; none for
// a percentage other than the battery's.
QString deviceClassOf(const LiveQuantity &q)
{
    // The unit is asked first, so only a quantity in none of these four units gets as far as the
    // key. An empty result means that no device_class is written.
    if (q.unit == u"A")
        return QStringLiteral("current");
    if (q.unit == u"V")
        return QStringLiteral("voltage");
    if (q.unit == u"W")
        return QStringLiteral("power");
    if (q.unit == u"\u00b0C")
        return QStringLiteral("temperature");
    if (q.key == QLatin1StringView("battery_level"))
        return QStringLiteral("battery");
    return {};
}

// One binary sensor. The key serves twice: as the entity's own key and as the field read from the
// state's "flags" object.
struct Flag
{
    const char *key;
    // Null where no device class is to be written; DiscoveryMessages tests for it before making a
    // string of it.
    const char *deviceClass;
};

// The binary sensors, by the key of the state's flag.
constexpr Flag kFlags[] = {
    {"mains_input", "power"},        {"relay_pulled", nullptr},         {"phase_locked", nullptr},
    {"inverter_working", "running"}, {"output_active", "power"},        {"pv_available", nullptr},
    {"mppt_charging", "battery_charging"}, {"mains_charging", "battery_charging"}, {"charging", "battery_charging"},
    {"fault", "problem"},
};

// Home Assistant groups entities into one device by the identifiers, so every config carries this
// same block. Until the information has been read it holds only the id and the name; the messages
// have to be built again afterwards to carry model, versions and serial number.
QJsonObject deviceBlock(const MonitoredDevice &device)
{
    QJsonObject block;
    block.insert(QLatin1StringView("identifiers"), QJsonArray{QStringLiteral("qmv_") + device.id});
    block.insert(QLatin1StringView("name"), device.entry.name);
    if (device.information) {
        const ManufacturerInformation &info = device.information->fields;
        block.insert(QLatin1StringView("manufacturer"), device.information->manufacturer);
        // All three texts go in with one arg call, so a "%1" inside a text that came from the
        // device is not taken for a placeholder.
        block.insert(QLatin1StringView("model"), QStringLiteral("%1 W, %2 output, %3 battery")
                                                     .arg(info.ratedPowerText(), info.nominalVoltage, info.batteryVoltage));
        block.insert(QLatin1StringView("sw_version"),
                     QStringLiteral("%1 (screen %2)").arg(info.softwareVersion, info.screenVersion));
        block.insert(QLatin1StringView("hw_version"), info.hardwareVersion);
        block.insert(QLatin1StringView("serial_number"), info.serialNumber);
    }
    return block;
}

// Holds what the configs of one device have in common. It keeps references to the device and the
// topics, so it must not outlive either; DiscoveryMessages uses it as a local only. The device
// block is built once, in the constructor, and does not follow later changes to the device.
class EntityWriter
{
public:
    EntityWriter(const MonitoredDevice &device, const MonitorTopics &topics, const DiscoveryOptions &options)
        : m_device(device)
        , m_topics(topics)
        , m_block(deviceBlock(device))
        , m_expireAfter(std::max(kExpiryIntervals * options.intervalSeconds, kShortestExpirySeconds))
    {
    }

    // An entity that reads the state; its value from the template.
    QJsonObject reading(const QString &key, const QString &name, const QString &valueTemplate) const
    {
        // Buttons take common() alone, since they have no state to read or to expire.
        QJsonObject config = common(key, name);
        config.insert(QLatin1StringView("state_topic"), m_topics.state(m_device.id));
        config.insert(QLatin1StringView("value_template"), valueTemplate);
        // Home Assistant counts these seconds from the last state received, so a value also goes
        // unavailable when the availability topic still says online.
        config.insert(QLatin1StringView("expire_after"), m_expireAfter);
        return config;
    }

    QJsonObject common(const QString &key, const QString &name) const
    {
        QJsonObject config;
        config.insert(QLatin1StringView("unique_id"), QStringLiteral("qmv_%1_%2").arg(m_device.id, key));
        // Only letters, digits and underscores suit an entity id, so hyphens are replaced here
        // while unique_id keeps them: id "ab-1" with key "pv_voltage" gives "ab_1_pv_voltage" here
        // and "qmv_ab-1_pv_voltage" there.
        config.insert(QLatin1StringView("object_id"), QStringLiteral("%1_%2").arg(m_device.id, key).replace(QLatin1Char('-'), QLatin1Char('_')));
        config.insert(QLatin1StringView("name"), name);
        config.insert(QLatin1StringView("availability_topic"), m_topics.availability(m_device.id));
        config.insert(QLatin1StringView("payload_available"), MonitorTopics::kOnline);
        config.insert(QLatin1StringView("payload_not_available"), MonitorTopics::kOffline);
        config.insert(QLatin1StringView("device"), m_block);
        return config;
    }

    RetainedMessage message(const QString &component, const QString &key, const QJsonObject &config) const
    {
        // QJsonObject keeps its keys sorted, so equal configs give equal bytes and two
        // RetainedMessages can be compared.
        return {m_topics.discovery(component, m_device.id, key), QJsonDocument(config).toJson(QJsonDocument::Compact)};
    }

private:
    const MonitoredDevice &m_device;
    const MonitorTopics &m_topics;
    QJsonObject m_block;
    int m_expireAfter;
};

} // namespace

QString EntityName(const QString &key)
{
    QStringList words;
    for (const QString &word : key.split(QLatin1Char('_'))) {
        // These three are abbreviations and go up whole: "pv_voltage" becomes "PV voltage", while
        // "mains_input" becomes "Mains input".
        if (word == u"pv" || word == u"mppt" || word == u"dc")
            words << word.toUpper();
        else
            words << word;
    }
    QString name = words.join(QLatin1Char(' '));
    // An empty key gives an empty name, which has no first character to raise.
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

QList<RetainedMessage> DiscoveryMessages(const MonitoredDevice &device, const MonitorTopics &topics,
                                         const DiscoveryOptions &options)
{
    QList<RetainedMessage> messages;
    // The id is part of every topic and unique_id, so without one there is nothing to publish
    // under.
    if (device.id.isEmpty())
        return messages;
    const EntityWriter writer(device, topics, options);

    for (const LiveQuantity *q : RecordedQuantities()) {
        const QString key = q->key;
        QJsonObject config = writer.reading(key, EntityName(key), QStringLiteral("{{ value_json.%1 }}").arg(key));
        const QString deviceClass = deviceClassOf(*q);
        if (!deviceClass.isEmpty())
            config.insert(QLatin1StringView("device_class"), deviceClass);
        if (!q->unit.isEmpty())
            config.insert(QLatin1StringView("unit_of_measurement"), q->unit.toString());
        // With a state class Home Assistant keeps long-term statistics. An average of status words
        // or codes would mean nothing, so those get none.
        if (q->kind == LiveQuantityKind::Measurement || q->kind == LiveQuantityKind::Derived) {
            config.insert(QLatin1StringView("state_class"), QStringLiteral("measurement"));
            config.insert(QLatin1StringView("suggested_display_precision"), q->decimals);
        } else {
            // Status words and codes: there for a look behind the texts.
            config.insert(QLatin1StringView("entity_category"), QStringLiteral("diagnostic"));
        }
        messages << writer.message(kSensor, key, config);
    }

    for (const QLatin1StringView key : {kSolarEnergyKey, kOutputEnergyKey}) {
        QJsonObject config = writer.reading(key, EntityName(key), QStringLiteral("{{ value_json.%1 }}").arg(key));
        config.insert(QLatin1StringView("device_class"), QStringLiteral("energy"));
        // The sums start again each day; total_increasing makes Home Assistant take the drop to
        // zero as a new cycle and not as negative energy.
        config.insert(QLatin1StringView("state_class"), QStringLiteral("total_increasing"));
        config.insert(QLatin1StringView("unit_of_measurement"), QStringLiteral("kWh"));
        config.insert(QLatin1StringView("suggested_display_precision"), 2);
        messages << writer.message(kSensor, key, config);
    }

    for (const QLatin1StringView key : StatusTextKeys()) {
        // "mains_input" is the key of a flag as well, and unique_id does not name the component.
        // The prefix keeps the two apart, while the template below still uses the bare key of the
        // "status" object.
        const QString entityKey = QStringLiteral("status_") + key;
        QJsonObject config = writer.reading(entityKey, EntityName(key) + QStringLiteral(" status"),
                                            QStringLiteral("{{ value_json.status.%1 }}").arg(key));
        messages << writer.message(kSensor, entityKey, config);
    }

    for (const Flag &flag : kFlags) {
        const QString key = QString::fromLatin1(flag.key);
        // The flag is a JSON boolean; the template turns it into ON or OFF, the payloads an MQTT
        // binary sensor expects when the config names no others.
        QJsonObject config = writer.reading(key, EntityName(key),
                                            QStringLiteral("{{ 'ON' if value_json.flags.%1 else 'OFF' }}").arg(key));
        if (flag.deviceClass)
            config.insert(QLatin1StringView("device_class"), QString::fromLatin1(flag.deviceClass));
        messages << writer.message(kBinarySensor, key, config);
    }

    if (options.commands) {
        for (const DeviceCommand &command : DeviceCommands()) {
            // All buttons of a device share its one command topic and differ in the payload, which
            // is the command's word.
            QJsonObject config = writer.common(command.word, command.name);
            config.insert(QLatin1StringView("command_topic"), topics.command(device.id));
            config.insert(QLatin1StringView("payload_press"), QString(command.word));
            messages << writer.message(kButton, command.word, config);
        }
    }
    return messages;
}
