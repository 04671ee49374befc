/*
 * Carries Modbus requests to simulated inverters and puts their replies on a timed output queue.
 * Bytes enter through receive; a frame that is complete by length is handled there, one that ends
 * on silence in takeDue. Either way handleFrame picks the addressed slots, has answer build the
 * replies, and schedules a single reply or the collision of several. takeDue hands out the chunks
 * whose time has come, and nextEventUs tells when to call it again. Callers pass in all times, in
 * microseconds on the clock that startUs was taken from.
 */
#include "sim_bus.h"

#include "bus_collision.h"
#include "line_timing.h"
#include "rtu_frame.h"

#include <algorithm>
#include <cmath>

using SimRtu::wordAt;

namespace {

// Inverters carry out a request to this address but send no reply.
constexpr int kBroadcast = 0;
// Each inverter that is not silent replies to this address, so with several of them the replies
// collide.
constexpr int kEveryStation = 255;

// What the request carries, for the log.
void describe(const QByteArray &frame, RequestRecord *record)
{
    // Needs two bytes at least; a frame with a valid CRC has four.
    record->station = quint8(frame[0]);
    record->function = quint8(frame[1]);
    switch (record->function) {
    case 3:
        if (frame.size() >= 8) {
            record->registerNumber = wordAt(frame, 2);
            record->count = wordAt(frame, 4);
        }
        break;
    case 6:
        if (frame.size() >= 8) {
            record->registerNumber = wordAt(frame, 2);
            record->count = 1;
            record->values = {wordAt(frame, 4)};
        }
        break;
    case 16:
        if (frame.size() >= 9) {
            record->registerNumber = wordAt(frame, 2);
            record->count = wordAt(frame, 4);
            const int byteCount = quint8(frame[6]);
            // Twice the register count means whole words. Any other byte count, such as 5 bytes
            // for 5 registers in a clock write, is logged byte by byte. Both loops stop before the
            // CRC.
            if (byteCount == 2 * record->count) {
                for (int i = 0; i < record->count && 8 + 2 * i < frame.size() - 2; ++i)
                    record->values.append(wordAt(frame, 7 + 2 * i));
            } else {
                for (int i = 0; i < byteCount && 7 + i < frame.size() - 2; ++i)
                    record->values.append(quint8(frame[7 + i]));
            }
        }
        break;
    case 43:
        if (frame.size() >= 7)
            record->objectId = quint8(frame[4]);
        break;
    default:
        break;
    }
}

} // namespace

SimBus::SimBus(const Settings &settings) : m_settings(settings), m_random(settings.seed) {}

SimBus::~SimBus() = default;

// The reference stays good when more inverters are added, because slots and inverters are held by
// pointer.
SimInverter &SimBus::addInverter(int station)
{
    auto slot = std::make_unique<Slot>();
    slot->inverter = std::make_unique<SimInverter>(station, m_settings.seed, m_settings.worldStart, m_settings.grid);
    slot->random = m_random.fork(quint64(station));
    m_slots.push_back(std::move(slot));
    return *m_slots.back()->inverter;
}

// Asks each inverter for its present address, since a request can change it; null when none
// matches.
SimInverter *SimBus::inverterAt(int station)
{
    for (auto &slot : m_slots) {
        if (slot->inverter->station() == station)
            return slot->inverter.get();
    }
    return nullptr;
}

// The plan belongs to the slot, so it stays with the device when its address changes.
bool SimBus::setFaultPlan(int station, const FaultPlan &plan)
{
    for (auto &slot : m_slots) {
        if (slot->inverter->station() == station) {
            slot->faults = plan;
            return true;
        }
    }
    return false;
}

void SimBus::setRequestObserver(std::function<void(const RequestRecord &)> observer)
{
    m_observer = std::move(observer);
}

// Whole simulated seconds since the start: 2.5 s at a day speed of 60 give 150, at a speed of 1
// they give 2.
qint64 SimBus::simSecondsAt(qint64 nowUs) const
{
    return qint64(std::floor(double(nowUs - m_settings.startUs) / 1e6 * m_settings.daySpeed));
}

