// The bus of one port with several clients on it: which request goes when
// the line is free, what each client is told, and that the line's rules
// (one request at a time, a copy only while a late answer may come) hold
// across clients. The devices are played on the in-process wire; the clock
// is the test's.

#include "bus_client.h"
#include "in_process_wire.h"
#include "modbus_bus.h"
#include "rtu_frames.h"

#include <QTest>

using TestFrames::bytes;
using TestFrames::withCrc;

namespace {

constexpr quint16 kPort = 13;

// The devices: each read is logged as "station:start", answered at once
// with register values start, start+1, … unless the station is silent or
// the answer is held back for the test to deliver.
class Devices : public QObject
{
public:
    explicit Devices(InProcessWire &wire)
        : m_wire(wire)
    {
        connect(&wire, &InProcessWire::hostSent, this, [this](const QByteArray &frame) {
            const auto byte = [&frame](int i) { return int(quint8(frame.at(i))); };
            const int station = byte(0);
            const int start = (byte(2) << 8) | byte(3);
            requests << QStringLiteral("%1:%2").arg(station).arg(start);
            QByteArray reply = bytes({station, 3, 2 * byte(5)});
            for (int k = 0; k < byte(5); ++k)
                reply += bytes({(start + k) >> 8, start + k});
            reply = withCrc(reply);
            if (silentStations.contains(station))
                return;
            if (holdReplies)
                held << reply;
            else
                m_wire.deliverToHost(reply);
        });
    }

    void deliverHeld()
    {
        for (const QByteArray &reply : std::exchange(held, {}))
            m_wire.deliverToHost(reply);
    }

    QStringList requests;
    QSet<int> silentStations;
    bool holdReplies = false;
    QList<QByteArray> held;

private:
    InProcessWire &m_wire;
};

// A client that notes how each of its requests ended, as
// "station:start outcome", and can ask again from its completion.
struct Recorder
{
    Recorder(std::shared_ptr<ModbusBus> bus, BusPriority priority)
        : client(std::move(bus), priority)
    {
        client.setCompletion([this](const BusRequest &asked, const BusResult &result) {
            static const QMap<BusOutcome, QString> names{
                {BusOutcome::Answered, "answered"}, {BusOutcome::Refused, "refused"},
                {BusOutcome::Damaged, "damaged"},   {BusOutcome::NoReply, "no reply"},
                {BusOutcome::PortLost, "port lost"}, {BusOutcome::NotSent, "not sent"}};
            ended << QStringLiteral("%1:%2 %3%4")
                         .arg(asked.station)
                         .arg(asked.start)
                         .arg(names.value(result.outcome))
                         .arg(result.late ? " late" : "");
            lastResult = result;
            if (onEnded)
                onEnded();
        });
    }

    BusClient client;
    QStringList ended;
    BusResult lastResult;
    std::function<void()> onEnded;
};

} // namespace

class TestModbusBus : public QObject
{
    Q_OBJECT

private:
    InProcessWire *m_wire = nullptr;
    Devices *m_devices = nullptr;
    std::shared_ptr<ModbusBus> m_bus;
    qint64 m_nowMs = 0;

    // The line's events as the event loop would bring them.
    void lineEvents()
    {
        QCoreApplication::sendPostedEvents();
        m_bus->update();
    }

private slots:
    void init()
    {
        m_wire = new InProcessWire(this);
        m_wire->install(kPort);
        m_devices = new Devices(*m_wire);
        m_bus = ModbusBus::forPort(kPort);
        m_nowMs = 0;
        m_bus->setClock([this] { return m_nowMs; });
        QVERIFY(m_bus->open());
    }

    void cleanup()
    {
        m_bus.reset();
        delete m_devices;
        delete m_wire;
        InProcessWire::uninstallAll();
    }

