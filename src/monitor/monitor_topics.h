// The topics the service publishes and listens to, under its prefix
// (qmv by default) and Home Assistant's discovery prefix:
//
//   qmv/availability                 online / offline: the service itself, its last will
//   qmv/<device>/state               the device's state (device_state.h), retained
//   qmv/<device>/availability        online while the device answers, retained
//   qmv/<device>/fault               its fault and warning codes with texts, when they change, retained
//   qmv/<device>/command             run, shutdown, fault_reset, mute, unmute (only with commands=on)
//   homeassistant/<component>/<device>/<key>/config   discovery, retained
#pragma once

#include <QString>
#include <QStringList>

class MonitorTopics
{
public:
    MonitorTopics(QString prefix, QString discoveryPrefix)
        : m_prefix(std::move(prefix))
        , m_discoveryPrefix(std::move(discoveryPrefix))
    {
    }

    QString serviceAvailability() const { return m_prefix + QStringLiteral("/availability"); }
    QString state(const QString &device) const { return deviceTopic(device, QStringLiteral("state")); }
    QString availability(const QString &device) const { return deviceTopic(device, QStringLiteral("availability")); }
    QString fault(const QString &device) const { return deviceTopic(device, QStringLiteral("fault")); }
    QString command(const QString &device) const { return deviceTopic(device, QStringLiteral("command")); }
    // Every device's command topic.
    QString commandPattern() const { return deviceTopic(QStringLiteral("+"), QStringLiteral("command")); }
    // The device a command topic is for; empty for any other topic.
    QString deviceOfCommand(const QString &topic) const;
    QString discovery(const QString &component, const QString &device, const QString &key) const
    {
        return QStringLiteral("%1/%2/%3/%4/config").arg(m_discoveryPrefix, component, device, key);
    }
    // One of the device's own topics, or one of its discovery messages.
    bool belongsTo(const QString &topic, const QString &device) const;

    static inline const QString kOnline = QStringLiteral("online");
    static inline const QString kOffline = QStringLiteral("offline");

private:
    QString deviceTopic(const QString &device, const QString &leaf) const
    {
        return m_prefix + QLatin1Char('/') + device + QLatin1Char('/') + leaf;
    }

    QString m_prefix;
    QString m_discoveryPrefix;
};

inline QString MonitorTopics::deviceOfCommand(const QString &topic) const
{
    const QString head = m_prefix + QLatin1Char('/');
    const QString tail = QStringLiteral("/command");
    if (!topic.startsWith(head) || !topic.endsWith(tail))
        return {};
    const QString device = topic.mid(head.size(), topic.size() - head.size() - tail.size());
    return device.contains(QLatin1Char('/')) ? QString() : device;
}

inline bool MonitorTopics::belongsTo(const QString &topic, const QString &device) const
{
    if (topic.startsWith(m_prefix + QLatin1Char('/') + device + QLatin1Char('/')))
        return true;
    const QString head = m_discoveryPrefix + QLatin1Char('/');
    if (!topic.startsWith(head) || !topic.endsWith(QLatin1String("/config")))
        return false;
    // <component>/<device>/<key>/config under the discovery prefix.
    const QStringList levels = topic.mid(head.size()).split(QLatin1Char('/'));
    return levels.size() == 4 && levels[1] == device;
}
