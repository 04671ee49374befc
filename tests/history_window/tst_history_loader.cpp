// The History window's loader on a real store: results come back in the
// devices' order whichever read ends first, read away from the GUI thread;
// a load that is dropped (by a newer one of its kind, by cancel(), by the
// loader going away) never hands anything over, even when its reads were
// already under way; loads of different kinds leave each other alone; and
// whoever shows a busy state is told once when loading begins and once
// when it ends.

#include "history_loader.h"
#include "history_samples.h"
#include "history_store.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <limits>
#include <memory>

namespace {

constexpr qint64 kEverything = std::numeric_limits<qint64>::max();

// Three devices with 3, 7 and 12 samples, so that each one's result is its
// own.
class ThreeDevices
{
public:
    ThreeDevices()
    {
        const qint64 start = UtcMs("2026-06-01T10:00:00Z");
        HistorySettings settings;
        settings.nowUtcMs = [start] { return start + 3'600'000; };
        HistoryStore store(path(), settings);
        const std::pair<const char *, int> devices[] = {{"Roof", 3}, {"Garage", 7}, {"Barn", 12}};
        qint16 station = 1;
        for (const auto &[name, count] : devices) {
            for (int k = 0; k < count; ++k)
                store.append(SampleAt(start + k * 10'000, QString::fromLatin1(name), RegistersWith({}), 10'000, station));
            ++station;
        }
        store.flush();
    }

    QString path() const { return m_dir.filePath(QLatin1String(kHistoryFileName)); }
    QList<HistoryDevice> devices() const { return HistoryReader(path()).devices(); }
    qsizetype rowsOf(const HistoryDevice &d) const { return HistoryReader(path()).rowCount(d.id, 0, kEverything); }

private:
    QTemporaryDir m_dir;
};

// A read's result: how many rows the device has, and whether it was read
// away from the GUI thread.
struct Read
{
    qsizetype rows = 0;
    bool awayFromGui = false;
};

std::function<Read(const HistoryReader &, const HistoryDevice &)> countRows()
{
    return [](const HistoryReader &reader, const HistoryDevice &device) {
        return Read{reader.rowCount(device.id, 0, kEverything), QThread::currentThread() != QCoreApplication::instance()->thread()};
    };
}

// Reads that wait until the test opens the gate, and count how many began
// and ended.
struct Gate
{
    QSemaphore open;
    std::atomic<int> began{0};
    std::atomic<int> ended{0};

    std::function<Read(const HistoryReader &, const HistoryDevice &)> reads()
    {
        return [this](const HistoryReader &reader, const HistoryDevice &device) {
            ++began;
            // One through, and the way left open for the next.
            open.acquire();
            open.release();
            const Read read = countRows()(reader, device);
            ++ended;
            return read;
        };
    }
};

} // namespace

class TestHistoryLoader : public QObject
{
    Q_OBJECT

private slots:
    void resultsComeInTheDevicesOrder_data()
    {
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("the store's order") << QList<int>{0, 1, 2};
        QTest::newRow("reversed") << QList<int>{2, 1, 0};
        QTest::newRow("one device") << QList<int>{1};
    }

    void resultsComeInTheDevicesOrder()
    {
        QFETCH(QList<int>, order);
        ThreeDevices store;
        const QList<HistoryDevice> all = store.devices();
        QCOMPARE(all.size(), 3);
        QList<HistoryDevice> asked;
        for (const int i : order)
            asked.append(all[i]);

        HistoryLoader loader(store.path());
        std::optional<QList<Read>> results;
        loader.load<Read>(HistoryLoader::Day, asked, countRows(), [&](const QList<Read> &r) { results = r; });
        QVERIFY(loader.isLoading(HistoryLoader::Day));
        QVERIFY(QTest::qWaitFor([&] { return results.has_value(); }));
        QVERIFY(!loader.isLoading());
        QCOMPARE(results->size(), asked.size());
        for (qsizetype i = 0; i < asked.size(); ++i) {
            QCOMPARE((*results)[i].rows, store.rowsOf(asked[i]));
            QVERIFY((*results)[i].awayFromGui);
        }
    }