    // While a request is on the line, the others wait; once it is answered
    // they go one at a time, the most urgent first and, among equals, the
    // first asked.
    void priorities()
    {
        m_devices->holdReplies = true;
        Recorder poll(m_bus, BusPriority::Poll);
        Recorder background(m_bus, BusPriority::Background);
        Recorder transfer(m_bus, BusPriority::Transfer);
        Recorder laterPoll(m_bus, BusPriority::Poll);
        Recorder command(m_bus, BusPriority::Command);

        QVERIFY(poll.client.ask(BusRequest::read(1, 100, 1)));
        QVERIFY(background.client.ask(BusRequest::read(5, 500, 1)));
        QVERIFY(transfer.client.ask(BusRequest::read(2, 200, 1)));
        QVERIFY(laterPoll.client.ask(BusRequest::read(3, 300, 1)));
        QVERIFY(command.client.ask(BusRequest::read(4, 400, 1)));
        // One request of a client at a time.
        QVERIFY(!poll.client.ask(BusRequest::read(1, 101, 1)));
        QCOMPARE(m_devices->requests, QStringList{"1:100"});
        QCOMPARE(m_bus->queuedRequests(), 4);

        for (int i = 0; i < 5; ++i) {
            m_devices->deliverHeld();
            lineEvents();
        }
        QCOMPARE(m_devices->requests, (QStringList{"1:100", "4:400", "2:200", "3:300", "5:500"}));
        for (Recorder *r : {&poll, &background, &transfer, &laterPoll, &command})
            QCOMPARE(r->ended.size(), 1);
        QCOMPARE(command.ended, QStringList{"4:400 answered"});
        QCOMPARE(command.lastResult.registerAt(0), 400);
    }

    // A background reader only gets the line between the answers of a
    // client that asks again as soon as it is told: it never stands
    // between a request given up and its copy. Once the copy is given up
    // too, what may go depends on whom it asks: another station at once
    // (its answer carries its own station, so a late answer can never be
    // taken for it); the same station, or 255, which anyone answers, only
    // once no late answer can come.
    void afterARequestGivenUp_data()
    {
        QTest::addColumn<int>("station");
        QTest::addColumn<bool>("waitsForTheLateAnswer");
        QTest::newRow("another station") << 7 << false;
        QTest::newRow("the same station") << 1 << true;
        QTest::newRow("any station (255)") << 255 << true;
    }
    void afterARequestGivenUp()
    {
        QFETCH(int, station);
        QFETCH(bool, waitsForTheLateAnswer);
        m_devices->silentStations << 1;
        Recorder poll(m_bus, BusPriority::Poll);
        Recorder background(m_bus, BusPriority::Background);
        poll.client.ask(BusRequest::read(1, 100, 1));
        background.client.ask(BusRequest::read(qint16(station), 700, 1));
        QCOMPARE(m_devices->requests, QStringList{"1:100"});
        QVERIFY(!m_bus->isSilent(1));

        // Given up after the waiting time; the client asks again at once.
        poll.onEnded = [&] { poll.client.ask(BusRequest::read(1, 100, 1)); };
        m_nowMs = m_bus->waitingTimeFor(1);
        lineEvents();
        QCOMPARE(poll.ended, QStringList{"1:100 no reply"});
        QCOMPARE(m_devices->requests, (QStringList{"1:100", "1:100"}));
        QVERIFY(background.ended.isEmpty());

        // The station is silent now: its copy is waited for briefly.
        QVERIFY(m_bus->isSilent(1));
        const qint64 briefMs = m_bus->probeWaitingTimeFor(BusRequest::read(1, 100, 1));
        QVERIFY2(briefMs >= 20 && briefMs <= 200, qPrintable(QString::number(briefMs)));
        poll.onEnded = nullptr;
        const qint64 copySentMs = m_nowMs;
        m_nowMs = copySentMs + briefMs - 1;
        lineEvents();
        QCOMPARE(poll.ended.size(), 1);
        m_nowMs = copySentMs + briefMs;
        lineEvents();
        QCOMPARE(poll.ended.size(), 2);
        const QString next = QStringLiteral("%1:700").arg(station);
        if (!waitsForTheLateAnswer) {
            QCOMPARE(m_devices->requests.last(), next);
        } else {
            // The late answer may still come to the first request, asked
            // with the whole waiting time, until twice it has passed.
            m_nowMs = copySentMs + 2 * m_bus->waitingTimeFor(1) - 1;
            lineEvents();
            QCOMPARE(m_devices->requests.size(), 2);
            m_devices->silentStations.clear();
            m_nowMs += 1;
            lineEvents();
            QCOMPARE(m_devices->requests.last(), next);
        }
        lineEvents();
        QCOMPARE(background.ended, QStringList{next + " answered"});
    }

