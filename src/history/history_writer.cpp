#include "history_writer.h"

#include "history_schema.h"
#include "history_space.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QVariant>

#include <array>
#include <atomic>
#include <map>

using namespace HistorySchema;

namespace {

// A batch at most once a second: one transaction, one sync.
constexpr int kWriteEveryMs = 1000;
// A paused store tries a write again after this long.
constexpr qint64 kRetryAfterMs = 60'000;
constexpr qint64 kMaintenanceEveryMs = 3'600'000;
// The log is cut back to this at a checkpoint, whatever size one large
// transaction (a conversion, a long retention step) made it.
constexpr qint64 kLogLimitBytes = 8 * 1024 * 1024;
// Samples waiting for the worker beyond this are dropped: a worker that
// cannot keep up (a long check of a large file at open, a slow disk) must
// not take the program's memory with it. A day of one device at 2 s.
constexpr std::size_t kQueueLimit = 43'200;

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QVariant nullInteger()
{
    return QVariant(QMetaType::fromType<qint64>());
}

} // namespace

bool HistoryQueue::push(const HistorySample &sample)
{
    if (!accepting.load(std::memory_order_relaxed))
        return false;
    const std::lock_guard lock(m_mutex);
    if (m_samples.size() >= kQueueLimit)
        return false;
    m_samples.push_back(sample);
    return true;
}

std::vector<HistorySample> HistoryQueue::take()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_samples, {});
}

void HistoryQueue::report(HistoryReport report)
{
    const std::lock_guard lock(m_mutex);
    m_reports.push_back(std::move(report));
}

std::vector<HistoryReport> HistoryQueue::takeReports()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_reports, {});
}

HistoryWriter::HistoryWriter(QString filePath, HistorySettings settings, std::shared_ptr<HistoryQueue> queue)
    : m_filePath(std::move(filePath))
    , m_settings(std::move(settings))
    , m_queue(std::move(queue))
    , m_timer(this)
    , m_retention(m_settings.rawDays, m_settings.aggregateYears)
{
    static std::atomic<int> serial{0};
    m_connectionName = QStringLiteral("qmv_history_writer_%1").arg(++serial);
    m_timer.setInterval(kWriteEveryMs);
    connect(&m_timer, &QTimer::timeout, this, &HistoryWriter::tick);
}

HistoryWriter::~HistoryWriter()
{
    closeStore();
}

void HistoryWriter::open()
{
    if (!openStore())
        return;
    m_timer.start();
    startMaintenance();
    continueMaintenance();
}

void HistoryWriter::close()
{
    writeQueued();
    m_timer.stop();
    closeStore();
}

void HistoryWriter::tick()
{
    writeQueued();
    if (m_state == State::Recording && maintenanceDue())
        startMaintenance();
    if (maintaining() && !m_maintenanceScheduled) {
        m_maintenanceScheduled = true;
        QTimer::singleShot(0, this, &HistoryWriter::continueMaintenance);
    }
}

void HistoryWriter::writeQueued()
{
    std::vector<HistorySample> batch = m_queue->take();
    if (batch.empty() || m_state == State::Off)
        return;
    if (m_state == State::Paused) {
        // The clock may have been set back: then the retry is due too.
        const qint64 t = now();
        if (t < m_nextRetryMs && t >= m_nextRetryMs - kRetryAfterMs)
            return;
        // A store closed on an error is opened again, and moved aside now
        // if it is damaged.
        if (!m_storeOpen && !openStore())
            return;
    }
    QSqlError error;
    if (!writeSamples(batch, &error)) {
        writeFailed(error);
        return;
    }
    if (m_state == State::Paused) {
        m_state = State::Recording;
        report(HistoryReport::Kind::Status, QString());
    }
}

void HistoryWriter::writeFailed(const QSqlError &error)
{
    m_nextRetryMs = now() + kRetryAfterMs;
    if (sqliteCode(error) == kSqliteFull) {
        pause(QCoreApplication::translate("HistoryWriter", "History paused: disk full, samples dropped"));
        return;
    }
    qWarning("History: writing %s failed: %s", qPrintable(nativePath(m_filePath)), qPrintable(error.text()));
    // Closed, so that the retry opens it afresh and checks it again.
    closeStore();
    pause(QCoreApplication::translate("HistoryWriter", "History paused: write failed, samples dropped"));
}

void HistoryWriter::pause(const QString &status)
{
    m_state = State::Paused;
    report(HistoryReport::Kind::Status, status);
}

