/*
 * Connects the recorder, which samples the devices on the bus, with the store that keeps the
 * samples and with listeners that want them live. The options decide whether a store exists;
 * without one, the recorder starts when the first listener is added. Samples come back through
 * deliver, and status joins the store's text with the recorder's count of devices behind.
 */
#include "history_recording.h"

#include <QCoreApplication>

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

// A missing, non-numeric or out-of-range value gives the fallback, not the nearest limit: an
// interval of 1 s, below the lowest 2 s, leaves the default in place.
int boundedValue(const QSettings &file, const QString &key, int fallback, int lowest, int highest)
{
    bool ok = false;
    const int value = file.value(key).toInt(&ok);
    return ok && value >= lowest && value <= highest ? value : fallback;
}

} // namespace

HistoryOptions HistoryOptions::load(const QString &iniPath)
{
    HistoryOptions options;
    if (!QFileInfo(iniPath).isFile())
        return options;
    const QSettings file(iniPath, QSettings::IniFormat);
    const QVariant record = file.value(QStringLiteral("History/Record"));
    // Only "false" in any case, or "0", turns recording off; other text, even "no", turns it on.
    // Without the key the default stands.
    if (record.isValid())
        options.record = record.toString().trimmed().compare(QLatin1String("false"), Qt::CaseInsensitive) != 0
                         && record.toString().trimmed() != QLatin1String("0");
    options.intervalSeconds = boundedValue(file, QStringLiteral("History/IntervalSeconds"), options.intervalSeconds,
                                           HistoryRecorder::kShortestIntervalMs / 1000,
                                           HistoryRecorder::kLongestIntervalMs / 1000);
    options.rawDays = boundedValue(file, QStringLiteral("History/RawDays"), options.rawDays, 1, 3660);
    options.aggregateYears = boundedValue(file, QStringLiteral("History/Years"), options.aggregateYears, 1, 100);
    return options;
}

HistoryRecording::HistoryRecording(std::shared_ptr<ModbusBus> bus, const QString &folder,
                                   const HistoryOptions &options, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_options(options)
    , m_storePath(QDir(folder).absoluteFilePath(QString::fromLatin1(kHistoryFileName)))
{
    // Leaves both store and recorder unset, which the other methods check for.
    if (!options.record)
        return;
    HistorySettings settings;
    settings.rawDays = options.rawDays;
    settings.aggregateYears = options.aggregateYears;
    m_store = std::make_unique<HistoryStore>(m_storePath, settings);
    connect(m_store.get(), &HistoryStore::statusChanged, this, &HistoryRecording::statusChanged);
    connect(m_store.get(), &HistoryStore::notice, this, &HistoryRecording::notice);
    startRecorder();
}

HistoryRecording::~HistoryRecording()
{
    // The recorder goes first: nothing is handed to a store that is gone.
    m_recorder.reset();
    m_store.reset();
}

void HistoryRecording::startRecorder()
{
    m_recorder = std::make_unique<HistoryRecorder>(m_bus, [this](const HistorySample &sample) { deliver(sample); });
    m_recorder->setIntervalMs(m_options.intervalSeconds * 1000);
    // Hands over the list kept by setDevices, which may have been called before there was a
    // recorder.
    m_recorder->setDevices(m_devices);
    // The recorder updates its count before it signals, so status() already reads the new number.
    connect(m_recorder.get(), &HistoryRecorder::devicesBehindChanged, this,
            [this] { emit statusChanged(status()); });
    m_recorder->start();
}

// Runs inside the recorder's endInterval, before the next reads are asked, so a slow listener
// delays them. A listener must not call addListener from here, as that changes the list being
// walked.
void HistoryRecording::deliver(const HistorySample &sample)
{
    if (m_store)
        m_store->append(sample);
    for (const HistoryRecorder::Sink &listener : m_listeners)
        listener(sample);
}

void HistoryRecording::setDevices(const QList<RecordedDevice> &devices)
{
    // Kept even without a recorder, for one started later.
    m_devices = devices;
    if (m_recorder)
        m_recorder->setDevices(devices);
}

void HistoryRecording::addListener(HistoryRecorder::Sink listener)
{
    m_listeners.push_back(std::move(listener));
    // Without a store nothing was asked so far: a window with the history
    // off puts nothing more on the line until somebody listens.
    if (!m_recorder)
        startRecorder();
}

// False while a recorder runs for listeners alone, since nothing is then stored.
bool HistoryRecording::recording() const
{
    return m_store && m_store->recording();
}

QString HistoryRecording::status() const
{
    const QString stored = m_store ? m_store->status() : QString();
    const int behind = m_recorder ? m_recorder->devicesBehind() : 0;
    if (behind == 0)
        return stored;
    // The line is too busy for the window's poll and every device: the
    // operator learns it here rather than from holes in the history.
    const QString lagging = behind == 1
        ? QCoreApplication::translate("HistoryRecording", "History behind: 1 device")
        : QCoreApplication::translate("HistoryRecording", "History behind: %1 devices").arg(behind);
    // With 3 devices behind and no store text, the result is just "History behind: 3 devices".
    return stored.isEmpty() ? lagging : stored + QStringLiteral("    ") + lagging;
}

void HistoryRecording::flush()
{
    if (m_store)
        m_store->flush();
}
