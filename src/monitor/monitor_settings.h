// The service's settings: QMV_MONITOR.INI beside QMV_USE.INI in the working
// folder, a plain INI file of key=value lines, and the same keys on the
// command line, which win (--topic-prefix for topic_prefix):
//
//   port=COM1                      ; COMn, a device path or tcp://HOST:PORT;
//                                  ; QMV_USE.INI's port when left out
//   interval=10                    ; seconds between samples, 2 to 300
//   history=on                     ; off: QMV_HISTORY.sqlite is not written
//   mqtt=mqtt://192.168.1.10:1883  ; or mqtts://; none: nothing is published
//   client_id=qmv_monitor_pi       ; qmv_monitor_<host name> when left out
//   topic_prefix=qmv
//   discovery_prefix=homeassistant
//   ca_file=/etc/ssl/certs/broker-ca.pem   ; mqtts only; the system's when left out
//   username=qmv
//   password_file=/etc/qmv-monitor/mqtt-password   ; readable by its owner alone
//   commands=off                   ; on: qmv/<device>/command is carried out
//
// Every mistake is told, each with its line or option and how to put it
// right: a line that is no key=value, an unknown key, a value of the wrong
// kind. The service does not start with any of them.
#pragma once

#include "broker_address.h"

#include <QString>
#include <QStringList>

#include <optional>

inline constexpr char kMonitorSettingsFileName[] = "QMV_MONITOR.INI";

struct MonitorSettings
{
    static constexpr int kShortestIntervalSeconds = 2;
    static constexpr int kLongestIntervalSeconds = 300;

    // Empty: the port QMV_USE.INI names, as the desktop program opens it.
    QString port;
    // Nothing: the [History] settings of QMV_PORTS.INI, as the desktop
    // program records.
    std::optional<int> intervalSeconds;
    std::optional<bool> history;
    // Nothing: the service records and publishes nothing.
    std::optional<BrokerAddress> broker;
    QString clientId;
    QString topicPrefix = QStringLiteral("qmv");
    QString discoveryPrefix = QStringLiteral("homeassistant");
    QString caFile;
    QString username;
    QString passwordFile;
    bool commands = false;

    // qmv_monitor_<host name>, made of what a client id may hold.
    static QString defaultClientId();
};

// What the file and the command line gave, and what was wrong with them.
struct MonitorSettingsLoad
{
    MonitorSettings settings;
    QStringList errors;
    // --check: validate and tell, open nothing.
    bool check = false;
    bool help = false;
    bool version = false;

    bool ok() const { return errors.isEmpty(); }
};

class MonitorSettingsReader
{
public:
    // The file in the folder (a missing file gives the defaults), then the
    // command line's options after the program's name. --com n=PATH is the
    // port resolver's and is only checked for its form here.
    static MonitorSettingsLoad read(const QString &iniPath, const QStringList &arguments);
    // The --help text: every key with its option, what it takes and its
    // default.
    static QString helpText();
};