void SimBus::receive(QByteArrayView bytes, qint64 nowUs)
{
    for (const RequestFramer::Frame &frame : m_framer.push(bytes, nowUs))
        handleFrame(frame);
}

QByteArray SimBus::takeDue(qint64 nowUs)
{
    // Silence is settled first, so that a reply without delay to a frame ending now leaves in this
    // same call.
    for (const RequestFramer::Frame &frame : m_framer.expire(nowUs))
        handleFrame(frame);
    QByteArray out;
    while (!m_output.isEmpty() && m_output.first().dueUs <= nowUs)
        out += m_output.takeFirst().bytes;
    return out;
}

// Returns -1 when no output is queued and the framer waits for nothing.
qint64 SimBus::nextEventUs() const
{
    const qint64 silence = m_framer.silenceDeadlineUs();
    if (m_output.isEmpty())
        return silence;
    const qint64 due = m_output.first().dueUs;
    return silence < 0 ? due : std::min(due, silence);
}

// Plays the exchange to its end without waiting, by jumping the time to each next event until none
// is left.
QByteArray SimBus::transact(const QByteArray &request, qint64 nowUs)
{
    receive(request, nowUs);
    QByteArray out;
    for (qint64 next = nextEventUs(); next >= 0; next = nextEventUs())
        out += takeDue(std::max(next, nowUs));
    return out;
}

void SimBus::handleFrame(const RequestFramer::Frame &frame)
{
    RequestRecord record;
    record.timeUs = frame.receivedUs;
    // No inverter acts on a damaged frame. Station and function are logged as received, though
    // they may be the damaged bytes.
    if (!frame.crcValid) {
        record.station = frame.bytes.size() > 0 ? quint8(frame.bytes[0]) : -1;
        record.function = frame.bytes.size() > 1 ? quint8(frame.bytes[1]) : -1;
        record.answered = QStringLiteral("no:bad-crc");
        if (m_observer)
            m_observer(record);
        return;
    }
    describe(frame.bytes, &record);

    const qint64 simSeconds = simSecondsAt(frame.receivedUs);
    // All inverters move on, not just the addressed ones, and before any of them answers, so a
    // read shows the state at the time the request came in.
    for (auto &slot : m_slots)
        slot->inverter->advanceTo(simSeconds);

    // Who is addressed is decided before anyone acts: an address change
    // must not make a second device take the same request.
    const int station = record.station;
    QList<Slot *> addressed;
    for (auto &slot : m_slots) {
        const int own = slot->inverter->station();
        if (station == own || station == kEveryStation || station == kBroadcast)
            addressed.append(slot.get());
    }

    QList<Reply> replies;
    int silent = 0;
    bool firstValues = true;
    for (Slot *slot : addressed) {
        const FaultPlan &faults = slot->faults;
        // A silent device does not act either: answer is skipped, so a write to it changes
        // nothing.
        if (faults.silent) {
            ++silent;
            continue;
        }
        QByteArray reply;
        RequestRecord own;
        // The exception takes the place of the answer, so the request is not carried out in this
        // case.
        if (faults.exceptionCode != 0 && slot->random.chance(faults.exceptionShare)) {
            reply = SimRtu::exceptionReply(quint8(station), quint8(record.function), faults.exceptionCode);
        } else {
            // Each inverter fills its own copy; the log keeps the values of the first one that
            // returned some.
            own = record;
            reply = answer(*slot->inverter, faults, frame.bytes, &own);
            if (firstValues && record.function == 3 && !own.values.isEmpty()) {
                record.values = own.values;
                firstValues = false;
            }
        }
        // By now a broadcast write has been carried out; just its reply is dropped.
        if (station == kBroadcast || reply.isEmpty())
            continue;
        bool corrupted = false;
        if (faults.corruptCrcShare > 0 && slot->random.chance(faults.corruptCrcShare)) {
            // Damage both CRC bytes so that no single flip repairs them.
            reply[reply.size() - 2] = char(reply[reply.size() - 2] ^ 0x5A);
            reply[reply.size() - 1] = char(reply[reply.size() - 1] ^ 0xA5);
            corrupted = true;
        }
        // The delay counts from the end of the request, not from the moment it is handled.
        replies.append(Reply{slot, reply, frame.receivedUs + qint64(faults.delayMs) * 1000});
        // The first reply sets the outcome, and a collision replaces it below. Function 3 refused
        // comes back as 0x83 with the code in the third byte.
        if (replies.size() == 1) {
            if (quint8(reply[1]) & 0x80)
                record.answered = QStringLiteral("exception:%1").arg(quint8(reply[2]));
            else
                record.answered = corrupted ? QStringLiteral("corrupted") : QStringLiteral("yes");
        }
    }

    // Tested first, because a broadcast leaves no replies and would otherwise be logged as silent
    // or unknown.
    if (station == kBroadcast)
        record.answered = QStringLiteral("no:broadcast");
    else if (replies.size() > 1)
        record.answered = QStringLiteral("collision:%1").arg(replies.size());
    else if (replies.isEmpty())
        record.answered = silent > 0 ? QStringLiteral("no:silent") : QStringLiteral("no:unknown-station");

    if (replies.size() == 1)
        schedule(replies.first());
    else if (replies.size() > 1)
        scheduleCollision(replies);

    if (m_observer)
        m_observer(record);
}

