/*
 * Keeps the writer on a thread of its own and reaches it in two ways: samples and reports pass
 * through the shared queue, while open, write, maintain and close are calls posted to the writer's
 * event loop, which runs them in the order posted.
 */
#include "history_store.h"

#include "history_writer.h"

#include <QDateTime>
#include <QThread>

HistoryStore::HistoryStore(QString filePath, HistorySettings settings, QObject *parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
    , m_queue(std::make_shared<HistoryQueue>())
    , m_thread(std::make_unique<QThread>())
{
    if (!settings.nowUtcMs)
        settings.nowUtcMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    m_writer = std::make_unique<HistoryWriter>(m_filePath, std::move(settings), m_queue);
    m_thread->setObjectName(QStringLiteral("history writer"));
    // The writer's timer is its child and moves along, so its ticks run there too.
    m_writer->moveToThread(m_thread.get());
    // Queued: the worker's reports are told on this thread.
    connect(m_writer.get(), &HistoryWriter::reportsWaiting, this, &HistoryStore::deliverReports, Qt::QueuedConnection);
    m_thread->start();
    QMetaObject::invokeMethod(m_writer.get(), [w = m_writer.get()] { w->open(); }, Qt::QueuedConnection);
}

HistoryStore::~HistoryStore()
{
    // Must finish before quit(): the SQLite connection has to be closed on the thread that opened
    // it.
    QMetaObject::invokeMethod(m_writer.get(), [w = m_writer.get()] { w->close(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    // The thread has ended: the writer may go from here.
    m_writer.reset();
}

bool HistoryStore::recording() const
{
    return m_queue->accepting.load();
}

void HistoryStore::append(const HistorySample &sample)
{
    m_queue->push(sample);
}

void HistoryStore::flush()
{
    QMetaObject::invokeMethod(m_writer.get(), [w = m_writer.get()] { w->writeQueued(); }, Qt::BlockingQueuedConnection);
    // Taken here at once, so status() is current on return; a signal still queued then finds no
    // reports.
    deliverReports();
}

void HistoryStore::maintainNow()
{
    QMetaObject::invokeMethod(m_writer.get(), [w = m_writer.get()] { w->maintainAll(); }, Qt::BlockingQueuedConnection);
    deliverReports();
}

void HistoryStore::deliverReports()
{
    for (const HistoryReport &r : m_queue->takeReports()) {
        if (r.kind == HistoryReport::Kind::Notice) {
            emit notice(r.text);
        } else if (r.text != m_status) {
            // A retry that pauses again with the same text does not get here.
            m_status = r.text;
            emit statusChanged(m_status);
        }
    }
}