    // A station that answers again is no longer silent: it gets its whole
    // waiting time back, and the brief wait follows what its answers took.
    void silentStationComesBack()
    {
        m_devices->silentStations << 1;
        Recorder poll(m_bus, BusPriority::Poll);
        poll.client.ask(BusRequest::read(1, 100, 1));
        m_nowMs = m_bus->waitingTimeFor(1);
        lineEvents();
        QVERIFY(m_bus->isSilent(1));
        m_devices->silentStations.clear();
        m_devices->holdReplies = true;
        poll.client.ask(BusRequest::read(1, 100, 1));
        m_nowMs += 40;
        m_devices->deliverHeld();
        lineEvents();
        QCOMPARE(poll.ended.last(), QStringLiteral("1:100 answered"));
        QVERIFY(!m_bus->isSilent(1));
        // Twice the 40 ms the answer took, and a margin.
        QCOMPARE(m_bus->probeWaitingTimeFor(BusRequest::read(1, 100, 1)), 85);
        // A transfer to a silent station is always waited for whole.
        m_nowMs += 200;
        m_devices->holdReplies = false;
        m_devices->silentStations << 1;
        poll.client.ask(BusRequest::read(1, 100, 1));
        m_nowMs += m_bus->waitingTimeFor(1);
        lineEvents();
        QVERIFY(m_bus->isSilent(1));
        Recorder transfer(m_bus, BusPriority::Transfer);
        transfer.client.ask(BusRequest::read(1, 100, 1));
        const qint64 sentMs = m_nowMs;
        m_nowMs = sentMs + m_bus->waitingTimeFor(1) - 1;
        lineEvents();
        QVERIFY(transfer.ended.isEmpty());
        m_nowMs += 1;
        lineEvents();
        QCOMPARE(transfer.ended, QStringList{"1:100 no reply"});
    }

    // A background request to a silent station in the gap before a poll
    // is given up in time for it; one that no gap holds goes after the
    // poll's next request once its patience is over, never twice in a row.
    void backgroundSharesTheLineWithAPoll()
    {
        m_devices->silentStations << 9;
        Recorder poll(m_bus, BusPriority::Poll);
        Recorder background(m_bus, BusPriority::Background);
        poll.client.expectAskAt(150);
        background.client.ask(BusRequest::read(9, 900, 6));
        QCOMPARE(m_devices->requests, QStringList{"9:900"});
        // Not known to be silent yet, but given up before the poll asks.
        m_nowMs = 144;
        lineEvents();
        QVERIFY(background.ended.isEmpty());
        m_nowMs = 145;
        lineEvents();
        QCOMPARE(background.ended, QStringList{"9:900 no reply"});
        m_nowMs = 150;
        QVERIFY(poll.client.ask(BusRequest::read(1, 100, 6)));
        QCOMPARE(m_devices->requests.last(), QStringLiteral("1:100"));

    }

    // A station given up on whose answer comes late, when nothing is
    // awaited any more, is slow, not silent: it gets its whole waiting time
    // again, and gaps too short for it no longer hold it.
    void slowStationIsNotTakenForSilent()
    {
        m_devices->holdReplies = true;
        Recorder poll(m_bus, BusPriority::Poll);
        Recorder background(m_bus, BusPriority::Background);
        poll.client.expectAskAt(150);
        background.client.ask(BusRequest::read(9, 900, 6));
        m_nowMs = 145;
        lineEvents();
        QVERIFY(m_bus->isSilent(9));
        m_nowMs = 150;
        QVERIFY(poll.client.ask(BusRequest::read(1, 100, 6)));
        m_wire->deliverToHost(m_devices->held.takeLast());
        lineEvents();
        QCOMPARE(poll.ended, QStringList{"1:100 answered"});

        m_nowMs = 300;
        m_wire->deliverToHost(m_devices->held.takeFirst());
        lineEvents();
        QVERIFY(!m_bus->isSilent(9));
        QCOMPARE(background.ended, QStringList{"9:900 no reply"});
        poll.client.expectAskAt(m_nowMs + 150);
        QVERIFY(background.client.ask(BusRequest::read(9, 900, 6)));
        QCOMPARE(m_devices->requests.count(QStringLiteral("9:900")), 1);
    }

