// The store's worker: it alone holds the writing connection, on its own
// thread, and writes what the store queued. Internal to the store.
#pragma once

#include "history_day_energy.h"
#include "history_retention.h"
#include "history_schema.h"
#include "history_store.h"

#include <QHash>
#include <QObject>
#include <QSqlQuery>
#include <QTimer>

#include <mutex>
#include <optional>
#include <vector>

// What the worker tells the store, which tells it on the GUI thread.
struct HistoryReport
{
    enum class Kind { Notice, Status } kind;
    QString text;
};

// Between the GUI thread that appends and the worker that writes.
class HistoryQueue
{
public:
    // False once the store is off for this run: appends are dropped.
    std::atomic<bool> accepting{true};

    // False when the sample was dropped.
    bool push(const HistorySample &sample);
    std::vector<HistorySample> take();

    void report(HistoryReport report);
    std::vector<HistoryReport> takeReports();

private:
    std::mutex m_mutex;
    std::vector<HistorySample> m_samples;
    std::vector<HistoryReport> m_reports;
};

class HistoryWriter : public QObject
{
    Q_OBJECT
public:
    HistoryWriter(QString filePath, HistorySettings settings, std::shared_ptr<HistoryQueue> queue);
    ~HistoryWriter() override;

    // These run on the worker thread.
    void open();
    void writeQueued();
    void maintainAll();
    void close();

signals:
    void reportsWaiting();

private:
    enum class State { Recording, Paused, Off };

    qint64 now() const { return m_settings.nowUtcMs(); }
    void tick();
    // Opens the store, moving a damaged one aside; false when recording is
    // off now.
    bool openStore();
    enum class Opening { Ready, Full, Newer, NotOurs, Failed };
    Opening tryOpen(HistorySchema::FileState *state, QString *reason);
    bool prepareStore(int version, QSqlError *error);
    // A file of the layout before the store gave space back is rewritten
    // in the new one, tried once a run (history_space.h).
    void convertOnce(QSqlDatabase &db);
    // The pages retention freed, back to the file system.
    void giveSpaceBack(QSqlDatabase &db);
    void closeStore();
    void copyLogs();
    void removeLogCopies();
    QString moveAside();
    QString cannotWrite(const QString &reason) const;
    // An empty status says the file cannot be written.
    void turnOff(const QString &notice, const QString &status = QString());
    void pause(const QString &status);
    void report(HistoryReport::Kind kind, const QString &text);

    bool writeSamples(const std::vector<HistorySample> &samples, QSqlError *error);
    std::optional<qint64> deviceId(const HistorySample &sample, QSqlError *error);
    void writeFailed(const QSqlError &error);

    bool maintenanceDue() const;
    bool maintaining() const { return m_dayEnergy.active() || m_retention.active(); }
    void startMaintenance();
    void continueMaintenance();
    // One step of the pass: the days' energy first, while raw samples are
    // still there to work it out from, then retention.
    bool maintenanceStep(QSqlDatabase &db, QSqlError *error);

    QString m_filePath;
    HistorySettings m_settings;
    std::shared_ptr<HistoryQueue> m_queue;
    QString m_connectionName;
    bool m_storeOpen = false;
    bool m_conversionTried = false;
    State m_state = State::Recording;
    qint64 m_nextRetryMs = 0;
    QTimer m_timer;

    std::optional<QSqlQuery> m_insertSample;
    std::optional<DayEnergyTable> m_days;
    QHash<QPair<qint16, QString>, qint64> m_deviceIds;

    DayEnergyPass m_dayEnergy;
    HistoryRetention m_retention;
    qint64 m_maintenanceStartedMs = 0;
    bool m_maintenanceScheduled = false;
};
