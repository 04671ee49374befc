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
// A device that does not answer is asked one read an interval (its first
// failed read drops the rest), after every device that answers, and the
// bus waits for it briefly: it costs the others nothing, and a device that
// comes back is read whole in the first interval that begins after it is
// back. Only where even the brief reads would take more than a tenth of the
// line is it asked less often, as seldom as that share allows.
//
// A device that could not be read within an interval for want of line
// time (a slow line shared with a window's poll) is behind: devicesBehind()
// counts them at each interval's end, for the window to say so.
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
#include <set>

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
    // The share of the line the asks of silent devices may take.
    static constexpr int kSilentShareDivisor = 10;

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

    // Devices due in the interval that ended last that gave no sample
    // because the line had no time for them.
    int devicesBehind() const { return m_devicesBehind; }

signals:
    void devicesBehindChanged(int devices);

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

    // A device that has not answered: the interval in which it is asked
    // again.
    struct Silence
    {
        qint64 askAtInterval = 0;
    };
    // Reads of the blocks a device has not brought in this interval.
    QList<BusRequest> readsOf(qint16 station, int blocksToSkip) const;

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
    // The devices asked in the interval running.
    std::set<qint16> m_due;
    int m_devicesBehind = 0;
};
