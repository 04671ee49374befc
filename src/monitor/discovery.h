// Home Assistant's MQTT discovery for one device: a retained config message
// per entity under <discovery prefix>/<component>/<device>/<key>/config,
// each reading its value from the device's state topic.
//
// - a sensor for every recorded quantity of the device model (the status
//   words and codes as diagnostic entities), with its device class, state
//   class and unit;
// - the solar and output energy of the day (kWh, total_increasing), which
//   the energy dashboard takes. The device reports no battery current and
//   no grid power: there is no battery or grid energy to offer;
// - a text sensor for every status text the main window shows;
// - binary sensors for the decoded status flags and for a fault;
// - with commands on, a button for each command.
//
// Each entity names the device's availability topic and goes unavailable
// when the state has not come for five intervals (the service's own last
// will is on <prefix>/availability: one will per connection cannot name
// every device). The device block carries the list's name, and the model,
// firmware and serial number of the information read, and the vendor of
// the identification.
#pragma once

#include "device_roster.h"
#include "monitor_topics.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct RetainedMessage
{
    QString topic;
    QByteArray payload;

    bool operator==(const RetainedMessage &) const = default;
};

struct DiscoveryOptions
{
    int intervalSeconds = 10;
    bool commands = false;
};

// Nothing for a device without an id yet.
QList<RetainedMessage> DiscoveryMessages(const MonitoredDevice &device, const MonitorTopics &topics,
                                         const DiscoveryOptions &options);

// "PV voltage" for pv_voltage: an entity's name from its key.
QString EntityName(const QString &key);
