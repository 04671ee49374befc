/*
 * Runs the plan: one bus feeds the poller, the information reader and the command handler, and
 * their results go to the log and, with a broker set, to MQTT. Each sample passes through
 * onSample(), where the roster says what changed and only that is logged or published, besides the
 * state itself. Information read from a device can change its id, and then its topics move. Port
 * and broker fail and come back independently, so polling goes on without a broker. start() builds
 * the parts in the order they depend on each other, and stop() takes them down so that none uses
 * one already gone.
 */
#include "monitor_service.h"

#include "command_handler.h"
#include "device_information_reader.h"
#include "device_roster.h"
#include "history_reader.h"
#include "history_recording.h"
#include "modbus_bus.h"
#include "monitor_log.h"
#include "monitor_memory.h"
#include "mqtt_client.h"
#include "mqtt_publisher.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>

namespace {

// Unlike the time of day, this does not jump when the system clock is set. It counts from the
// first call, so only differences between two values mean something.
qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

MonitorService::MonitorService(MonitorPlan plan, QByteArray password, QObject *parent)
    : QObject(parent)
    , m_plan(std::move(plan))
    , m_password(std::move(password))
{
    // Only sets the interval; openPort() starts the timer after a failed attempt.
    m_openRetry.setInterval(kOpenRetryMs);
    connect(&m_openRetry, &QTimer::timeout, this, &MonitorService::openPort);
}

MonitorService::~MonitorService()
{
    // Does nothing more when stop() has already run, as it does on a signal.
    stop();
}

QString MonitorService::portName() const
{
    return QStringLiteral("COM%1 (%2)").arg(m_plan.portNumber).arg(QDir::toNativeSeparators(m_plan.portPath));
}

QString MonitorService::deviceName(const MonitoredDevice &device) const
{
    return QStringLiteral("%1 (station %2)").arg(device.entry.name).arg(device.entry.station);
}

void MonitorService::start()
{
    const QString folder = m_plan.folder;
    m_memory = std::make_unique<MonitorMemory>(QDir(folder).absoluteFilePath(QString::fromLatin1(kMonitorMemoryFileName)));
    m_memory->load();
    // The roster's lookup holds this bare pointer, so the memory has to live as long as the roster
    // may ask it. stop() resets neither.
    MonitorMemory *memory = m_memory.get();
    m_roster = std::make_unique<DeviceRoster>(
        [memory](qint16 station, const QString &name) { return memory->idOf(station, name); });
    m_roster->setDevices(m_plan.devices);

    QStringList names;
    for (const RecordedDevice &d : std::as_const(m_plan.devices))
        names << QStringLiteral("%1 (station %2)").arg(d.name).arg(d.station);
    LogInfo(QStringLiteral("started in %1: port %2; %3 device(s): %4; a sample every %5 s; history %6; broker %7")
                .arg(QDir::toNativeSeparators(folder), portName())
                .arg(m_plan.devices.size())
                .arg(names.join(QStringLiteral(", ")))
                .arg(m_plan.history.intervalSeconds)
                .arg(m_plan.history.record ? QStringLiteral("into ") + QDir::toNativeSeparators(m_plan.historyPath())
                                           : QStringLiteral("off"),
                     m_plan.settings.broker ? m_plan.settings.broker->toUrl() : QStringLiteral("none")));
    for (const QString &note : std::as_const(m_plan.notes))
        LogWarning(note);

    // The port stays open for the whole run; a line that fails comes back
    // by itself, once a second.
    m_bus = ModbusBus::forPort(m_plan.portNumber);
    // Connected before the first open, so no change of the port goes unseen.
    connect(m_bus.get(), &ModbusBus::portLost, this, [this](const QString &reason) {
        m_portUp = false;
        LogWarning(QStringLiteral("port %1 lost: %2; trying again every second").arg(portName(), reason));
    });
    connect(m_bus.get(), &ModbusBus::portRestored, this, [this] {
        m_portUp = true;
        // logAnswering() measures its grace time from here.
        m_portUpAtMs = monotonicMs();
        LogInfo(QStringLiteral("port %1 back").arg(portName()));
    });
    // A failure does not end the start: the timer tries again while the rest is set up.
    openPort();

    // The one poller: every device read at the interval, its samples stored
    // and handed to the publisher alike.
    m_recording = std::make_unique<HistoryRecording>(m_bus, folder, m_plan.history);
    connect(m_recording.get(), &HistoryRecording::statusChanged, this, [](const QString &status) {
        if (status.isEmpty())
            LogInfo(QStringLiteral("history: recording again"));
        else
            LogWarning(QStringLiteral("history: %1").arg(status));
    });
    connect(m_recording.get(), &HistoryRecording::notice, this, [](const QString &text) { LogWarning(QStringLiteral("history: %1").arg(text)); });
    m_recording->setDevices(m_plan.devices);
    // Samples reach onSample() from here on, with or without a broker; m_publisher stays null
    // until setUpBroker() has run, and onSample() tests for it.
    m_recording->addListener([this](const HistorySample &sample) { onSample(sample); });

    m_information = std::make_unique<DeviceInformationReader>(m_bus);
    connect(m_information.get(), &DeviceInformationReader::read, this, &MonitorService::onInformation);
    connect(m_information.get(), &DeviceInformationReader::failed, this, &MonitorService::onInformationFailed);
    // Asked once for each device at the start; onSample() asks again when the roster calls for it.
    for (const RecordedDevice &d : std::as_const(m_plan.devices))
        m_information->request(d.station);

    if (m_plan.settings.broker)
        setUpBroker();
}

void MonitorService::openPort()
{
    // Called by start() and then by the timer, which a success stops.
    if (m_bus->open()) {
        m_openRetry.stop();
        m_portUp = true;
        m_portUpAtMs = monotonicMs();
        LogInfo(QStringLiteral("port %1 open").arg(portName()));
        return;
    }
    // The timer is running after the first failure, so later ones are silent and a port that stays
    // busy gives one line, not one every few seconds.
    if (!m_openRetry.isActive()) {
        // The window's message begins with the device family's words for a
        // busy port; its second line, when there is one, says what is wrong.
        const QString message = m_bus->notOpenedMessage();
        // From "Port busy\nAccess denied" this keeps "Access denied". Without a second line it
        // takes the bus's last error, and when that is empty too, the whole message.
        QString reason = message.contains(QLatin1Char('\n')) ? message.section(QLatin1Char('\n'), 1) : m_bus->lastError();
        if (reason.isEmpty())
            reason = message;
        LogError(QStringLiteral("port %1 cannot be opened: %2; trying again every %3 s")
                     .arg(portName(), reason)
                     .arg(kOpenRetryMs / 1000));
        m_openRetry.start();
    }
}

void MonitorService::setUpBroker()
{
    const MonitorSettings &s = m_plan.settings;
    const MonitorTopics topics(s.topicPrefix, s.discoveryPrefix);
    MqttConnectOptions options;
    options.broker = *s.broker;
    options.clientId = s.clientId;
    options.username = s.username;
    options.password = m_password;
    options.caFile = s.caFile;
    // The broker sends this by itself when the connection breaks without a proper goodbye, so
    // "offline" appears even if the process dies.
    options.willTopic = topics.serviceAvailability();
    options.willPayload = MonitorTopics::kOffline.toUtf8();
    m_mqtt = std::make_unique<MqttClient>(options);
    // Holds references to the client, the roster and the memory, so it is made after them and
    // stop() resets it before the client.
    m_publisher = std::make_unique<MqttPublisher>(*m_mqtt, *m_roster, *m_memory, topics,
                                                  DiscoveryOptions{m_plan.history.intervalSeconds, s.commands});
    m_commands = std::make_unique<CommandHandler>(m_bus, *m_roster, s.commands);

    connect(m_mqtt.get(), &MqttClient::connected, this, [this] {
        // The exchange reads the flag and clears it in one step: the first connection says
        // "connected", one after a loss says "back".
        LogInfo(QStringLiteral("broker %1 %2").arg(m_mqtt->options().broker.toUrl(),
                                                    std::exchange(m_brokerWasLost, false) ? QStringLiteral("back")
                                                                                          : QStringLiteral("connected")));
        // Done at every connect, so what changed while the broker was away reaches it now.
        m_publisher->publishAll();
    });
    connect(m_mqtt.get(), &MqttClient::connectionLost, this, [this](const QString &reason, int retryInMs) {
        m_brokerWasLost = true;
        LogWarning(QStringLiteral("broker lost: %1; polling and recording go on, next attempt in %2 s")
                       .arg(reason)
                       .arg(retryInMs / 1000));
    });
    // Leaves m_brokerWasLost alone: when the first attempts fail and a later one succeeds, the log
    // says "connected" and not "back".
    connect(m_mqtt.get(), &MqttClient::attemptFailed, this, [this](const QString &reason, int retryInMs) {
        LogWarning(QStringLiteral("broker not connected: %1; polling and recording go on, next attempt in %2 s")
                       .arg(reason)
                       .arg(retryInMs / 1000));
    });
    connect(m_mqtt.get(), &MqttClient::messageReceived, this,
            [this](const QString &topic, const QByteArray &payload, bool retained) {
                // Empty for a topic that is no device's command topic.
                const QString device = m_publisher->topics().deviceOfCommand(topic);
                // An empty payload is a retained command being removed.
                if (device.isEmpty() || payload.isEmpty())
                    return;
                m_commands->take(device, payload, retained);
                // A command kept by the broker would come back at every
                // start: it is removed once it has been refused.
                if (retained)
                    m_mqtt->publish(topic, QByteArray(), true, 1);
            });
    // Started last, once every handler above is connected.
    m_mqtt->start();
}

void MonitorService::onSample(const HistorySample &sample)
{
    // The roster takes the sample first; its outcome steers everything below. An unknown station
    // ends here, which is what makes the unchecked find() that follows possible.
    const SampleOutcome outcome = m_roster->takeSample(sample, monotonicMs());
    if (!outcome.known)
        return;
    MonitoredDevice &device = *m_roster->find(sample.station);
    // Waits for the first sample with registers and comes before publishState(), so the first
    // state sent already counts what was recorded earlier today.
    if (sample.registers && !device.energySeeded)
        seedEnergy(device);
    // Stands before the publisher test, so the log tells of silent devices without a broker too.
    logAnswering(device);
    if (outcome.readInformation)
        m_information->request(device.entry.station);
    if (!m_publisher)
        return;
    if (outcome.answeringChanged)
        m_publisher->publishAvailability(device);
    // A gap has no registers and so no state; what the broker last got stays until it expires.
    if (sample.registers)
        m_publisher->publishState(device);
    if (outcome.faultChanged)
        m_publisher->publishFault(device);
}

void MonitorService::logAnswering(MonitoredDevice &device)
{
    // While the port is away every device is silent: the port's own line
    // says so once, and each device is told of once the port is back.
    if (!m_portUp || !device.answering)
        return;
    // Both answering and toldAnswering can be unset: nothing known yet, and nothing told yet.
    const bool answers = *device.answering;
    // The interval the port came back in still holds the requests that met
    // the lost port.
    if (!answers && monotonicMs() - m_portUpAtMs < 2 * qint64(m_plan.history.intervalSeconds) * 1000)
        return;
    // An unset value equals neither true nor false, so the first result is told in either case.
    // "again" is added only when something was told before, which at that point can only have been
    // silence.
    const std::optional<bool> told = std::exchange(device.toldAnswering, answers);
    if (told == answers)
        return;
    if (answers)
        LogInfo(QStringLiteral("%1 answers%2").arg(deviceName(device), told ? QStringLiteral(" again") : QString()));
    else
        LogWarning(QStringLiteral("%1 does not answer").arg(deviceName(device)));
}

void MonitorService::seedEnergy(MonitoredDevice &device)
{
    // Set before anything can fail, so the history is looked into once per device and run, even
    // when it is off or cannot be opened.
    device.energySeeded = true;
    if (!m_plan.history.record)
        return;
    // What earlier runs recorded of today counts too.
    const HistoryReader reader(m_plan.historyPath());
    if (!reader.isOpen())
        return;
    // The day of the local time zone, and the same date as start and end below, so the first entry
    // is today's.
    const QDate today = QDate::currentDate();
    for (const HistoryDevice &stored : reader.devices()) {
        // Station and name must both match: another name at the same station is another device in
        // the history, and its energy does not count here.
        if (stored.station != device.entry.station || stored.name != device.entry.name)
            continue;
        const QList<DeviceDayEnergy> days = reader.dailyEnergy(stored.id, today, today, QTimeZone::systemTimeZone());
        if (!days.isEmpty())
            device.energy.seed(days.constFirst());
    }
}

void MonitorService::onInformation(qint16 station, const DeviceInformation &information)
{
    // Holds the former id when the information changed it, and is empty otherwise.
    const std::optional<QString> before = m_roster->takeInformation(station, information);
    MonitoredDevice *device = m_roster->find(station);
    if (!device)
        return;
    // Kept under station and name, so the next start finds the id through the roster's lookup even
    // if the device is silent then.
    m_memory->rememberId(station, device->entry.name, device->id);
    LogInfo(QStringLiteral("%1: serial number %2, software %3, hardware %4; published as %5")
                .arg(deviceName(*device), information.fields.serialNumber, information.fields.softwareVersion,
                     information.fields.hardwareVersion, device->id));
    if (!m_publisher)
        return;
    // The old id's topics go before the new ones are published, so the device does not stand in
    // Home Assistant twice.
    if (before)
        m_publisher->removeDevice(*before);
    m_publisher->publishDevice(*device);
}

void MonitorService::onInformationFailed(qint16 station)
{
    // True when this failure settled which id the device goes by for now. Otherwise there is
    // nothing new to log or publish; onInformation() can still replace the id later.
    const bool idDecided = m_roster->informationFailed(station, monotonicMs());
    MonitoredDevice *device = m_roster->find(station);
    if (!device || !idDecided)
        return;
    LogWarning(QStringLiteral("%1: its information cannot be read; published as %2 until its serial number is known")
                   .arg(deviceName(*device), device->id));
    if (m_publisher)
        m_publisher->publishDevice(*device);
}

void MonitorService::stop()
{
    // Lets the second caller out at once: the signal handler calls stop() and the destructor calls
    // it again.
    if (std::exchange(m_stopped, true))
        return;
    m_openRetry.stop();
    // The reader and the command handler both use the bus, so they go well before it is closed.
    m_information.reset();
    m_commands.reset();
    // The store's worker writes what is queued before it ends.
    if (m_recording)
        m_recording->flush();
    // With the poller gone no new sample can publish a device as online after publishOffline()
    // below.
    m_recording.reset();
    if (m_publisher)
        m_publisher->publishOffline();
    // Comes after the offline messages, which need the connection. After an orderly disconnect the
    // broker does not send the last will, so they cannot be left to it.
    if (m_mqtt)
        m_mqtt->stop();
    // The publisher refers to the client and has to go first.
    m_publisher.reset();
    m_mqtt.reset();
    // Null when start() never ran, as are the other parts tested above.
    if (m_bus)
        m_bus->close();
    m_bus.reset();
    LogInfo(QStringLiteral("stopped"));
}
