// The history store: one SQLite file (QMV_HISTORY.sqlite in the working
// folder) that keeps every device's samples.
//
// Used from the GUI thread. append() only queues the sample; a worker
// thread, which alone holds the writing connection, writes what has come
// in one transaction at most once a second, so the poll never waits for
// the disk. The same worker keeps the file within its retention: raw
// samples for rawDays, then minute averages with their minimum and
// maximum for aggregateYears; and it works out each device's energy of
// every finished local day once, for readers to find ready. It does so at
// open and then about hourly by the settings' clock, a bounded chunk at a
// time between writes, and gives the room each chunk freed back to the
// file system; a file of the layout before that is rewritten once, at its
// first open (history_space.h).
//
// Faults never stop the program:
// - a file that is not a store of ours, or damaged, is moved aside as
//   QMV_HISTORY.sqlite.damaged-N (with its -wal and -shm) and a new store
//   is started; notice() says so once;
// - a folder where the store cannot be written: recording is off, told
//   once, and append() drops samples at once;
// - a full disk: recording pauses (status() says so), the samples of the
//   pause are dropped, and a write is tried again about once a minute;
//   another failed write pauses the same way, and the retry opens the file
//   afresh (and moves it aside if it turned out damaged);
// - a worker that cannot keep up (a long check of a large file at open):
//   beyond some hours of samples, append() drops them.
//
//   HistoryStore store(QDir::current().filePath(kHistoryFileName), {});
//   connect(&store, &HistoryStore::statusChanged, statusLine, &QLabel::setText);
//   store.append(sample);   // from the recorder, every interval
#pragma once

#include "history_sample.h"

#include <QObject>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <memory>

inline constexpr char kHistoryFileName[] = "QMV_HISTORY.sqlite";

struct HistorySettings
{
    int rawDays = 31;
    int aggregateYears = 5;
    // Milliseconds since 1970 UTC: the clock retention and retries go by.
    // Empty for the system clock; tests and benchmarks step their own.
    std::function<qint64()> nowUtcMs;
    // The most the file may grow to, 0 for no limit beyond the disk's. A
    // store that reaches it acts as on a full disk.
    qint64 maxBytes = 0;
    // The zone whose local days the store keeps each device's daily energy
    // for. Invalid for the system's zone as it is at each maintenance; a
    // reader asking for the days of another zone works them out itself.
    QTimeZone zone;
};

class HistoryQueue;
class HistoryWriter;
class QThread;

class HistoryStore : public QObject
{
    Q_OBJECT
public:
    HistoryStore(QString filePath, HistorySettings settings, QObject *parent = nullptr);
    // Writes what is still queued.
    ~HistoryStore() override;

    QString filePath() const { return m_filePath; }

    // Queues the sample for the next write; never waits for the disk.
    void append(const HistorySample &sample);
    // Waits until everything appended so far is written (or dropped, while
    // recording is off or paused), and tells what happened meanwhile.
    void flush();
    // Waits for a whole maintenance pass (daily energy, then retention) by
    // the settings' clock, as the worker otherwise makes in chunks.
    void maintainNow();

    // False once recording is off for this run (the store cannot be used).
    bool recording() const;
    // A short text for the status line while recording is off or paused;
    // empty while it records.
    QString status() const { return m_status; }

signals:
    // Something the operator should know once: a damaged store moved
    // aside, recording off.
    void notice(const QString &text);
    void statusChanged(const QString &status);

private:
    void deliverReports();

    QString m_filePath;
    QString m_status;
    std::shared_ptr<HistoryQueue> m_queue;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<HistoryWriter> m_writer;
};
