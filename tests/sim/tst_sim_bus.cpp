// The simulated bus and inverters driven with bytes and a stepped clock:
// framing, the register model, commands, dynamics and ordered faults.

#include "bus_collision.h"
#include "device_identity.h"
#include "line_timing.h"
#include "rtu_frame.h"
#include "sim_bus.h"
#include "sim_random.h"

#include <QTest>

namespace {

// The bus clock counts in microseconds, so times written without this factor, such as 50'000, are
// fractions of a second.
constexpr qint64 kSecond = 1'000'000;

// Takes ints so that values above 127 can be listed without a cast; each one keeps its low eight
// bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

QByteArray request(std::initializer_list<int> values)
{
    return SimRtu::withCrc(bytes(values));
}

// Function 3 with start and count as two bytes each, high byte first: start 1000 is sent as 3,
// 232. Nothing is checked here, so tests can also build requests the device must refuse.
QByteArray readRequest(int station, int start, int count)
{
    return request({station, 3, start >> 8, start & 0xFF, count >> 8, count & 0xFF});
}

// Function 6. A device accepts such a write by sending the same eight bytes back, which is why the
// tests compare the reply with the frame built here.
QByteArray writeRequest(int station, int reg, int value)
{
    return request({station, 6, reg >> 8, reg & 0xFF, value >> 8, value & 0xFF});
}

// The registers of a read reply, or an empty list when it is not one.
QList<quint16> registersOf(const QByteArray &reply)
{
    QList<quint16> out;
    // The byte count must fit the real length: station, function, count and two CRC bytes make 5,
    // so ten registers give 20 + 5 = 25 bytes. Exceptions, collisions and silence all come back as
    // an empty list, which fails a comparison of sizes.
    if (!SimRtu::hasValidCrc(reply) || reply.size() < 5 || reply[1] != 3 || quint8(reply[2]) != reply.size() - 5)
        return out;
    for (int pos = 3; pos < reply.size() - 2; pos += 2)
        out.append(SimRtu::wordAt(reply, pos));
    return out;
}

// An exception has exactly five bytes and the top bit of the function set, as in 01 83 02 plus
// CRC, which gives 2. For any other reply the result is 0, so 0 means that nothing was refused.
int exceptionOf(const QByteArray &reply)
{
    if (reply.size() != 5 || !SimRtu::hasValidCrc(reply) || !(quint8(reply[1]) & 0x80))
        return 0;
    return quint8(reply[2]);
}

// A fixed seed and steady mains keep the readings repeatable. Tests that need another mains state,
// date or day speed change the returned settings before building the bus.
SimBus::Settings quietGrid(quint64 seed = 7)
{
    SimBus::Settings settings;
    settings.seed = seed;
    settings.grid = GridMode::AlwaysOn;
    return settings;
}

// A bus with one inverter at station 1 and a clock the test moves.
struct Rig
{
    explicit Rig(SimBus::Settings settings = quietGrid()) : bus(settings) { bus.addInverter(1); }

    // Without a time, each frame goes out 50 ms after the one before. A given time is absolute and
    // becomes the new base, so it has to lie after the frames already sent. read(), word() and
    // write() all pass through here and move the clock too: with a day speed of 3600, one such
    // call lasts three minutes of the simulated day.
    QByteArray send(const QByteArray &frame, qint64 atUs = -1)
    {
        now = atUs >= 0 ? atUs : now + 50'000;
        return bus.transact(frame, now);
    }
    QList<quint16> read(int start, int count = 1, int station = 1)
    {
        return registersOf(send(readRequest(station, start, count)));
    }
    // 0xDEAD stands for a read that failed, so a missing register does not pass for one that holds
    // 0.
    quint16 word(int reg) { return read(reg).value(0, 0xDEAD); }
    QByteArray write(int reg, int value, int station = 1) { return send(writeRequest(station, reg, value)); }
    // Follows the address, not the device. Once station 1 has been given another address,
    // inverterAt(1) is null and this must not be called.
    SimInverter &inverter() { return *bus.inverterAt(1); }

    SimBus bus;
    qint64 now = 0;
};

} // namespace

// Tests that need a bus build their own, so no state passes from one to the next or from row to
// row. Time is only a number handed to the bus, which lets hours of simulated day run without
// waiting.
class TestSimBus : public QObject
{
    Q_OBJECT

private slots:
    void crcMatchesKnownFrames_data();
    void crcMatchesKnownFrames();
    void requestsArriveInPieces();
    void unknownFunctionEndsAtSilence();
    void noiseIsDroppedUntilSilence();
    void servesEveryRegisterTheProgramUses_data();
    void servesEveryRegisterTheProgramUses();
    void refusesRegistersItDoesNotHave_data();
    void refusesRegistersItDoesNotHave();
    void identificationFollowsTheObjectLayout_data();
    void identificationFollowsTheObjectLayout();
    void clockTakesTheProgramsFrame();
    void clockRejectsImpossibleDates();
    void settingsAreWrittenAndChecked_data();
    void settingsAreWrittenAndChecked();
    void commandsChangeWhatIsReported();
    void faultResetClearsALatchedFault();
    void stationAddressChangesAtStation255();
    void repliesCollideWithSeveralStations();
    void broadcastActsWithoutReply();
    void faultsShowOnTheLine_data();
    void faultsShowOnTheLine();
    void clampedWriteEchoesTheValueAskedFor();
    void sameSeedSameRun();
    void collisionDecodingKeepsASingleFrame();
    void solarDayDrivesTheLiveRegisters();
    void mainsComesBackInSteps();
    void batteryFollowsChargeAndDischarge();
    void dailyEnergyPagesHoldHistoryAndToday();
    void requestLogSaysWhatHappened();
    void survivesAnyBytes();
};

