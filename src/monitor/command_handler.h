// Carries out what arrives on a device's command topic, as the main
// window's buttons do: the command's value written to register 0 of that
// device alone, at command priority. Nothing is sent unless commands are
// on; a retained message (an old command the broker kept) is never carried
// out; a command the line cannot take within the device's waiting time is
// dropped, never sent later. Each command and its end are logged.
#pragma once

#include "bus_request.h"
#include "device_roster.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class BusClient;
class ModbusBus;

class CommandHandler : public QObject
{
    Q_OBJECT
public:
    CommandHandler(std::shared_ptr<ModbusBus> bus, DeviceRoster &roster, bool enabled, QObject *parent = nullptr);
    ~CommandHandler() override;

    void take(const QString &deviceId, const QByteArray &payload, bool retained);

private:
    void onCompletion(const BusRequest &asked, const BusResult &result);
    void onExpired();

    std::unique_ptr<BusClient> m_client;
    DeviceRoster &m_roster;
    bool m_enabled;
    QTimer m_expiry;
    // "shutdown for Roof (station 1)", while it is on its way.
    QString m_pending;
};