// Carries out the request on one inverter and returns the complete reply, CRC included. A nonzero
// code from the inverter means refusal and becomes an exception reply.
QByteArray SimBus::answer(SimInverter &inverter, const FaultPlan &faults, const QByteArray &frame,
                          RequestRecord *record)
{
    const quint8 station = quint8(frame[0]);
    const quint8 function = quint8(frame[1]);
    auto exception = [&](quint8 code) { return SimRtu::exceptionReply(station, function, code); };
    // With limits of 480 to 560 for a register, a written 600 reaches the inverter as 560.
    auto clamped = [&](int reg, quint16 value) {
        const FaultPlan::Clamp *clamp = faults.clampFor(reg);
        return clamp ? std::clamp(value, clamp->low, clamp->high) : value;
    };

    QByteArray reply;
    reply.append(char(station));
    reply.append(char(function));

    switch (function) {
    case 3: {
        if (frame.size() != 8)
            return exception(SimRtu::IllegalDataValue);
        QList<quint16> values;
        if (const quint8 code = inverter.read(wordAt(frame, 2), wordAt(frame, 4), &values))
            return exception(code);
        reply.append(char(values.size() * 2));
        for (quint16 v : values)
            SimRtu::appendWord(reply, v);
        record->values = values;
        return SimRtu::withCrc(reply);
    }
    case 6: {
        if (frame.size() != 8)
            return exception(SimRtu::IllegalDataValue);
        const int reg = wordAt(frame, 2);
        if (const quint8 code = inverter.write(reg, clamped(reg, wordAt(frame, 4))))
            return exception(code);
        // The echo repeats the request, also when the value was limited.
        return frame;
    }
    case 16: {
        // A frame that ended on silence can be shorter than its header.
        if (frame.size() < 9 || frame.size() != 9 + quint8(frame[6]))
            return exception(SimRtu::IllegalDataValue);
        const int start = wordAt(frame, 2);
        const int quantity = wordAt(frame, 4);
        const int byteCount = quint8(frame[6]);
        // The size check above has made this frame 14 bytes long, so the data bytes 7 to 11 are
        // there.
        if (start == SimInverter::ClockYearMonth && quantity == 5 && byteCount == 5) {
            // The clock as the program sends it: five registers announced,
            // one byte each (year - 2000, month, day, hour, minute).
            if (const quint8 code = inverter.setClock(quint8(frame[7]), quint8(frame[8]), quint8(frame[9]),
                                                      quint8(frame[10]), quint8(frame[11])))
                return exception(code);
        } else {
            if (quantity < 1 || quantity > 123 || byteCount != 2 * quantity)
                return exception(SimRtu::IllegalDataValue);
            // Registers are written in ascending order and the first refusal ends the request;
            // those before it keep their new values.
            for (int i = 0; i < quantity; ++i) {
                const int reg = start + i;
                if (const quint8 code = inverter.write(reg, clamped(reg, wordAt(frame, 7 + 2 * i))))
                    return exception(code);
            }
        }
        // Start and quantity, bytes 2 to 5, are repeated from the request.
        reply.append(frame.mid(2, 4));
        return SimRtu::withCrc(reply);
    }
    case 43: {
        if (frame.size() != 7)
            return exception(SimRtu::IllegalDataValue);
        if (quint8(frame[2]) != 14)
            return exception(SimRtu::IllegalFunction);
        QByteArray body;
        if (const quint8 code = inverter.identify(quint8(frame[3]), quint8(frame[4]), &body))
            return exception(code);
        reply.append(body);
        return SimRtu::withCrc(reply);
    }
    default:
        return exception(SimRtu::IllegalFunction);
    }
}