void TestSimBus::crcMatchesKnownFrames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<quint16>("crc");
    // Reference values from the Modbus over serial line guide, the
    // catalogue check value of CRC-16/MODBUS, and a program request.
    QTest::newRow("check value") << QByteArray("123456789") << quint16(0x4B37);
    QTest::newRow("read 10 from 0") << bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}) << quint16(0xCDC5);
    QTest::newRow("exception 2") << bytes({0x01, 0x83, 0x02}) << quint16(0xF1C0);
    QTest::newRow("guide example") << bytes({0x02, 0x07}) << quint16(0x1241);
}

void TestSimBus::crcMatchesKnownFrames()
{
    QFETCH(QByteArray, frame);
    QFETCH(quint16, crc);
    QCOMPARE(SimRtu::crc16(frame), crc);
    QVERIFY(SimRtu::hasValidCrc(SimRtu::withCrc(frame)));
    // A CRC run over a frame and its own CRC gives 0 only when the two bytes were appended low
    // byte first, so this also fixes their order: 0xCDC5 goes out as C5 CD.
    QCOMPARE(SimRtu::crc16(SimRtu::withCrc(frame)), quint16(0));
}

void TestSimBus::requestsArriveInPieces()
{
    Rig rig;
    const QByteArray frame = readRequest(1, 100, 6);
    // The eight bytes come as 3, 2 and 3, one millisecond apart. That pause must not end the
    // frame, and after five bytes there must be no answer yet. With no delay planned, the reply is
    // due at the moment the last byte arrives.
    rig.bus.receive(frame.left(3), 1000);
    rig.bus.receive(frame.mid(3, 2), 2000);
    QVERIFY(rig.bus.takeDue(2500).isEmpty());
    rig.bus.receive(frame.mid(5), 3000);
    QCOMPARE(registersOf(rig.bus.takeDue(3000)).size(), 6);
}

// The length of a frame with an unknown function cannot be told from its bytes, so only the
// silence after it marks the end. The two calls check both sides of that limit: one microsecond
// early gives nothing, the exact moment gives the exception.
void TestSimBus::unknownFunctionEndsAtSilence()
{
    Rig rig;
    rig.bus.receive(request({1, 0x41, 0x12, 0x34}), 1000);
    QVERIFY(rig.bus.takeDue(1000 + LineTiming::kFrameSilenceUs - 1).isEmpty());
    const QByteArray reply = rig.bus.takeDue(1000 + LineTiming::kFrameSilenceUs);
    QCOMPARE(exceptionOf(reply), int(SimRtu::IllegalFunction));
}