    // A background request that no gap holds (here the poll says it asks
    // again at once) goes once its patience is over, after a request of the
    // poll's, and never twice in a row: the poll keeps at least half the
    // line.
    void backgroundThatNoGapHolds()
    {
        Recorder poll(m_bus, BusPriority::Poll);
        Recorder background(m_bus, BusPriority::Background);
        background.onEnded = [&] { background.client.ask(BusRequest::read(8, 800, 6)); };
        poll.client.expectAskAt(10);
        background.client.ask(BusRequest::read(8, 800, 6));
        while (m_nowMs < 2990) {
            m_nowMs += 10;
            lineEvents();
            poll.client.ask(BusRequest::read(1, 100, 6));
            poll.client.expectAskAt(m_nowMs + 1);
            lineEvents();
        }
        const QStringList &sent = m_devices->requests;
        const qsizetype firstBackground = sent.indexOf(QStringLiteral("8:800"));
        // One a poll step (10 ms) after its patience, each time.
        constexpr qint64 kPatienceSteps = ModbusBus::kBackgroundPatienceMs / 10;
        QVERIFY(firstBackground >= kPatienceSteps - 1);
        const qsizetype reads = sent.count(QStringLiteral("8:800"));
        QVERIFY2(reads >= 2990 / (ModbusBus::kBackgroundPatienceMs + 20) && reads <= 2990 / ModbusBus::kBackgroundPatienceMs,
                 qPrintable(QString::number(reads)));
        for (qsizetype i = 1; i < sent.size(); ++i)
            QVERIFY(!(sent[i] == QLatin1String("8:800") && sent[i - 1] == QLatin1String("8:800")));
        QVERIFY(sent.count(QStringLiteral("1:100")) >= 290);
    }

    // A client on a clock says when it asks next: a background request
    // that would still be on the line then waits, and goes after it.
    void backgroundLeavesTheLineFreeForAnExpectedAsk()
    {
        m_devices->holdReplies = true;
        Recorder poll(m_bus, BusPriority::Poll);
        Recorder background(m_bus, BusPriority::Background);
        poll.client.expectAskAt(30);
        background.client.ask(BusRequest::read(7, 700, 12));
        QVERIFY(m_devices->requests.isEmpty());
        m_nowMs = 30;
        poll.client.ask(BusRequest::read(1, 100, 6));
        QCOMPARE(m_devices->requests, QStringList{"1:100"});
        m_devices->deliverHeld();
        lineEvents();
        QCOMPARE(m_devices->requests, (QStringList{"1:100", "7:700"}));

        // A moment that passes without the ask frees the line again, a
        // little after it (timers fire late on a busy event loop). The
        // station has answered at once so far: its exchange is short.
        m_devices->deliverHeld();
        lineEvents();
        poll.client.expectAskAt(m_nowMs + 2);
        background.client.ask(BusRequest::read(7, 700, 12));
        QCOMPARE(m_devices->requests.size(), 2);
        m_nowMs += 30;
        lineEvents();
        QCOMPARE(m_devices->requests.size(), 2);
        m_nowMs += 30;
        lineEvents();
        QCOMPARE(m_devices->requests.size(), 3);
    }

    // An answer that comes after its request was given up is told to its
    // client, marked late, when the client has asked nothing since; a
    // client that has moved on never gets it for its new request.
    void lateAnswers_data()
    {
        QTest::addColumn<bool>("askedMeanwhile");
        QTest::addColumn<QStringList>("ended");
        QTest::newRow("nothing asked since") << false << QStringList{"1:100 no reply", "1:100 answered late"};
        QTest::newRow("another request asked since")
            << true << QStringList{"1:100 no reply", "1:106 answered"};
    }
    void lateAnswers()
    {
        QFETCH(bool, askedMeanwhile);
        QFETCH(QStringList, ended);
        m_devices->holdReplies = true;
        Recorder poll(m_bus, BusPriority::Poll);
        poll.client.ask(BusRequest::read(1, 100, 1));
        m_nowMs = m_bus->waitingTimeFor(1);
        lineEvents();
        if (askedMeanwhile)
            QVERIFY(poll.client.ask(BusRequest::read(1, 106, 1)));
        // The request asked meanwhile waits for the late answer, which
        // frees the line: it goes at once.
        QCOMPARE(m_devices->requests.size(), 1);
        m_devices->deliverHeld();
        lineEvents();
        QCOMPARE(m_devices->requests.size(), askedMeanwhile ? 2 : 1);
        m_devices->deliverHeld();
        lineEvents();
        QCOMPARE(poll.ended, ended);
    }

