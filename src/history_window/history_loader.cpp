#include "history_loader.h"

#include <QSignalBlocker>

#include <algorithm>

HistoryLoader::HistoryLoader(const QString &storePath, QObject *parent)
    : QObject(parent)
    , m_storePath(storePath)
{
}

HistoryLoader::~HistoryLoader()
{
    // Whoever listens may be half gone by now.
    const QSignalBlocker quiet(this);
    cancelAll();
    m_pool.waitForDone();
}

void HistoryLoader::cancel(Kind kind)
{
    drop(kind);
    // Told once the caller is through: a caller that drops a load to
    // begin another (a new day) stays busy all along.
    QMetaObject::invokeMethod(this, &HistoryLoader::updateLoading, Qt::QueuedConnection);
}

void HistoryLoader::drop(Kind kind)
{
    QFutureWatcherBase *&current = m_current[std::size_t(kind)];
    if (!current)
        return;
    // The watcher stays until its reads end, and is then only deleted.
    current->cancel();
    current = nullptr;
}

void HistoryLoader::cancelAll()
{
    for (const Kind kind : {Day, Energy, Faults})
        cancel(kind);
}

bool HistoryLoader::isLoading() const
{
    return std::any_of(m_current.cbegin(), m_current.cend(), [](const QFutureWatcherBase *w) { return w != nullptr; });
}

void HistoryLoader::finished(Kind kind, QFutureWatcherBase *watcher, const std::function<void()> &handOver)
{
    watcher->deleteLater();
    QFutureWatcherBase *&current = m_current[std::size_t(kind)];
    if (current != watcher)
        return;
    current = nullptr;
    if (!watcher->isCanceled())
        handOver();
    // After the hand-over, which may begin the next load.
    updateLoading();
}

void HistoryLoader::updateLoading()
{
    const bool loading = isLoading();
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged(loading);
}