    // The older load's reads were under way when it was dropped: they end,
    // and what they read is thrown away.
    void dropped_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("newerLoad");
        QTest::newRow("by a newer load of its kind") << false << true;
        QTest::newRow("by cancel") << true << false;
        // As the window does when the day changes.
        QTest::newRow("by cancel, and another load at once") << true << true;
    }

    void dropped()
    {
        QFETCH(bool, cancelled);
        QFETCH(bool, newerLoad);
        ThreeDevices store;
        const QList<HistoryDevice> devices = store.devices();
        // Before the loader: its reads use the gate until they end.
        Gate gate;
        HistoryLoader loader(store.path());
        QSignalSpy loading(&loader, &HistoryLoader::loadingChanged);
        int olderDone = 0;
        loader.load<Read>(HistoryLoader::Energy, devices, gate.reads(), [&](const QList<Read> &) { ++olderDone; });
        QVERIFY(QTest::qWaitFor([&] { return gate.began > 0; }));

        std::optional<QList<Read>> newer;
        if (cancelled)
            loader.cancel(HistoryLoader::Energy);
        if (newerLoad)
            loader.load<Read>(HistoryLoader::Energy, devices, countRows(), [&](const QList<Read> &r) { newer = r; });
        QCOMPARE(loader.isLoading(HistoryLoader::Energy), newerLoad);
        QCOMPARE(loading.size(), 1);
        gate.open.release();

        // Every read the older load began has ended, and whatever it told
        // this thread has been delivered.
        QVERIFY(QTest::qWaitFor([&] { return !loader.isLoading() && gate.ended == gate.began; }));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(olderDone, 0);
        QCOMPARE(newer.has_value(), newerLoad);
        if (newer)
            QCOMPARE(newer->back().rows, store.rowsOf(devices.back()));
        // Busy from the first load to the end of the last, told once each;
        // a load dropped for another is no end.
        QCOMPARE(loading.size(), 2);
        QCOMPARE(loading[0][0].toBool(), true);
        QCOMPARE(loading[1][0].toBool(), false);
    }

    void kindsLeaveEachOtherAlone()
    {
        ThreeDevices store;
        const QList<HistoryDevice> devices = store.devices();
        HistoryLoader loader(store.path());
        int done = 0;
        for (const HistoryLoader::Kind kind : {HistoryLoader::Day, HistoryLoader::Energy, HistoryLoader::Faults})
            loader.load<Read>(kind, devices, countRows(), [&](const QList<Read> &r) { done += int(r.size()); });
        QVERIFY(QTest::qWaitFor([&] { return !loader.isLoading(); }));
        QCOMPARE(done, 9);
    }

    // Nothing to read: told at once, and never busy.
    void withoutDevices()
    {
        ThreeDevices store;
        HistoryLoader loader(store.path());
        QSignalSpy loading(&loader, &HistoryLoader::loadingChanged);
        std::optional<QList<Read>> results;
        loader.load<Read>(HistoryLoader::Faults, {}, countRows(), [&](const QList<Read> &r) { results = r; });
        QVERIFY(results.has_value());
        QVERIFY(results->isEmpty());
        QVERIFY(!loader.isLoading());
        QCOMPARE(loading.size(), 0);
    }

    // A hand-over that begins the next load of its kind: still busy in
    // between, so a busy pointer does not flicker.
    void handOverMayBeginTheNextLoad()
    {
        ThreeDevices store;
        const QList<HistoryDevice> devices = store.devices();
        HistoryLoader loader(store.path());
        QSignalSpy loading(&loader, &HistoryLoader::loadingChanged);
        int rounds = 0;
        std::function<void(const QList<Read> &)> again = [&](const QList<Read> &) {
            if (++rounds < 3)
                loader.load<Read>(HistoryLoader::Day, devices, countRows(), again);
        };
        loader.load<Read>(HistoryLoader::Day, devices, countRows(), again);
        QVERIFY(QTest::qWaitFor([&] { return rounds == 3 && !loader.isLoading(); }));
        QCOMPARE(loading.size(), 2);
    }

    // Gone while its reads run: they end first, and nothing is handed
    // over to whoever asked.
    void destroyedWhileReading()
    {
        ThreeDevices store;
        Gate gate;
        auto loader = std::make_unique<HistoryLoader>(store.path());
        int done = 0;
        loader->load<Read>(HistoryLoader::Day, store.devices(), gate.reads(), [&](const QList<Read> &) { ++done; });
        QVERIFY(QTest::qWaitFor([&] { return gate.began > 0; }));
        gate.open.release();
        loader.reset();
        QCOMPARE(gate.ended.load(), gate.began.load());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(done, 0);
    }
};

QTEST_MAIN(TestHistoryLoader)
#include "tst_history_loader.moc"
