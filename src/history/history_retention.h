// Keeps a history file within its retention: raw samples older than the
// raw days become minute rows (average, lowest, highest), and minute rows
// older than the aggregate years go. A pass works device by device in
// steps of a bounded size, each in a transaction of its own, so that the
// writer can put its batches in between.
#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QtGlobal>

class HistoryRetention
{
public:
    HistoryRetention(int rawDays, int aggregateYears);

    // Starts a pass with the limits as of this moment.
    void start(qint64 nowUtcMs);
    bool active() const { return m_active; }
    // One step of the pass; the pass ends when there is nothing left to
    // do. False, with the error, when the step could not be written; the
    // pass then ends and the next one starts over.
    bool step(QSqlDatabase &db, QSqlError *error);

    // Raw samples from this moment on stay raw.
    qint64 rawCutoffMs() const { return m_rawCutoffMs; }
    // Minute rows from this moment on are kept.
    qint64 aggregateCutoffMs() const { return m_aggregateCutoffMs; }

private:
    bool stepDevice(QSqlDatabase &db, qint64 device, bool *didWork, QSqlError *error);

    int m_rawDays;
    int m_aggregateYears;
    qint64 m_rawCutoffMs = 0;
    qint64 m_aggregateCutoffMs = 0;
    bool m_active = false;
    QList<qint64> m_devices;
};
