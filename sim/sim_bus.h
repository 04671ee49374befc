#pragma once

#include "fault_plan.h"
#include "request_framer.h"
#include "request_record.h"
#include "sim_inverter.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

// One RS485 bus with simulated inverters on it, without any I/O: bytes from
// the master go in with the time they arrived, and the bytes the devices put
// on the line come out when they are due. Time is a plain number of
// microseconds on a monotonic clock that the owner supplies, so tests can
// step it and the program can use the real one.
//
// Every inverter whose address matches a request answers it; all of them
// answer station 255, and two that answer at once collide (see
// BusCollision). Station 0 is a broadcast: every inverter acts on a write and
// none answers.
class SimBus
{
public:
    struct Settings
    {
        quint64 seed = 1;
        qint64 startUs = 0;   // bus clock at simulated second 0
        double daySpeed = 1;  // simulated seconds per second of the bus clock
        QDateTime worldStart = QDateTime(QDate(2024, 6, 15), QTime(9, 0), Qt::UTC);
        GridMode grid = GridMode::Auto;
    };

    explicit SimBus(const Settings &settings);
    ~SimBus();

    // Adds an inverter at a station address; its plant is drawn from the
    // bus's seed and the address.
    SimInverter &addInverter(int station);
    // The inverter now at this address (the first, if several), or nullptr.
    SimInverter *inverterAt(int station);
    int inverterCount() const { return int(m_slots.size()); }

    // Faults for the inverter now at this address; they stay with it when
    // its address changes. False when no inverter has the address.
    bool setFaultPlan(int station, const FaultPlan &plan);

    void setRequestObserver(std::function<void(const RequestRecord &)> observer);

    // Bytes from the master, read at nowUs.
    void receive(QByteArrayView bytes, qint64 nowUs);
    // Ends frames on silence and returns the bytes due on the line by nowUs.
    QByteArray takeDue(qint64 nowUs);
    // The next time takeDue has something to do, or -1.
    qint64 nextEventUs() const;

    // For tests: puts a request on the line at nowUs and returns everything
    // the devices send in response, however late or slow.
    QByteArray transact(const QByteArray &request, qint64 nowUs);

    // The simulated second a bus time corresponds to.
    qint64 simSecondsAt(qint64 nowUs) const;

private:
    struct Slot
    {
        std::unique_ptr<SimInverter> inverter;
        FaultPlan faults;
        SimRandom random;
    };
    struct Reply
    {
        Slot *slot = nullptr;
        QByteArray bytes;
        qint64 startUs = 0;
    };
    struct Chunk
    {
        qint64 dueUs = 0;
        QByteArray bytes;
    };

    void handleFrame(const RequestFramer::Frame &frame);
    QByteArray answer(SimInverter &inverter, const FaultPlan &faults, const QByteArray &frame,
                      RequestRecord *record);
    void schedule(const Reply &reply);
    void scheduleCollision(const QList<Reply> &replies);
    void enqueue(qint64 dueUs, const QByteArray &bytes);

    Settings m_settings;
    SimRandom m_random;
    std::vector<std::unique_ptr<Slot>> m_slots;
    RequestFramer m_framer;
    QList<Chunk> m_output; // in order of due time
    std::function<void(const RequestRecord &)> m_observer;
};