void TestSimBus::noiseIsDroppedUntilSilence()
{
    Rig rig;
    QByteArray broken = readRequest(1, 0, 10);
    // Flips one bit in the high byte of the count and leaves the CRC as it was, so the two no
    // longer match.
    broken[4] = char(broken[4] ^ 1);
    // A valid frame right behind a broken one is lost with it ...
    QVERIFY(rig.send(broken + readRequest(1, 0, 10), 10'000).isEmpty());
    // ... while one after the line went quiet is answered.
    QCOMPARE(registersOf(rig.send(readRequest(1, 0, 10), 20'000)).size(), 10);
}

void TestSimBus::servesEveryRegisterTheProgramUses_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::newRow("status block") << 0 << 10;
    QTest::newRow("measurements") << 100 << 6;
    QTest::newRow("pv and temperatures") << 106 << 6;
    QTest::newRow("fault record") << 400 << 40;
    QTest::newRow("energy page 1") << 1000 << 32;
    // Page n starts at 1000 + 32 * (n - 1), so page 24 starts at 1000 + 736 = 1736 and ends at
    // 1767.
    QTest::newRow("energy page 24") << 1736 << 32;
    QTest::newRow("clock") << 200 << 3;
    for (int reg : {204, 10005, 10006, 10008, 10009, 10017, 10033, 10046, 10514, 10543, 11025, 11026,
                    20000, 20001, 20002, 20003, 20007, 20008, 20009, 20010})
        QTest::addRow("register %d", reg) << reg << 1;
}

// A refused read gives an empty list, so comparing the size shows both that the block is served
// and that it is complete.
void TestSimBus::servesEveryRegisterTheProgramUses()
{
    QFETCH(int, start);
    QFETCH(int, count);
    Rig rig;
    QCOMPARE(rig.read(start, count).size(), count);
}

void TestSimBus::refusesRegistersItDoesNotHave_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("code");
    QTest::newRow("past the status block") << 0 << 11 << int(SimRtu::IllegalDataAddress);
    QTest::newRow("past the live block") << 106 << 7 << int(SimRtu::IllegalDataAddress);
    QTest::newRow("between clock and screen version") << 203 << 1 << int(SimRtu::IllegalDataAddress);
    // 1767 is the last register of the last page and exists, but the second one does not. The
    // whole read is refused rather than shortened.
    QTest::newRow("after the energy pages") << 1767 << 2 << int(SimRtu::IllegalDataAddress);
    QTest::newRow("unknown setting") << 10007 << 1 << int(SimRtu::IllegalDataAddress);
    QTest::newRow("no registers") << 100 << 0 << int(SimRtu::IllegalDataValue);
    // Modbus allows at most 125 registers in one read. The range 1000 to 1125 lies inside the
    // energy pages, so the refusal can only come from the count.
    QTest::newRow("too many") << 1000 << 126 << int(SimRtu::IllegalDataValue);
}

void TestSimBus::refusesRegistersItDoesNotHave()
{
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(int, code);
    Rig rig;
    QCOMPARE(exceptionOf(rig.send(readRequest(1, start, count))), code);
}

void TestSimBus::identificationFollowsTheObjectLayout_data()
{
    QTest::addColumn<int>("objectId");
    QTest::newRow("object 0") << 0;
    QTest::newRow("object 1") << 1;
}

void TestSimBus::identificationFollowsTheObjectLayout()
{
    QFETCH(int, objectId);
    Rig rig;
    // Function 43 with type 14 is the Modbus request for device identification; the last byte is
    // the object asked for.
    const QByteArray reply = rig.send(request({1, 43, 14, 1, objectId}));
    QCOMPARE(reply.size(), DeviceIdentity::kReplySize);
    QVERIFY(SimRtu::hasValidCrc(reply));

    // Header, then object id, length and text for each of the three objects.
    QByteArray expected = bytes({1, 43, 14, 1, 1, 0, 0, 1});
    auto object = [&](int id, const char *text) {
        expected.append(char(id));
        expected.append(char(qstrlen(text)));
        expected.append(text);
    };
    // The first entry carries the requested id but the vendor text, followed by entries 1 and 2.
    // For object 1 the ids in the reply are therefore 1, 1, 2. The revision text also depends on
    // the requested object.
    object(objectId, DeviceIdentity::kVendorText);
    object(1, DeviceIdentity::kProductCode);
    object(2, DeviceIdentity::kRevisionText[objectId]);
    // The CRC was checked above and is cut off here. Hex text makes a failure readable.
    QCOMPARE(reply.left(reply.size() - 2).toHex(' '), expected.toHex(' '));

    QCOMPARE(exceptionOf(rig.send(request({1, 43, 14, 1, 2}))), int(SimRtu::IllegalDataAddress));
    // Another type byte under function 43 is refused as an unknown function, while an unknown
    // object id above is refused as a bad address.
    QCOMPARE(exceptionOf(rig.send(request({1, 43, 13, 1, 0}))), int(SimRtu::IllegalFunction));
}

void TestSimBus::clockTakesTheProgramsFrame()
{
    Rig rig;
    // Five registers announced, five bytes: 2024-06-15 14:30.
    const QByteArray frame = request({1, 16, 0x00, 0xC8, 0x00, 0x05, 0x05, 24, 6, 15, 14, 30});
    // Seven bytes of header, five of data and two of CRC. A standard write would carry two data
    // bytes for each register, ten here, so the receiver has to treat this frame as a special
    // case.
    QCOMPARE(frame.size(), 14);
    const QByteArray reply = rig.send(frame, 5 * kSecond);
    // The answer repeats the first six bytes, start and count included, with a CRC of its own.
    QCOMPARE(reply.toHex(' '), request({1, 16, 0x00, 0xC8, 0x00, 0x05}).toHex(' '));
    // Each register packs two fields as decimal digits: year 24 and month 6 give 24 * 100 + 6 =
    // 2406, day and hour give 1514, minute and second give 3000. The read follows 50 ms later, so
    // the seconds are still 0.
    QCOMPARE(rig.read(200, 3, 1), (QList<quint16>{2406, 1514, 3000}));

    // The clock runs on from there.
    rig.send(readRequest(1, 0, 1), 5 * kSecond + 75 * kSecond);
    // 75 seconds after 14:30:00 it is 14:31:15, hence 3115. The date and hour register stays the
    // same.
    QCOMPARE(rig.read(201, 2), (QList<quint16>{1514, 3115}));
}

void TestSimBus::clockRejectsImpossibleDates()
{
    Rig rig;
    QCOMPARE(exceptionOf(rig.send(request({1, 16, 0, 200, 0, 5, 5, 24, 13, 1, 0, 0}))), int(SimRtu::IllegalDataValue));
    // Day 30 is a valid number on its own; the refusal shows that the date is checked against the
    // length of the month.
    QCOMPARE(exceptionOf(rig.send(request({1, 16, 0, 200, 0, 5, 5, 24, 2, 30, 0, 0}))), int(SimRtu::IllegalDataValue));
    QCOMPARE(exceptionOf(rig.send(request({1, 16, 0, 200, 0, 5, 5, 24, 2, 3, 24, 0}))), int(SimRtu::IllegalDataValue));
    // A standard write of those registers is not how the clock is set.
    QCOMPARE(exceptionOf(rig.send(request({1, 16, 0, 200, 0, 1, 2, 0x09, 0x66}))), int(SimRtu::IllegalDataAddress));
}

void TestSimBus::settingsAreWrittenAndChecked_data()
{
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("value");
    // Code 0 marks a write that must be accepted; other values are the exception expected.
    QTest::addColumn<int>("code");
    QTest::newRow("nominal 120 V") << 10005 << 120 << 0;
    QTest::newRow("nominal 240 V") << 10005 << 240 << 0;
    QTest::newRow("nominal 160 V") << 10005 << 160 << int(SimRtu::IllegalDataValue);
    QTest::newRow("flags, every bit") << 10008 << 0xFFFF << 0;
    QTest::newRow("language Chinese") << 10009 << 1 << 0;
    QTest::newRow("language 2") << 10009 << 2 << int(SimRtu::IllegalDataValue);
    QTest::newRow("role phase C") << 10046 << 3 << 0;
    QTest::newRow("role 4") << 10046 << 4 << int(SimRtu::IllegalDataValue);
    QTest::newRow("lithium") << 10514 << 3 << 0;
    QTest::newRow("battery type 4") << 10514 << 4 << int(SimRtu::IllegalDataValue);
    QTest::newRow("rating is read-only") << 10017 << 100 << int(SimRtu::IllegalDataAddress);
    QTest::newRow("battery voltage is read-only") << 10006 << 240 << int(SimRtu::IllegalDataAddress);
    QTest::newRow("live value is read-only") << 101 << 230 << int(SimRtu::IllegalDataAddress);
    QTest::newRow("no such register") << 10007 << 1 << int(SimRtu::IllegalDataAddress);
}

void TestSimBus::settingsAreWrittenAndChecked()
{
    QFETCH(int, reg);
    QFETCH(int, value);
    QFETCH(int, code);
    Rig rig;
    // Read before the write, so that a refused value can be shown to have left the register alone.
    // For register 10007, which does not exist, both reads give the same 0xDEAD.
    const quint16 before = rig.word(reg);
    const QByteArray frame = writeRequest(1, reg, value);
    const QByteArray reply = rig.send(frame);
    if (code == 0) {
        QCOMPARE(reply.toHex(' '), frame.toHex(' '));
        QCOMPARE(rig.word(reg), quint16(value));
    } else {
        QCOMPARE(exceptionOf(reply), code);
        QCOMPARE(rig.word(reg), before);
    }
}

// Register 0 means different things in the two directions: reading gives status bits, writing
// gives a command. Here 5 stops the output, 0 starts it again, 10 and 9 switch the alarm off and
// on, 7 clears the fault record, and 8 is no command.
void TestSimBus::commandsChangeWhatIsReported()
{
    Rig rig;
    rig.send(readRequest(1, 0, 1), 10 * kSecond);
    rig.inverter().setGridMode(GridMode::AlwaysOff);
    rig.inverter().setStateOfCharge(0.8);
    QVERIFY(rig.word(0) & SimInverter::kInverterWorking);
    QVERIFY(rig.word(101) > 200);

    // Eight bytes are the echo of an accepted write; a refusal would have five.
    QCOMPARE(rig.write(0, 5).size(), 8);
    quint16 status = rig.word(0);
    QVERIFY(status & SimInverter::kForcedShutdown);
    QVERIFY(!(status & SimInverter::kInverterWorking));
    QCOMPARE(rig.word(101), quint16(0));

    rig.write(0, 0);
    status = rig.word(0);
    QVERIFY(!(status & SimInverter::kForcedShutdown));
    QVERIFY(status & SimInverter::kInverterWorking);

    rig.write(0, 10);
    QVERIFY(rig.word(10008) & SimInverter::kFlagAlarmOff);
    rig.write(0, 9);
    QVERIFY(!(rig.word(10008) & SimInverter::kFlagAlarmOff));

    // The record must hold something first, otherwise clearing it would prove nothing.
    QVERIFY(rig.read(400, 40) != QList<quint16>(40, 0));
    rig.write(0, 7);
    QCOMPARE(rig.read(400, 40), QList<quint16>(40, 0));

    QCOMPARE(exceptionOf(rig.write(0, 8)), int(SimRtu::IllegalDataValue));
}

void TestSimBus::faultResetClearsALatchedFault()
{
    // Midnight, no mains, an empty battery: the inverter stops with
    // "Battery Low Voltage" and records it.
    SimBus::Settings settings = quietGrid();
    settings.worldStart = QDateTime(QDate(2024, 6, 15), QTime(0, 0), Qt::UTC);
    settings.grid = GridMode::AlwaysOff;
    Rig rig(settings);
    rig.inverter().setStateOfCharge(0.0);
    rig.send(readRequest(1, 0, 1), 3 * kSecond);
    QCOMPARE(rig.word(6), SimInverter::kCodeBatteryLow);
    // Register 6 shows the present fault, register 400 the first entry of the fault record; the
    // same event must reach both.
    QCOMPARE(rig.word(400), SimInverter::kCodeBatteryLow);
    QVERIFY(!(rig.word(0) & SimInverter::kInverterWorking));

    rig.inverter().setStateOfCharge(0.6);
    QCOMPARE(rig.word(6), SimInverter::kCodeBatteryLow); // latched until reset
    // The reset comes after the battery has been refilled, so the cause is gone and the inverter
    // can start again.
    rig.write(0, 6);
    QCOMPARE(rig.word(6), quint16(0));
    QVERIFY(rig.word(0) & SimInverter::kInverterWorking);
}

// Station 255 reaches an inverter whatever its address is, so the address can be changed without
// knowing the old one. After the change the device answers at 255 and 7, and requests to 1 meet
// silence, not an exception.
void TestSimBus::stationAddressChangesAtStation255()
{
    Rig rig;
    const QByteArray frame = writeRequest(255, 10033, 7);
    QCOMPARE(rig.send(frame).toHex(' '), frame.toHex(' '));
    QCOMPARE(rig.read(10033, 1, 255), QList<quint16>{7});
    QCOMPARE(rig.read(10033, 1, 7), QList<quint16>{7});
    QVERIFY(rig.send(readRequest(1, 0, 10)).isEmpty());
    // 247 is the highest station address in Modbus, so 248 is the first one that must be refused.
    QCOMPARE(exceptionOf(rig.write(10033, 248, 7)), int(SimRtu::IllegalDataValue));
}

// With two inverters, a request to 255 is answered by both at once and the replies garble each
// other on the line. The write still takes effect in both, so a missing echo does not mean that
// nothing was changed.
void TestSimBus::repliesCollideWithSeveralStations()
{
    Rig rig;
    rig.bus.addInverter(2);
    const QByteArray reply = rig.send(writeRequest(255, 10033, 9));
    // Both took the write; what reached the master is no valid echo.
    QVERIFY(!reply.isEmpty());
    QVERIFY(reply != writeRequest(255, 10033, 9));
    QVERIFY(!SimRtu::hasValidCrc(reply));
    QVERIFY(registersOf(rig.send(readRequest(255, 10033, 1))).isEmpty());
    // Both devices have moved to address 9, so the old address is empty and a lookup gives a null
    // pointer.
    QCOMPARE(rig.bus.inverterAt(1), nullptr);
    QVERIFY(rig.bus.inverterAt(9));
}

// Station 0 is the Modbus broadcast address. As no reply comes back, the effect has to be read
// from each station separately.
void TestSimBus::broadcastActsWithoutReply()
{
    Rig rig;
    rig.bus.addInverter(2);
    QVERIFY(rig.send(writeRequest(0, 10009, 1)).isEmpty());
    QCOMPARE(rig.read(10009, 1, 1), QList<quint16>{1});
    QCOMPARE(rig.read(10009, 1, 2), QList<quint16>{1});
}

void TestSimBus::faultsShowOnTheLine_data()
{
    QTest::addColumn<FaultPlan>("plan");
    FaultPlan plan;
    plan.silent = true;
    QTest::newRow("silent") << plan;
    // Resetting the plan before each new case keeps faults from adding up.
    plan = {};
    plan.exceptionCode = 6;
    QTest::newRow("exception") << plan;
    plan = {};
    plan.corruptCrcShare = 1;
    QTest::newRow("corrupt crc") << plan;
    plan = {};
    plan.delayMs = 250;
    QTest::newRow("delay") << plan;
    plan = {};
    plan.splitPieces = 3;
    plan.splitGapMs = 15;
    QTest::newRow("split") << plan;
    plan = {};
    plan.linePaced = true;
    QTest::newRow("line rate") << plan;
    // No reset before this row: the line pacing of the row above stays on and is combined with a
    // delay and a split.
    plan.delayMs = 40;
    plan.splitPieces = 2;
    QTest::newRow("late, split and paced") << plan;
}

void TestSimBus::faultsShowOnTheLine()
{
    QFETCH(FaultPlan, plan);
    Rig rig;
    QVERIFY(rig.bus.setFaultPlan(1, plan));
    const qint64 sent = 10 * kSecond;
    // Uses receive() and takeDue() rather than transact(), so that the pieces and their times can
    // be seen one by one.
    rig.bus.receive(readRequest(1, 0, 10), sent);

    // Collect the reply piece by piece with the time each piece is due.
    QList<QPair<qint64, QByteArray>> pieces;
    // nextEventUs() is negative when nothing is waiting. Taking what is due at exactly that time
    // removes it, so the loop ends after the last piece.
    for (qint64 next = rig.bus.nextEventUs(); next >= 0; next = rig.bus.nextEventUs())
        pieces.append({next - sent, rig.bus.takeDue(next)});
    QByteArray reply;
    for (const auto &piece : pieces)
        reply += piece.second;

    if (plan.silent) {
        QVERIFY(reply.isEmpty());
        return;
    }
    if (plan.exceptionCode) {
        QCOMPARE(exceptionOf(reply), 6);
        return;
    }
    QCOMPARE(reply.size(), 25);
    if (plan.corruptCrcShare > 0) {
        QVERIFY(!SimRtu::hasValidCrc(reply));
        // Station, function and byte count stay intact, so a master can see which reply was
        // damaged.
        QCOMPARE(reply.left(3), bytes({1, 3, 20}));
        return;
    }
    QCOMPARE(registersOf(reply).size(), 10);

    const qint64 start = qint64(plan.delayMs) * 1000;
    // Without a split there is no gap, so the last piece's time can be computed by one formula for
    // both paced rows.
    const qint64 gap = plan.splitPieces > 1 ? qint64(plan.splitGapMs) * 1000 : 0;
    // A byte counts as received at its end, so on a paced line the first one arrives one byte time
    // after the start.
    QCOMPARE(pieces.first().first, start + (plan.linePaced ? LineTiming::bytesToUs(1) : 0));
    if (plan.linePaced) {
        // One byte at a time, 1.0417 ms apart, 26.04 ms for 25 bytes, plus
        // the gap between the pieces.
        QCOMPARE(pieces.size(), 25);
        QCOMPARE(pieces.last().first, start + LineTiming::bytesToUs(25) + (plan.splitPieces - 1) * gap);
    } else if (plan.splitPieces > 1) {
        QCOMPARE(pieces.size(), plan.splitPieces);
        // Gaps lie between pieces, one fewer than there are pieces: three pieces with 15 ms gaps
        // arrive at 0, 15 and 30 ms.
        QCOMPARE(pieces.last().first, start + (plan.splitPieces - 1) * gap);
    } else {
        QCOMPARE(pieces.size(), 1);
    }
}

// The limits 200 and 240 turn a written 250 into 240, yet the echo still shows 250. An echo
// therefore does not prove what was stored; only reading back does. A value inside the limits,
// such as 230, is kept.
void TestSimBus::clampedWriteEchoesTheValueAskedFor()
{
    Rig rig;
    FaultPlan plan;
    plan.clamps.append({10005, 200, 240});
    rig.bus.setFaultPlan(1, plan);
    const QByteArray frame = writeRequest(1, 10005, 250);
    QCOMPARE(rig.send(frame).toHex(' '), frame.toHex(' '));
    QCOMPARE(rig.word(10005), quint16(240));
    rig.write(10005, 230);
    QCOMPARE(rig.word(10005), quint16(230));
}

void TestSimBus::sameSeedSameRun()
{
    auto run = [](quint64 seed) {
        SimBus::Settings settings;
        settings.seed = seed;
        settings.daySpeed = 600;
        SimBus bus(settings);
        bus.addInverter(1);
        bus.addInverter(2);
        FaultPlan plan;
        plan.corruptCrcShare = 0.5;
        bus.setFaultPlan(2, plan);
        QByteArray trace;
        for (int i = 0; i < 40; ++i) {
            const qint64 t = qint64(i) * 3 * kSecond;
            // Stations alternate while every third request asks for the status block, so within
            // six requests both stations have been asked for both blocks. The replies are joined,
            // which makes a single differing byte visible.
            trace += bus.transact(readRequest(1 + i % 2, i % 3 == 0 ? 0 : 100, i % 3 == 0 ? 10 : 12), t);
        }
        return trace;
    };
    const QByteArray first = run(42);
    // Each run builds its own bus, so equal traces show that readings and damaged CRCs depend on
    // the seed and the request times alone.
    QCOMPARE(run(42), first);
    QVERIFY(run(43) != first);
}

void TestSimBus::collisionDecodingKeepsASingleFrame()
{
    const QByteArray frame = readRequest(1, 100, 6);
    const QList<BusCollision::ReceivedByte> alone = BusCollision::receive({{frame, 3}});
    QByteArray decoded;
    for (const auto &b : alone)
        decoded.append(char(b.value));
    QCOMPARE(decoded.toHex(' '), frame.toHex(' '));
    // A byte takes ten bits on the line: start, eight data bits and stop. Eight bytes starting at
    // bit 3 therefore end at bit 83.
    QCOMPARE(alone.last().endBit, 3 + 10 * frame.size());

    // The same frame from two devices one bit apart is garbled.
    decoded.clear();
    for (const auto &b : BusCollision::receive({{frame, 3}, {frame, 4}}))
        decoded.append(char(b.value));
    QVERIFY(decoded != frame);
}

void TestSimBus::solarDayDrivesTheLiveRegisters()
{
    // Start at midnight and let an hour of the day pass per second.
    SimBus::Settings settings = quietGrid();
    settings.worldStart = QDateTime(QDate(2024, 6, 15), QTime(0, 0), Qt::UTC);
    // One second on the bus is one hour of the day, so the times in seconds below read as hours.
    settings.daySpeed = 3600;
    settings.grid = GridMode::AlwaysOff;
    Rig rig(settings);

    rig.send(readRequest(1, 0, 1), 1 * kSecond); // 01:00
    QVERIFY(rig.word(2) & SimInverter::kPvLow);
    QVERIFY(!(rig.word(2) & SimInverter::kMpptCharging));
    QCOMPARE(rig.word(103), quint16(0));
    QVERIFY(rig.word(106) < 1200);

    rig.send(readRequest(1, 0, 1), 12 * kSecond); // noon
    // The status is read once and both bits are tested on that copy, since each further read moves
    // the day on by three minutes. The last check below runs at about 12:21.
    const quint16 status = rig.word(2);
    QVERIFY(!(status & SimInverter::kPvLow));
    QVERIFY(status & SimInverter::kMpptCharging);
    QVERIFY(rig.word(106) > 2000);
    QVERIFY(rig.word(103) > 0);
    QVERIFY(rig.word(107) > 0);
    QVERIFY(rig.word(0) & SimInverter::kInverterWorking);
    QVERIFY(!(rig.word(1) & SimInverter::kMainsInput));
    QCOMPARE(rig.word(102), quint16(0));
}

void TestSimBus::mainsComesBackInSteps()
{
    SimBus::Settings settings = quietGrid();
    settings.grid = GridMode::AlwaysOff;
    Rig rig(settings);
    rig.inverter().setStateOfCharge(0.8);
    // Mains priority: once locked, the load goes through the relay.
    rig.write(10008, rig.word(10008) & ~SimInverter::kFlagPrioritySolar, 1);
    rig.send(readRequest(1, 0, 1), 10 * kSecond);
    // The mask covers the three mains steps in register 1: input present, frequency accepted,
    // locked.
    QCOMPARE(rig.word(1) & 0x0007, 0);
    QVERIFY(rig.word(0) & SimInverter::kInverterWorking);

    rig.inverter().setGridMode(GridMode::AlwaysOn);
    // Read 50 ms after the last request, so only the presence of the mains may show. The next step
    // must be there by the 12 second mark and the lock by the 15 second mark.
    QCOMPARE(rig.word(1) & 0x0007, int(SimInverter::kMainsInput));
    rig.send(readRequest(1, 0, 1), 12 * kSecond);
    QCOMPARE(rig.word(1) & 0x0007, int(SimInverter::kMainsInput | SimInverter::kFrequencyQualified));
    rig.send(readRequest(1, 0, 1), 15 * kSecond);
    QCOMPARE(rig.word(1) & 0x0007, 0x0007);
    const quint16 status = rig.word(0);
    QVERIFY(status & SimInverter::kRelayPulled);
    // Once the relay carries the load, the inverter has to stop working; both states are taken
    // from one read.
    QVERIFY(!(status & SimInverter::kInverterWorking));
    QVERIFY(rig.word(102) >= 210 && rig.word(102) <= 250);

    // A frequency setting that does not match the mains: no lock.
    rig.write(10008, rig.word(10008) | SimInverter::kFlag60Hz);
    // Changing the frequency flag drops both later steps at the next read, while the mains still
    // count as present.
    QCOMPARE(rig.word(1) & 0x0007, int(SimInverter::kMainsInput));
    QVERIFY(rig.word(0) & SimInverter::kOutput60Hz);
}

void TestSimBus::batteryFollowsChargeAndDischarge()
{
    SimBus::Settings settings = quietGrid();
    settings.worldStart = QDateTime(QDate(2024, 6, 15), QTime(8, 0), Qt::UTC);
    settings.grid = GridMode::AlwaysOff;
    // A minute on the bus is an hour of the day: four minutes lead from 8:00 to 12:00 and fourteen
    // to 22:00.
    settings.daySpeed = 60;
    Rig rig(settings);
    rig.inverter().setStateOfCharge(0.3);
    const quint16 morningLevel = rig.word(111);
    const quint16 morningVolts = rig.word(105);
    rig.send(readRequest(1, 0, 1), 4 * 60 * kSecond); // 12:00, after a sunny morning
    // A margin of 10 keeps a small change in the reading from passing for a charged battery.
    QVERIFY(rig.word(111) > morningLevel + 10);
    QVERIFY(rig.word(105) > morningVolts);
    const quint16 noonLevel = rig.word(111);
    rig.send(readRequest(1, 0, 1), 14 * 60 * kSecond); // 22:00, evening on the battery
    QVERIFY(rig.word(111) < noonLevel);
    QVERIFY(!(rig.word(2) & SimInverter::kMpptCharging));
}

void TestSimBus::dailyEnergyPagesHoldHistoryAndToday()
{
    SimBus::Settings settings = quietGrid();
    settings.worldStart = QDateTime(QDate(2024, 6, 15), QTime(9, 0), Qt::UTC);
    settings.daySpeed = 3600;
    Rig rig(settings);

    QList<quint16> page1 = rig.read(1000, 32);
    // The first register of a page holds the month in the high byte and the year in the low one:
    // 0x06 is June and 0x18 is 24. Day d follows at offset d, so June 15 is register 1015.
    QCOMPARE(page1[0], quint16(0x0618));
    QVERIFY(!(page1[14] & 0x8000));        // June 14 has a value
    QCOMPARE(page1[16], quint16(0xFFFF));  // June 16 has none yet
    // Pages run backwards in time, so the second one holds May.
    QCOMPARE(rig.read(1032)[0], quint16(0x0518));
    QCOMPARE(rig.read(1736, 32), QList<quint16>(32, 0xFFFF)); // never filled

    rig.send(readRequest(1, 0, 1), 6 * kSecond); // 15:00
    const quint16 afternoon = rig.read(1015)[0];
    // A value with the top bit set counts as no entry, so today's figure has to stay below 0x8000.
    QVERIFY(afternoon > 0 && afternoon < 0x8000);
    rig.send(readRequest(1, 0, 1), 17 * kSecond); // June 16, 02:00
    QVERIFY(rig.read(1015)[0] > afternoon);
    // Two hours after midnight the new day has an entry of 0, no longer the 0xFFFF of a day still
    // to come.
    QCOMPARE(rig.read(1016)[0], quint16(0));

    // A clock set into the next month starts a new page.
    rig.send(request({1, 16, 0, 200, 0, 5, 5, 24, 7, 1, 12, 0}));
    rig.send(readRequest(1, 0, 1), 18 * kSecond);
    QCOMPARE(rig.read(1000)[0], quint16(0x0718));
    // The new month takes the first page and June moves to the second with its heading unchanged.
    QCOMPARE(rig.read(1032)[0], quint16(0x0618));
}

void TestSimBus::requestLogSaysWhatHappened()
{
    Rig rig;
    rig.bus.addInverter(2);
    QStringList lines;
    // The observer is called for each request, answered or not, so the eight frames sent below
    // must give eight lines.
    rig.bus.setRequestObserver([&](const RequestRecord &r) { lines.append(r.toLogLine()); });
    FaultPlan plan;
    plan.silent = true;
    rig.bus.setFaultPlan(2, plan);

    rig.send(readRequest(1, 100, 2), 1'500'000);
    rig.send(writeRequest(1, 10009, 1));
    rig.send(readRequest(2, 0, 1));
    rig.send(readRequest(5, 0, 1));
    rig.send(readRequest(1, 300, 1));
    rig.send(request({1, 43, 14, 1, 1}));
    rig.send(request({1, 16, 0, 200, 0, 5, 5, 24, 6, 15, 14, 30}));
    QByteArray broken = readRequest(1, 0, 1);
    // Changes the register number after the CRC was computed. The log line then names station and
    // function but no register, since the fields of such a frame cannot be relied on.
    broken[2] = 9;
    rig.send(broken);

    QCOMPARE(lines.size(), 8);
    // Live readings are not fixed values, so only the parts before and after them are compared.
    // This is also the one line whose time is checked: 1'500'000 microseconds are printed as
    // 1.500000.
    QVERIFY(lines[0].startsWith(QStringLiteral("1.500000 station=1 function=3 register=100 count=2 values=")));
    QVERIFY(lines[0].endsWith(QStringLiteral(" answered=yes")));
    // Cuts off the first field, the time, and compares the rest exactly.
    QCOMPARE(lines[1].section(' ', 1), QStringLiteral("station=1 function=6 register=10009 count=1 values=1 answered=yes"));
    QCOMPARE(lines[2].section(' ', 1), QStringLiteral("station=2 function=3 register=0 count=1 answered=no:silent"));
    QCOMPARE(lines[3].section(' ', 1), QStringLiteral("station=5 function=3 register=0 count=1 answered=no:unknown-station"));
    QCOMPARE(lines[4].section(' ', 1), QStringLiteral("station=1 function=3 register=300 count=1 answered=exception:2"));
    QCOMPARE(lines[5].section(' ', 1), QStringLiteral("station=1 function=43 object=1 answered=yes"));
    QCOMPARE(lines[6].section(' ', 1), QStringLiteral("station=1 function=16 register=200 count=5 values=24,6,15,14,30 answered=yes"));
    QCOMPARE(lines[7].section(' ', 1), QStringLiteral("station=1 function=3 answered=no:bad-crc"));
}

void TestSimBus::survivesAnyBytes()
{
    // Noise, truncated and foreign frames, valid frames with odd fields, in
    // chunks with and without pauses: nothing may crash or stall the bus,
    // and a proper request is answered afterwards.
    SimBus::Settings settings = quietGrid();
    settings.daySpeed = 500;
    SimBus bus(settings);
    bus.addInverter(1);
    bus.addInverter(255 - 8);
    // A fixed seed repeats the same bytes and pauses on every run, so a failure can be reproduced.
    SimRandom random(2024);
    qint64 now = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray chunk;
        const int length = random.between(1, 24);
        for (int i = 0; i < length; ++i)
            chunk.append(char(random.between(0, 255)));
        switch (random.between(0, 3)) {
        case 0: // a frame with a valid CRC and arbitrary content
            chunk[0] = char(random.chance(0.5) ? 1 : random.between(0, 255));
            chunk = SimRtu::withCrc(chunk);
            break;
        case 1: // one of the known functions with arbitrary fields
            chunk[0] = char(1);
            // A chunk may be a single byte long and then has no function byte to replace.
            if (chunk.size() > 1)
                chunk[1] = char(QList<int>{3, 6, 16, 43}[random.between(0, 3)]);
            chunk = SimRtu::withCrc(chunk);
            break;
        default:
            break;
        }
        // Long pauses of 5 to 400 ms let frames end, while short ones of up to 3 ms let chunks run
        // into each other. Time only moves forward.
        now += random.chance(0.3) ? random.between(5000, 400000) : random.between(0, 3000);
        bus.receive(chunk, now);
        bus.takeDue(now);
    }
    // Ten quiet seconds end any frame still open, and the loop then fetches replies still waiting,
    // so that the last request meets an idle bus.
    now += 10 * kSecond;
    bus.takeDue(now);
    while (bus.nextEventUs() >= 0)
        bus.takeDue(bus.nextEventUs());
    QCOMPARE(registersOf(bus.transact(readRequest(1, 100, 6), now + kSecond)).size(), 6);
}

// Needs no GUI application, since this test draws nothing, so it also runs without a display.
QTEST_GUILESS_MAIN(TestSimBus)
#include "tst_sim_bus.moc"
