// The History window's reads of the store, away from the GUI thread: a
// day of samples, thirty days of energy or of faults take from a tenth of
// a second to seconds with several devices, and the window stays usable
// meanwhile.
//
// Each device is read by a task of its own on the loader's threads (one
// per core), each through a HistoryReader it opens for itself, since a
// reader's connection belongs to the thread that made it. The results come
// back in the order of the devices, on the loader's thread. There is one
// load of each kind at a time: a new one, or cancel(), drops the one
// under way, whose results are then never handed over; the reads already
// begun run to their end, the others are not begun.
//
//   loader.load<DeviceDay>(HistoryLoader::Day, checked,
//       [all, span](const HistoryReader &reader, const HistoryDevice &device) {
//           return LoadDay(reader, {device}, all, span).front();
//       },
//       [this](const QList<DeviceDay> &days) { show(days); });
#pragma once

#include "history_reader.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <array>
#include <functional>

class HistoryLoader : public QObject
{
    Q_OBJECT
public:
    enum Kind { Day, Energy, Faults };

    explicit HistoryLoader(const QString &storePath, QObject *parent = nullptr);
    // Drops every load and waits for the reads already begun.
    ~HistoryLoader() override;

    // read(reader, device) for each device, then done(results) unless the
    // load was dropped first; done at once when there is no device.
    template<typename Result>
    void load(Kind kind, const QList<HistoryDevice> &devices,
              std::function<Result(const HistoryReader &, const HistoryDevice &)> read,
              std::function<void(const QList<Result> &)> done);

    void cancel(Kind kind);
    void cancelAll();
    bool isLoading(Kind kind) const { return m_current[std::size_t(kind)] != nullptr; }
    bool isLoading() const;

signals:
    // A load began while none was under way, or the last one under way
    // ended or was dropped; a drop is told when the event loop next runs,
    // and not at all when another load began meanwhile.
    void loadingChanged(bool loading);

private:
    // Cancels the load of that kind, without telling anyone yet.
    void drop(Kind kind);
    void finished(Kind kind, QFutureWatcherBase *watcher, const std::function<void()> &handOver);
    void updateLoading();

    const QString m_storePath;
    QThreadPool m_pool;
    // The load of each kind whose results are wanted.
    std::array<QFutureWatcherBase *, 3> m_current{};
    bool m_loading = false;
};

template<typename Result>
void HistoryLoader::load(Kind kind, const QList<HistoryDevice> &devices,
                         std::function<Result(const HistoryReader &, const HistoryDevice &)> read,
                         std::function<void(const QList<Result> &)> done)
{
    // The one it replaces is dropped quietly: busy all along.
    drop(kind);
    if (devices.isEmpty()) {
        done({});
        updateLoading();
        return;
    }
    auto *watcher = new QFutureWatcher<Result>(this);
    m_current[std::size_t(kind)] = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, kind, watcher, done] {
        finished(kind, watcher, [watcher, done] { done(watcher->future().results()); });
    });
    watcher->setFuture(QtConcurrent::mapped(&m_pool, devices, [path = m_storePath, read](const HistoryDevice &device) {
        const HistoryReader reader(path);
        return read(reader, device);
    }));
    updateLoading();
}