bool HistoryWriter::writeSamples(const std::vector<HistorySample> &samples, QSqlError *error)
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!exec(db, QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    const auto &recorded = RecordedQuantities();
    QSqlQuery &insert = *m_insertSample;
    // Each device's earliest and latest sample of the batch: the kept days
    // they reach into are forgotten (a sample stored late), to be worked
    // out again.
    std::map<qint64, std::pair<qint64, qint64>> reach;
    bool ok = true;
    for (const HistorySample &sample : samples) {
        const std::optional<qint64> device = deviceId(sample, error);
        if (!device) {
            ok = false;
            break;
        }
        auto &[earliest, latest] = reach.try_emplace(*device, sample.utcMs, sample.utcMs).first->second;
        earliest = std::min(earliest, sample.utcMs);
        latest = std::max(latest, sample.utcMs);
        int column = 0;
        insert.bindValue(column++, *device);
        insert.bindValue(column++, sample.utcMs);
        insert.bindValue(column++, sample.intervalMs);
        for (const LiveQuantity *q : recorded)
            insert.bindValue(column++, sample.registers ? QVariant(sample.registers->raw(*q)) : nullInteger());
        if (!insert.exec()) {
            *error = insert.lastError();
            ok = false;
            break;
        }
    }
    for (auto span = reach.cbegin(); ok && span != reach.cend(); ++span)
        ok = m_days->forget(span->first, span->second.first, span->second.second, error);
    if (ok && exec(db, QStringLiteral("COMMIT"), error))
        return true;
    exec(db, QStringLiteral("ROLLBACK"));
    // Devices added in the transaction went with it.
    m_deviceIds.clear();
    return false;
}

std::optional<qint64> HistoryWriter::deviceId(const HistorySample &sample, QSqlError *error)
{
    const QPair<qint16, QString> key{sample.station, sample.deviceName};
    if (const auto found = m_deviceIds.constFind(key); found != m_deviceIds.constEnd())
        return *found;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT id FROM devices WHERE station = ? AND name = ?"));
    q.addBindValue(sample.station);
    q.addBindValue(sample.deviceName);
    if (!q.exec()) {
        *error = q.lastError();
        return std::nullopt;
    }
    qint64 id = 0;
    if (q.next()) {
        id = q.value(0).toLongLong();
    } else {
        q.prepare(QStringLiteral("INSERT INTO devices (station, name) VALUES (?, ?)"));
        q.addBindValue(sample.station);
        q.addBindValue(sample.deviceName);
        if (!q.exec()) {
            *error = q.lastError();
            return std::nullopt;
        }
        id = q.lastInsertId().toLongLong();
    }
    m_deviceIds.insert(key, id);
    return id;
}

bool HistoryWriter::openStore()
{
    // The second round is for the new store after a damaged one was moved
    // aside; a new file that fails too is beyond what can be mended here.
    for (int round = 0; round < 2; ++round) {
        QString reason;
        FileState state = FileState::Empty;
        copyLogs();
        const Opening opening = tryOpen(&state, &reason);
        if (opening != Opening::NotOurs)
            removeLogCopies();
        switch (opening) {
        case Opening::Ready:
            return true;
        case Opening::Full:
            // Open, but with no room for a write: try again later.
            m_nextRetryMs = now() + kRetryAfterMs;
            pause(QCoreApplication::translate("HistoryWriter", "History paused: disk full, samples dropped"));
            return true;
        case Opening::Newer:
            turnOff(QCoreApplication::translate("HistoryWriter", "The history file %1 was written by a newer version of this program and is "
                                   "left as it is. History recording is off.")
                        .arg(nativePath(m_filePath)),
                    QCoreApplication::translate("HistoryWriter", "History off: file of a newer version"));
            return false;
        case Opening::Failed:
            turnOff(cannotWrite(reason));
            return false;
        case Opening::NotOurs:
            break;
        }

        // Damaged or not ours: kept aside, and a new store in its place.
        closeStore();
        const QString keptAs = moveAside();
        if (keptAs.isEmpty()) {
            turnOff(cannotWrite(QCoreApplication::translate("HistoryWriter", "the file is damaged and cannot be moved aside")));
            return false;
        }
        const QString why = state == FileState::Foreign ? QCoreApplication::translate("HistoryWriter", "was not a history file of this program")
                                                        : QCoreApplication::translate("HistoryWriter", "was damaged");
        report(HistoryReport::Kind::Notice,
               QCoreApplication::translate("HistoryWriter", "The history file %1 %2. It is kept as %3, and a new history is started.")
                   .arg(nativePath(m_filePath), why, nativePath(keptAs)));
    }
    turnOff(cannotWrite(QCoreApplication::translate("HistoryWriter", "a new history file cannot be started")));
    return false;
}