void SimBus::enqueue(qint64 dueUs, const QByteArray &bytes)
{
    // upper_bound places a chunk behind those due at the same time, so pieces of a reply split
    // with no gap stay in order.
    auto it = std::upper_bound(m_output.begin(), m_output.end(), dueUs,
                               [](qint64 due, const Chunk &chunk) { return due < chunk.dueUs; });
    m_output.insert(it, Chunk{dueUs, bytes});
}

void SimBus::schedule(const Reply &reply)
{
    const FaultPlan &faults = reply.slot->faults;
    const int size = int(reply.bytes.size());
    // Zero or fewer pieces count as one, and there are never more pieces than bytes. The reply
    // must not be empty, or the limits would cross; handleFrame skips empty ones.
    const int pieces = std::clamp(faults.splitPieces, 1, size);
    const qint64 gapUs = pieces > 1 ? qint64(faults.splitGapMs) * 1000 : 0;
    int sent = 0;
    for (int piece = 0; piece < pieces; ++piece) {
        // Rounding down spreads the remainder: 25 bytes in 3 pieces end at 8, 16 and 25.
        const int end = size * (piece + 1) / pieces;
        // The gap runs from the start of one piece to the start of the next.
        const qint64 pieceStart = reply.startUs + piece * gapUs;
        if (faults.linePaced) {
            // A byte is there once its stop bit is.
            for (int i = sent; i < end; ++i)
                enqueue(pieceStart + LineTiming::bytesToUs(i + 1), reply.bytes.mid(i, 1));
        } else {
            enqueue(pieceStart, reply.bytes.mid(sent, end - sent));
        }
        sent = end;
    }
}

void SimBus::scheduleCollision(const QList<Reply> &replies)
{
    QList<BusCollision::Transmission> transmissions;
    bool paced = false;
    for (int i = 0; i < replies.size(); ++i) {
        const Reply &r = replies[i];
        // No two drivers switch on in the same bit time.
        const qint64 skew = 1 + 4 * i + r.slot->random.between(0, 3);
        transmissions.append({r.bytes, LineTiming::usToBits(r.startUs - m_settings.startUs) + skew});
        // One paced device makes the whole collision paced.
        paced = paced || r.slot->faults.linePaced;
    }
    const QList<BusCollision::ReceivedByte> received = BusCollision::receive(transmissions);
    QByteArray burst;
    qint64 burstDue = 0;
    // -1 until a byte has been seen. End bits 100 and 110 belong to one burst; 100 and 111 leave
    // an idle bit between them and start a new one.
    qint64 previousEnd = -1;
    for (const BusCollision::ReceivedByte &b : received) {
        const qint64 endUs = m_settings.startUs + LineTiming::bitsToUs(b.endBit);
        if (paced) {
            enqueue(endUs, QByteArray(1, char(b.value)));
            continue;
        }
        // Without pacing, bytes that follow each other on the line arrive
        // together, as a pseudo-terminal delivers them.
        if (previousEnd >= 0 && b.endBit - previousEnd > LineTiming::kBitsPerByte) {
            enqueue(burstDue, burst);
            burst.clear();
        }
        // A burst is due when its first byte begins, as an unpaced single reply is due at its
        // start.
        if (burst.isEmpty())
            burstDue = endUs - LineTiming::bytesToUs(1);
        burst.append(char(b.value));
        previousEnd = b.endBit;
    }
    // The last burst has no gap after it to send it off.
    if (!burst.isEmpty())
        enqueue(burstDue, burst);
}
