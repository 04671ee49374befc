// Samples every device of the list at a steady interval for the history.
//
// It listens to every answer on the bus, whoever asked: the live blocks a
// window's poll brings for the selected device are taken as they pass, and
// that device costs no request of its own. Any other device is read by the
// recorder itself, at background priority, so that it only takes line time
// nobody else wants. At each interval's end every device that answered all
// its live blocks within the interval gives one sample of its registers;
// one that was asked and did not gives a gap, never zeros; one nobody could
// ask (the line was busy throughout) gives nothing.
//
// A device that does not answer holds the line for its waiting time and
// then, by the line's rules, twice that before anything else may go: the
// window's poll waits meanwhile. So a silent device is asked once in an
// interval at most (its first failed read drops the rest), and from then on
// more and more rarely, every 1, 2, 4 ... intervals up to one ask in
// kLongestProbeSpacingMs, until it answers again.
//
//   HistoryRecorder recorder(bus, [&store](const HistorySample &s) { store.append(s); });
//   recorder.setDevices({{1, "Roof"}, {2, "Garage"}});
//   recorder.start();
#pragma once

#include "bus_request.h"
#include "device_model.h"
#include "history_sample.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <memory>

class BusClient;
class ModbusBus;

struct RecordedDevice
{
    qint16 station = 0;
    QString name;

    bool operator==(const RecordedDevice &) const = default;
};

class HistoryRecorder : public QObject
{
    Q_OBJECT
public:
    using Sink = std::function<void(const HistorySample &)>;

    static constexpr int kDefaultIntervalMs = 10'000;
    static constexpr int kShortestIntervalMs = 2'000;
    static constexpr int kLongestIntervalMs = 300'000;
    // The longest a silent device goes without being asked again.
    static constexpr int kLongestProbeSpacingMs = 300'000;

    HistoryRecorder(std::shared_ptr<ModbusBus> bus, Sink sink, QObject *parent = nullptr);
    ~HistoryRecorder() override;

    // The devices to record; a device left out is no longer asked.
    void setDevices(const QList<RecordedDevice> &devices);
    QList<RecordedDevice> devices() const { return m_devices; }
    // Kept within 2 s to 300 s.
    void setIntervalMs(int intervalMs);
    int intervalMs() const { return m_intervalMs; }
    // The time samples carry, milliseconds since 1970 UTC; the system's
    // unless a test steps its own.
    void setWallClock(std::function<qint64()> utcNowMs) { m_utcNow = std::move(utcNowMs); }

    // Samples at every interval from now on. The first interval only
    // listens; from its end on, what nobody else brings is asked.
    void start();
    // Asks nothing more; a request on the line runs out unheard.
    void stop();
    bool running() const { return m_timer.isActive(); }

    // Ends the interval: hands over its samples and asks for the next one
    // what nobody else brought. The interval timer calls it; so do tests on
    // a virtual clock.
    void endInterval();

private:
    // What the line told of one station in the interval running.
    struct Heard
    {
        LiveRegisters registers;
        // Bit b: block b of the live blocks answered in this interval.
        int blocks = 0;
        // The blocks another client asked for, answered or not: they will
        // likely be asked again, and need not be by the recorder.
        int askedByOthers = 0;
        // A request to the station ended without a valid answer.
        bool failed = false;
    };

    void onRequestEnded(const BusClient *client, const BusRequest &request, const BusResult &result);
    void askNext();
    bool recorded(qint16 station) const;
    // Follows a device's answering at an interval's end; true when the
    // recorder should ask it in the next interval.
    bool dueForAsking(qint16 station, bool answered, bool failed);

    // A device that has not answered: how many intervals in a row, and the
    // interval in which it is asked again.
    struct Silence
    {
        int intervals = 0;
        qint64 askAtInterval = 0;
    };

    std::shared_ptr<ModbusBus> m_bus;
    std::unique_ptr<BusClient> m_client;
    Sink m_sink;
    QList<RecordedDevice> m_devices;
    int m_intervalMs = kDefaultIntervalMs;
    std::function<qint64()> m_utcNow;
    QTimer m_timer;
    std::map<qint16, Heard> m_heard;
    std::map<qint16, Silence> m_silence;
    qint64 m_interval = 0;
    // The reads of this interval still to ask, one at a time.
    std::deque<BusRequest> m_toAsk;
};