HistoryWriter::Opening HistoryWriter::tryOpen(FileState *state, QString *reason)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(m_filePath);
    // A reader's checkpoint or a second writer (another copy on the same
    // folder) holds the file briefly: worth waiting for on this thread.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    m_storeOpen = true;
    if (!db.open()) {
        *reason = db.lastError().text();
        return Opening::Failed;
    }
    const Inspection found = inspect(db, true);
    *state = found.state;
    *reason = found.detail;
    switch (found.state) {
    case FileState::Empty:
    case FileState::Ours:
        break;
    case FileState::Newer:
        return Opening::Newer;
    case FileState::Foreign:
    case FileState::Damaged:
        return Opening::NotOurs;
    case FileState::Unreadable:
        return Opening::Failed;
    }
    QSqlError error;
    if (prepareStore(found.version, &error))
        return Opening::Ready;
    *reason = error.text();
    if (sqliteCode(error) == kSqliteFull)
        return Opening::Full;
    if (isDamage(error)) {
        *state = FileState::Damaged;
        return Opening::NotOurs;
    }
    return Opening::Failed;
}

bool HistoryWriter::prepareStore(int version, QSqlError *error)
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    // Before anything is written to a new file, its WAL header included:
    // it gives space back from the start (history_space.h).
    if (!HistorySpace::askOnNewFile(db, error))
        return false;
    // Readers never wait for the writer, nor it for them; in WAL a commit
    // need not reach the disk at once to keep the file whole.
    const QVariant mode = pragmaValue(db, QStringLiteral("journal_mode = WAL"), error);
    if (!mode.isValid())
        return false;
    if (mode.toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        *error = QSqlError(QStringLiteral("the file cannot be switched to WAL"), QString(), QSqlError::UnknownError);
        return false;
    }
    if (!exec(db, QStringLiteral("PRAGMA synchronous = NORMAL"), error)
        || !pragmaValue(db, QStringLiteral("journal_size_limit = %1").arg(kLogLimitBytes), error).isValid())
        return false;
    if (m_settings.maxBytes > 0) {
        const QVariant pageSize = pragmaValue(db, QStringLiteral("page_size"), error);
        if (!pageSize.isValid())
            return false;
        const qint64 pages = qMax<qint64>(1, m_settings.maxBytes / qMax<qint64>(1, pageSize.toLongLong()));
        if (!pragmaValue(db, QStringLiteral("max_page_count = %1").arg(pages), error).isValid())
            return false;
    }
    if (!migrate(db, version, error))
        return false;
    // A write now, so that a file or folder that cannot be written is found
    // at open rather than by the first batch.
    if (!exec(db, QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    if (!exec(db, QStringLiteral("PRAGMA user_version = %1").arg(currentVersion()), error)
        || !exec(db, QStringLiteral("COMMIT"), error)) {
        exec(db, QStringLiteral("ROLLBACK"));
        return false;
    }
    convertOnce(db);

    QStringList columns{QStringLiteral("device"), QStringLiteral("utc_ms"), QStringLiteral("interval_ms")};
    for (const LiveQuantity *q : RecordedQuantities())
        columns << sampleColumn(*q);
    QStringList marks;
    marks.fill(QStringLiteral("?"), columns.size());
    m_insertSample.emplace(db);
    if (!m_insertSample->prepare(QStringLiteral("INSERT OR REPLACE INTO samples (%1) VALUES (%2)")
                                     .arg(columns.join(QLatin1String(", ")), marks.join(QLatin1String(", "))))) {
        *error = m_insertSample->lastError();
        return false;
    }
    m_days.emplace(db);
    return true;
}

void HistoryWriter::closeStore()
{
    if (!m_storeOpen)
        return;
    m_insertSample.reset();
    m_days.reset();
    m_deviceIds.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_storeOpen = false;
}

namespace {

// The logs SQLite keeps beside its file.
const std::array<QLatin1String, 2> kLogSuffixes{QLatin1String("-wal"), QLatin1String("-shm")};
// SQLite takes a log it finds beside a file as that file's at open, and
// may delete it at close: until the file is known to be a store of ours,
// a copy is kept under this suffix.
const QLatin1String kLogCopySuffix(".before-open");

} // namespace

void HistoryWriter::copyLogs()
{
    for (const QLatin1String &suffix : kLogSuffixes) {
        const QString log = m_filePath + suffix;
        const QString copy = log + kLogCopySuffix;
        QFile::remove(copy);
        if (QFileInfo::exists(log) && !QFile::copy(log, copy))
            qWarning("History: %s cannot be copied before it is opened", qPrintable(nativePath(log)));
    }
}

void HistoryWriter::removeLogCopies()
{
    for (const QLatin1String &suffix : kLogSuffixes)
        QFile::remove(m_filePath + suffix + kLogCopySuffix);
}

QString HistoryWriter::moveAside()
{
    for (int n = 1; n < 10'000; ++n) {
        const QString kept = m_filePath + QStringLiteral(".damaged-%1").arg(n);
        if (QFileInfo::exists(kept) || QFileInfo::exists(kept + kLogSuffixes[0])
            || QFileInfo::exists(kept + kLogSuffixes[1]))
            continue;
        if (!QFile::rename(m_filePath, kept))
            return {};
        // The logs go with their file, as they were before it was opened;
        // one left here would be replayed into the new store.
        bool logsGone = true;
        for (const QLatin1String &suffix : kLogSuffixes) {
            const QString log = m_filePath + suffix;
            const QString copy = log + kLogCopySuffix;
            if (QFileInfo::exists(copy)) {
                QFile::remove(log);
                QFile::rename(copy, kept + suffix);
            } else if (QFileInfo::exists(log)) {
                QFile::rename(log, kept + suffix);
            }
            QFile::remove(copy);
            if (QFileInfo::exists(log) && !QFile::remove(log))
                logsGone = false;
        }
        return logsGone ? kept : QString();
    }
    return {};
}

QString HistoryWriter::cannotWrite(const QString &reason) const
{
    return QCoreApplication::translate("HistoryWriter", "The history cannot be written to %1 (%2). History recording is off until the program "
                          "starts again.")
        .arg(nativePath(m_filePath), reason);
}

void HistoryWriter::turnOff(const QString &notice, const QString &status)
{
    closeStore();
    m_state = State::Off;
    m_queue->accepting = false;
    m_queue->take();
    report(HistoryReport::Kind::Notice, notice);
    report(HistoryReport::Kind::Status,
           status.isEmpty() ? QCoreApplication::translate("HistoryWriter", "History off: cannot write its file") : status);
}

void HistoryWriter::report(HistoryReport::Kind kind, const QString &text)
{
    m_queue->report({kind, text});
    emit reportsWaiting();
}

bool HistoryWriter::maintenanceDue() const
{
    const qint64 t = now();
    return t >= m_maintenanceStartedMs + kMaintenanceEveryMs || t < m_maintenanceStartedMs;
}

void HistoryWriter::startMaintenance()
{
    m_maintenanceStartedMs = now();
    m_retention.start(m_maintenanceStartedMs);
    m_dayEnergy.start(m_maintenanceStartedMs, m_settings.zone.isValid() ? m_settings.zone : QTimeZone::systemTimeZone(),
                      m_retention.rawCutoffMs());
}

bool HistoryWriter::maintenanceStep(QSqlDatabase &db, QSqlError *error)
{
    if (m_dayEnergy.active()) {
        if (m_dayEnergy.step(db, error))
            return true;
        qWarning("History: daily energy in %s failed: %s", qPrintable(nativePath(m_filePath)), qPrintable(error->text()));
        // Retention goes on: a pass that cannot work out the days must not
        // stop the file from being kept within its size.
        return true;
    }
    if (m_retention.step(db, error)) {
        giveSpaceBack(db);
        return true;
    }
    // The next pass starts over; a full disk or a damaged file is the
    // writes' to tell.
    qWarning("History: retention in %s failed: %s", qPrintable(nativePath(m_filePath)), qPrintable(error->text()));
    return false;
}

void HistoryWriter::convertOnce(QSqlDatabase &db)
{
    if (m_conversionTried)
        return;
    QSqlError error;
    // An error reading the layout is the writes' to tell.
    if (HistorySpace::keepsFreePagesApart(db, &error).value_or(true))
        return;
    // Once a run, whatever comes of it: a rewrite that failed for want of
    // room would fail again at every reopening.
    m_conversionTried = true;
    if (!HistorySpace::convert(db, &error))
        qWarning("History: %s cannot be rewritten to give space back (%s); it stays as it is and is tried again at "
                 "the next start",
                 qPrintable(nativePath(m_filePath)), qPrintable(error.text()));
}

void HistoryWriter::giveSpaceBack(QSqlDatabase &db)
{
    if (HistorySpace::freePages(db) == 0)
        return;
    QSqlError error;
    // The step itself is written: a file that cannot give its pages back
    // now (a full disk) reuses them for the rows to come.
    if (!HistorySpace::giveBack(db, &error))
        qWarning("History: %s cannot give free space back: %s", qPrintable(nativePath(m_filePath)),
                 qPrintable(error.text()));
}

void HistoryWriter::continueMaintenance()
{
    m_maintenanceScheduled = false;
    if (!m_storeOpen || m_state == State::Off || !maintaining())
        return;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlError error;
    if (!maintenanceStep(db, &error))
        return;
    if (maintaining()) {
        m_maintenanceScheduled = true;
        QTimer::singleShot(0, this, &HistoryWriter::continueMaintenance);
    }
}

void HistoryWriter::maintainAll()
{
    if (!m_storeOpen || m_state == State::Off)
        return;
    startMaintenance();
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlError error;
    while (maintaining()) {
        if (!maintenanceStep(db, &error))
            return;
    }
}
