#include "history_recorder.h"

#include "bus_client.h"
#include "modbus_bus.h"
#include "register_map.h"

#include <QDateTime>

#include <algorithm>

namespace {

constexpr int kAllBlocks = (1 << kLiveBlocks.size()) - 1;

// The live block a read asks for, whole; -1 for any other read.
int LiveBlockOf(const BusRequest &request)
{
    if (request.function != BusRequest::Function::Read)
        return -1;
    const int block = LiveBlockIndex(request.start);
    if (block < 0 || kLiveBlocks[std::size_t(block)].count != request.count)
        return -1;
    return block;
}

} // namespace

HistoryRecorder::HistoryRecorder(std::shared_ptr<ModbusBus> bus, Sink sink, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_client(std::make_unique<BusClient>(m_bus, BusPriority::Background))
    , m_sink(std::move(sink))
    , m_utcNow([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_client->setCompletion([this](const BusRequest &asked, const BusResult &result) {
        // One unanswered read tells enough: the rest would only hold the
        // line for nothing.
        if (!result.success() && result.outcome != BusOutcome::NotSent)
            std::erase_if(m_toAsk, [&asked](const BusRequest &r) { return r.station == asked.station; });
        // A silent device that answers its one read is back: the rest of
        // its blocks follow in this interval.
        if (result.success() && m_silence.contains(asked.station)) {
            const auto heard = m_heard.find(asked.station);
            const int blocks = heard != m_heard.end() ? heard->second.blocks : 0;
            for (const BusRequest &read : readsOf(asked.station, blocks))
                if (std::find(m_toAsk.begin(), m_toAsk.end(), read) == m_toAsk.end())
                    m_toAsk.push_back(read);
        }
        askNext();
    });
    connect(m_bus.get(), &ModbusBus::requestEnded, this, &HistoryRecorder::onRequestEnded);
    m_timer.setInterval(m_intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &HistoryRecorder::endInterval);
}

HistoryRecorder::~HistoryRecorder()
{
    // The client is told nothing more once it is gone; the bus outlives it.
    m_client->withdraw();
}

void HistoryRecorder::setDevices(const QList<RecordedDevice> &devices)
{
    m_devices = devices;
    std::erase_if(m_heard, [this](const auto &entry) { return !recorded(entry.first); });
    std::erase_if(m_silence, [this](const auto &entry) { return !recorded(entry.first); });
    std::erase_if(m_toAsk, [this](const BusRequest &request) { return !recorded(request.station); });
}

void HistoryRecorder::setIntervalMs(int intervalMs)
{
    m_intervalMs = std::clamp(intervalMs, kShortestIntervalMs, kLongestIntervalMs);
    m_timer.setInterval(m_intervalMs);
}

void HistoryRecorder::start()
{
    // The first interval only listens: what a window polls is not asked
    // again, and the rest is asked from its end on.
    m_heard.clear();
    m_silence.clear();
    m_toAsk.clear();
    m_due.clear();
    m_timer.start();
}

void HistoryRecorder::stop()
{
    m_timer.stop();
    m_toAsk.clear();
    m_client->withdraw();
}

void HistoryRecorder::endInterval()
{
    if (!m_timer.isActive())
        return;
    const qint64 now = m_utcNow();
    ++m_interval;
    std::map<qint16, Heard> heard = std::exchange(m_heard, {});
    // Reads not asked in time are dropped: the next interval asks afresh.
    m_toAsk.clear();
    const std::set<qint16> due = std::exchange(m_due, {});
    int behind = 0;
    // Devices that answer are asked first, the silent ones after them.
    // Each interval begins with the next device of the list, so that on a
    // line too busy for all of them none is always the one left out.
    std::deque<BusRequest> probes;
    const qsizetype first = m_devices.isEmpty() ? 0 : qsizetype(m_interval % m_devices.size());
    for (qsizetype k = 0; k < m_devices.size(); ++k) {
        const RecordedDevice &device = m_devices[(first + k) % m_devices.size()];
        const auto found = heard.find(device.station);
        const bool answered = found != heard.end() && found->second.blocks == kAllBlocks;
        const bool failed = !answered && found != heard.end() && found->second.failed;
        if (answered || failed) {
            HistorySample sample;
            sample.utcMs = now;
            sample.station = device.station;
            sample.deviceName = device.name;
            sample.intervalMs = m_intervalMs;
            if (answered)
                sample.registers = found->second.registers;
            m_sink(sample);
        } else if (due.contains(device.station)) {
            ++behind;
        }
        if (!dueForAsking(device.station, answered, failed))
            continue;
        // What another client asked this time it will likely ask again:
        // only the rest is asked, and nothing of a device that another
        // client is asking in vain (the window's poll of a silent device).
        const int askedByOthers = found != heard.end() ? found->second.askedByOthers : 0;
        if (failed && askedByOthers)
            continue;
        const QList<BusRequest> reads = readsOf(device.station, askedByOthers);
        if (reads.isEmpty())
            continue;
        m_due.insert(device.station);
        if (m_silence.contains(device.station))
            probes.push_back(reads.first());
        else
            m_toAsk.insert(m_toAsk.end(), reads.begin(), reads.end());
    }
    m_toAsk.insert(m_toAsk.end(), probes.begin(), probes.end());
    if (behind != m_devicesBehind) {
        m_devicesBehind = behind;
        emit devicesBehindChanged(behind);
    }
    if (!m_client->busy())
        askNext();
}

QList<BusRequest> HistoryRecorder::readsOf(qint16 station, int blocksToSkip) const
{
    QList<BusRequest> reads;
    for (std::size_t b = 0; b < kLiveBlocks.size(); ++b)
        if (!(blocksToSkip & (1 << b)))
            reads << BusRequest::read(station, kLiveBlocks[b].start, kLiveBlocks[b].count);
    return reads;
}

void HistoryRecorder::onRequestEnded(const BusClient *client, const BusRequest &request, const BusResult &result)
{
    const int block = LiveBlockOf(request);
    if (block < 0 || !recorded(request.station))
        return;
    Heard &heard = m_heard[request.station];
    if (client != m_client.get())
        heard.askedByOthers |= 1 << block;
    if (result.success()) {
        const RegisterBlock &b = kLiveBlocks[std::size_t(block)];
        for (int k = 0; k < b.count; ++k)
            heard.registers.setRegister(b.start + k, quint16(result.registerAt(k)));
        heard.blocks |= 1 << block;
    } else if (result.outcome != BusOutcome::NotSent) {
        heard.failed = true;
    }
}

bool HistoryRecorder::dueForAsking(qint16 station, bool answered, bool failed)
{
    if (answered) {
        m_silence.erase(station);
        return true;
    }
    if (failed) {
        // A brief read an interval, unless those reads would take more
        // than their share of the line.
        const BusRequest probe = readsOf(station, 0).first();
        const qint64 costMs = m_bus->probeWaitingTimeFor(probe) * kSilentShareDivisor;
        const qint64 spacing = std::max<qint64>(1, (costMs + m_intervalMs - 1) / m_intervalMs);
        m_silence[station].askAtInterval = m_interval + spacing - 1;
    }
    const auto silence = m_silence.find(station);
    return silence == m_silence.end() || m_interval >= silence->second.askAtInterval;
}

void HistoryRecorder::askNext()
{
    if (!m_timer.isActive())
        return;
    while (!m_toAsk.empty()) {
        const BusRequest request = m_toAsk.front();
        m_toAsk.pop_front();
        // Brought meanwhile by somebody else: nothing to ask.
        const auto heard = m_heard.find(request.station);
        if (heard != m_heard.end() && (heard->second.blocks & (1 << LiveBlockOf(request))))
            continue;
        if (m_client->ask(request))
            return;
    }
}

bool HistoryRecorder::recorded(qint16 station) const
{
    return std::any_of(m_devices.cbegin(), m_devices.cend(),
                       [station](const RecordedDevice &d) { return d.station == station; });
}
