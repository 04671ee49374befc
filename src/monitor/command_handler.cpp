/*
 * A payload passes through the checks of take() in a fixed order, and the first that fails logs
 * its reason and ends the command. What passes becomes a single write handed to the bus client,
 * with m_pending holding its description for the log lines that follow. From there either
 * onCompletion() reports how the request ended, or onExpired() withdraws it if it is still queued
 * when its time is up. Only one command is under way at a time, which is why one timer and one
 * description are enough.
 */
#include "command_handler.h"

#include "bus_client.h"
#include "device_commands.h"
#include "modbus_bus.h"
#include "monitor_log.h"

namespace {

// What a payload from outside may show in a log line.
QString shown(const QByteArray &payload)
{
    // A UTF-8 character takes at most four bytes, so 160 bytes always hold enough for 40
    // characters, and a huge payload is not converted whole. A word of 50 letters is shown as its
    // first 40 and an ellipsis.
    constexpr int kLongest = 40;
    const QString text = QString::fromUtf8(payload.left(kLongest * 4)).trimmed();
    return text.size() > kLongest ? text.left(kLongest) + QStringLiteral("…") : text;
}

QString commandWords()
{
    // Built from the table that FindDeviceCommand() searches, so the refusal names exactly the
    // words that are accepted.
    QStringList words;
    for (const DeviceCommand &command : DeviceCommands())
        words << QString(command.word);
    return words.join(QStringLiteral(", "));
}

} // namespace

CommandHandler::CommandHandler(std::shared_ptr<ModbusBus> bus, DeviceRoster &roster, bool enabled, QObject *parent)
    : QObject(parent)
    , m_client(std::make_unique<BusClient>(std::move(bus), BusPriority::Command))
    , m_roster(roster)
    , m_enabled(enabled)
{
    m_client->setCompletion([this](const BusRequest &asked, const BusResult &result) { onCompletion(asked, result); });
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, &CommandHandler::onExpired);
}

CommandHandler::~CommandHandler()
{
    // Members are destroyed in reverse order, so m_expiry and m_pending, which onCompletion()
    // uses, go before m_client does. The request is withdrawn while they still exist.
    m_client->withdraw();
}

void CommandHandler::take(const QString &deviceId, const QByteArray &payload, bool retained)
{
    const QString word = shown(payload);
    const MonitoredDevice *device = m_roster.findById(deviceId);
    const QString what = device ? QStringLiteral("\"%1\" for %2 (station %3)").arg(word, device->entry.name).arg(device->entry.station)
                                : QStringLiteral("\"%1\" for %2").arg(word, deviceId);
    if (retained) {
        LogWarning(QStringLiteral("command %1 ignored and removed from the broker: a retained message, kept by the "
                                  "broker from before, is never carried out").arg(what));
        return;
    }
    if (!m_enabled) {
        LogWarning(QStringLiteral("command %1 refused: commands are off (commands=on in QMV_MONITOR.INI allows them)")
                       .arg(what));
        return;
    }
    if (!device) {
        LogWarning(QStringLiteral("command %1 refused: no device of the list has that id").arg(what));
        return;
    }
    // The whole payload is compared, not the shortened text of the log. Surrounding white space is
    // dropped but case counts: "run" with a line break after it matches, "Run" does not.
    const DeviceCommand *command = FindDeviceCommand(QString::fromUtf8(payload).trimmed());
    if (!command) {
        LogWarning(QStringLiteral("command %1 refused: the commands are %2").arg(what, commandWords()));
        return;
    }
    // A second command is refused rather than queued: it would overwrite m_pending, and the end of
    // the first would be logged under the wrong name.
    if (m_client->busy()) {
        LogWarning(QStringLiteral("command %1 refused: the command %2 is still on its way").arg(what, m_pending));
        return;
    }
    // Set before ask(), so that the description is in place whenever the completion comes.
    m_pending = what;
    LogInfo(QStringLiteral("command %1: sending").arg(what));
    m_client->ask(BusRequest::write(device->entry.station, Register::Command, command->value));
    // Not sent within the device's waiting time, it is not sent at all.
    if (m_client->queued())
        m_expiry.start(int(m_client->bus().waitingTimeFor(device->entry.station)));
}

void CommandHandler::onExpired()
{
    // The timer is not stopped when the request goes out, only when it ends. One already sent is
    // left to onCompletion().
    if (!m_client->queued())
        return;
    m_client->withdraw();
    LogWarning(QStringLiteral("command %1 not sent: the line did not become free in time").arg(m_pending));
}

void CommandHandler::onCompletion(const BusRequest &, const BusResult &result)
{
    m_expiry.stop();
    switch (result.outcome) {
    case BusOutcome::Answered:
        if (result.status == ReplyStatus::WriteAcknowledged)
            LogInfo(QStringLiteral("command %1: acknowledged by the device").arg(m_pending));
        else
            LogWarning(QStringLiteral("command %1: the device answered with another value").arg(m_pending));
        break;
    case BusOutcome::Refused:
        LogWarning(QStringLiteral("command %1: refused by the device (exception %2)").arg(m_pending).arg(result.exceptionCode));
        break;
    // The request may have reached the device and only the answer been lost, so the log must not
    // claim that nothing was carried out.
    case BusOutcome::Damaged:
    case BusOutcome::NoReply:
        LogWarning(QStringLiteral("command %1: sent, not confirmed: no valid answer").arg(m_pending));
        break;
    case BusOutcome::PortLost:
        LogWarning(QStringLiteral("command %1 not sent: the port is lost").arg(m_pending));
        break;
    case BusOutcome::NotSent:
        LogWarning(QStringLiteral("command %1 not sent").arg(m_pending));
        break;
    }
}