    // What a client is told for each kind of answer, or for none.
    void outcomes_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("station");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("portLost");
        QTest::addColumn<QString>("ended");
        QTest::addColumn<int>("exceptionCode");
        const QByteArray damaged = TestFrames::readReply(1, {5}).left(6) + bytes({0});
        QTest::newRow("read") << TestFrames::readReply(1, {5}) << 1 << 1 << false << "1:100 answered" << 0;
        QTest::newRow("exception") << TestFrames::exceptionReply(1, 3, 2) << 1 << 1 << false << "1:100 refused" << 2;
        QTest::newRow("damaged CRC") << damaged << 1 << 1 << false << "1:100 damaged" << 0;
        QTest::newRow("another station's frame, then nothing")
            << TestFrames::readReply(2, {5}) << 1 << 1 << false << "1:100 no reply" << 0;
        QTest::newRow("broadcast station") << QByteArray() << 0 << 1 << false << "0:100 not sent" << 0;
        QTest::newRow("no register") << QByteArray() << 1 << 0 << false << "1:100 not sent" << 0;
        QTest::newRow("port lost") << QByteArray() << 1 << 1 << true << "1:100 port lost" << 0;
    }
    void outcomes()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, station);
        QFETCH(int, count);
        QFETCH(bool, portLost);
        QFETCH(QString, ended);
        QFETCH(int, exceptionCode);
        m_devices->silentStations << 1 << 2;
        if (portLost) {
            m_wire->setBusy(true);
            m_wire->unplug();
        }
        Recorder client(m_bus, BusPriority::Poll);
        client.client.ask(BusRequest::read(qint16(station), 100, qint16(count)));
        if (!reply.isEmpty())
            m_wire->deliverToHost(reply);
        lineEvents();
        m_nowMs = m_bus->waitingTimeFor(1);
        lineEvents();
        QCOMPARE(client.ended, QStringList{ended});
        QCOMPARE(client.lastResult.exceptionCode, exceptionCode);
        QVERIFY(!client.client.busy());
    }

    // A client that withdraws is told nothing more: its queued request is
    // dropped, the one on the line runs out unheard, and the next client's
    // request goes once the line is free.
    void withdraw()
    {
        m_devices->holdReplies = true;
        Recorder first(m_bus, BusPriority::Poll);
        Recorder second(m_bus, BusPriority::Poll);
        Recorder third(m_bus, BusPriority::Poll);
        first.client.ask(BusRequest::read(1, 100, 1));
        second.client.ask(BusRequest::read(2, 200, 1));
        third.client.ask(BusRequest::read(3, 300, 1));
        first.client.withdraw();
        second.client.withdraw();
        m_devices->deliverHeld();
        lineEvents();
        m_devices->deliverHeld();
        lineEvents();
        QCOMPARE(m_devices->requests, (QStringList{"1:100", "3:300"}));
        QVERIFY(first.ended.isEmpty());
        QVERIFY(second.ended.isEmpty());
        QCOMPARE(third.ended, QStringList{"3:300 answered"});
    }

    // Every window of one port shares its bus; the port is open while one
    // of them holds it and closes with the last.
    void onePortOneBus()
    {
        std::weak_ptr<ModbusBus> held = m_bus;
        auto client = std::make_unique<BusClient>(ModbusBus::forPort(kPort), BusPriority::Transfer);
        QCOMPARE(&client->bus(), m_bus.get());
        QCOMPARE(m_wire->openCount(), 1);
        m_bus.reset();
        QVERIFY(m_wire->hostIsOpen());
        client.reset();
        QVERIFY(held.expired());
        QVERIFY(!m_wire->hostIsOpen());
        QVERIFY(ModbusBus::forPort(kPort) != nullptr);
    }
};

QTEST_GUILESS_MAIN(TestModbusBus)
#include "tst_modbus_bus.moc"
