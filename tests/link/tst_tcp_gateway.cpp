// An RS485 gateway reached over TCP as the serial control's line: a server
// in the test for the connection's life (made late, refused, not made in
// time, closed), and the simulated inverters behind socat for replies that
// arrive in pieces.

#include "mscomm.h"
#include "modbus_link.h"
#include "serial_port_resolver.h"
#include "sim_process.h"
#include "tcp_bridge.h"
#include "tcp_gateway_backend.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

constexpr qint16 kGatewayPort = 21; // COM21 leads to the gateway in every test

QString gatewayPath(quint16 tcpPort)
{
    return QStringLiteral("tcp://127.0.0.1:%1").arg(tcpPort);
}

// A gateway whose connections wait: the server takes none from its queue,
// and the queue holds one, which a connection of the test's own fills. The
// system then ignores further attempts, which go on trying, until the
// server takes its queue again.
class StalledServer
{
public:
    StalledServer()
    {
        server.setListenBacklogSize(0);
        if (!server.listen(QHostAddress::LocalHost))
            return;
        server.pauseAccepting();
        m_filler.connectToHost(QHostAddress::LocalHost, server.serverPort());
        m_ready = m_filler.waitForConnected(3000);
    }
    bool isReady() const { return m_ready; }
    QString path() const { return gatewayPath(server.serverPort()); }
    // Connections waiting are taken, and the next attempt gets through.
    void resume() { server.resumeAccepting(); }
    // The connection taken that is not the test's own, once there is one.
    QTcpSocket *device()
    {
        while (!m_device && server.hasPendingConnections()) {
            QTcpSocket *taken = server.nextPendingConnection();
            if (taken->peerPort() != m_filler.localPort())
                m_device = taken;
        }
        return m_device;
    }

    QTcpServer server;

private:
    QTcpSocket m_filler;
    QTcpSocket *m_device = nullptr;
    bool m_ready = false;
};

// How a connection ends in lineFailures().
enum class Failure { Refused, NotMadeInTime, ClosedByGateway };

// The register values a read of the simulator's request log says were sent.
QList<int> loggedValues(const QString &line)
{
    QList<int> values;
    const qsizetype at = line.indexOf(QLatin1String(" values="));
    if (at < 0)
        return values;
    const QString field = line.mid(at + 8).section(QLatin1Char(' '), 0, 0);
    for (const QString &v : field.split(QLatin1Char(',')))
        values << v.toInt();
    return values;
}

} // namespace

Q_DECLARE_METATYPE(Failure)

class TestTcpGateway : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        CMSComm::setBackendFactory({});
        SerialPortResolver::clearOverrides();
    }

    // Bytes given while the connection is being made are refused, not kept:
    // a request the owner gave up on must never reach the device once the
    // connection is up.
    void outputWaitsForTheConnection()
    {
        StalledServer gateway;
        QVERIFY(gateway.isReady());
        SerialPortResolver::setOverride(kGatewayPort, gateway.path());

        CMSComm comm;
        comm.SetCommPort(kGatewayPort);
        QSignalSpy established(&comm, &CMSComm::OnEstablished);
        QElapsedTimer opening;
        opening.start();
        QVERIFY2(comm.SetPortOpen(true), qPrintable(comm.lastError()));
        // Far from the connect timeout a blocking connect would wait for.
        QVERIFY2(opening.elapsed() < TcpGatewayBackend::kConnectTimeoutMs / 3, qPrintable(QString::number(opening.elapsed())));
        QVERIFY(comm.PortOpen());
        QVERIFY(!comm.PortEstablished());
        // "Run" to station 1.
        QVERIFY(!comm.SetOutput(QByteArray::fromHex("01060000000089CA")));

        gateway.resume();
        QTRY_COMPARE_WITH_TIMEOUT(established.count(), 1, TcpGatewayBackend::kConnectTimeoutMs);
        QVERIFY(comm.PortEstablished());
        QTRY_VERIFY(gateway.device());
        QTcpSocket *device = gateway.device();
        QTest::qWait(300);
        QCOMPARE(device->readAll(), QByteArray());

        // A read of 100..111 from station 1.
        const QByteArray request = QByteArray::fromHex("01030064000C0410");
        QVERIFY(comm.SetOutput(request));
        QByteArray received;
        QTRY_COMPARE((received += device->readAll()), request);
        QCOMPARE(established.count(), 1);
    }

    void lineFailures_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::newRow("refused") << Failure::Refused;
        QTest::newRow("not made within 3 s") << Failure::NotMadeInTime;
        QTest::newRow("closed by the gateway") << Failure::ClosedByGateway;
    }

    // Each ends the line as an unplugged adapter does: the port closes and
    // says so once, naming the gateway.
    void lineFailures()
    {
        QFETCH(Failure, failure);
        std::optional<StalledServer> stalled;
        QTcpServer listening;
        QString path;
        switch (failure) {
        case Failure::Refused: {
            // A port that was free a moment ago, with nobody on it now.
            QVERIFY(listening.listen(QHostAddress::LocalHost));
            path = gatewayPath(listening.serverPort());
            listening.close();
            break;
        }
        case Failure::NotMadeInTime:
            stalled.emplace();
            QVERIFY(stalled->isReady());
            path = stalled->path();
            break;
        case Failure::ClosedByGateway:
            QVERIFY(listening.listen(QHostAddress::LocalHost));
            path = gatewayPath(listening.serverPort());
            connect(&listening, &QTcpServer::newConnection, &listening, [&listening] {
                // Long enough for the control to see it established.
                QTcpSocket *device = listening.nextPendingConnection();
                QTimer::singleShot(200, device, [device] { device->close(); });
            });
            break;
        }
        SerialPortResolver::setOverride(kGatewayPort, path);

        CMSComm comm;
        comm.SetCommPort(kGatewayPort);
        QSignalSpy lost(&comm, &CMSComm::PortLost);
        QSignalSpy established(&comm, &CMSComm::OnEstablished);
        QElapsedTimer sinceOpen;
        sinceOpen.start();
        QVERIFY(comm.SetPortOpen(true));
        QCOMPARE(comm.lastOpenFailure(), OpenFailure::None);
        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 2 * TcpGatewayBackend::kConnectTimeoutMs);
        const qint64 lostAfter = sinceOpen.elapsed();
        QTest::qWait(100);
        QCOMPARE(lost.count(), 1);
        QCOMPARE(established.count(), failure == Failure::ClosedByGateway ? 1 : 0);
        if (failure == Failure::NotMadeInTime)
            QVERIFY2(lostAfter >= TcpGatewayBackend::kConnectTimeoutMs - 50, qPrintable(QString::number(lostAfter)));
        else
            QVERIFY2(lostAfter < TcpGatewayBackend::kConnectTimeoutMs, qPrintable(QString::number(lostAfter)));

        const QString reason = lost.first().first().toString();
        QVERIFY2(reason.contains(path.mid(6)), qPrintable(reason));
        QCOMPARE(comm.lastError(), reason);
        QVERIFY(!comm.PortOpen());
        QVERIFY(!comm.SetOutput("x"));
    }

    // A tcp:// path that names no gateway fails the open at once, in words
    // that say how to write one; it never reaches the serial port code.
    void malformedGatewayPathRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("no port") << "tcp://127.0.0.1";
        QTest::newRow("port 0") << "tcp://127.0.0.1:0";
        QTest::newRow("no host") << "tcp://:502";
        QTest::newRow("upper case, a path") << "TCP://gateway:502/dev/ttyS0";
    }

    void malformedGatewayPathRefused()
    {
        QFETCH(QString, path);
        SerialPortResolver::setOverride(kGatewayPort, path);
        CMSComm comm;
        comm.SetCommPort(kGatewayPort);
        QVERIFY(!comm.SetPortOpen(true));
        QVERIFY(!comm.PortOpen());
        QCOMPARE(comm.lastOpenFailure(), OpenFailure::Unavailable);
        QVERIFY2(comm.lastError().contains(QLatin1String("tcp://HOST:PORT")), qPrintable(comm.lastError()));
        QVERIFY2(comm.lastError().contains(path.trimmed()), qPrintable(comm.lastError()));

        // What every window then shows: the port message, and how to write
        // the address.
        CModbusLink link(QStringLiteral("link"));
        link.portNumber = kGatewayPort;
        QCOMPARE(link.OpenPort(), 0);
        const QStringList lines = PortNotOpenedMessage(link).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first(), QStringLiteral("Port is being used by other processes, please check!"));
        QCOMPARE(lines.at(1), comm.lastError());
    }

    // While the gateway refuses, the link tries once a second and says the
    // loss once; it is back only when its connection is made, not when an
    // attempt starts.
    void linkBackOnlyWhenEstablished()
    {
        QTcpServer gateway;
        QVERIFY(gateway.listen(QHostAddress::LocalHost));
        const quint16 tcpPort = gateway.serverPort();
        SerialPortResolver::setOverride(kGatewayPort, gatewayPath(tcpPort));
        QList<QPointer<QTcpSocket>> devices;
        connect(&gateway, &QTcpServer::newConnection, &gateway, [&] { devices << gateway.nextPendingConnection(); });

        CModbusLink link(QStringLiteral("QMV_USERDlg"));
        link.portNumber = kGatewayPort;
        link.readStart = 100;
        link.readCount = 6;
        QSignalSpy lost(&link, &CModbusLink::portLost);
        QSignalSpy restored(&link, &CModbusLink::portRestored);
        QCOMPARE(link.OpenPort(), 1);
        QVERIFY(!link.IsPortEstablished());
        QVERIFY(!link.SendReadRequest());
        QTRY_VERIFY(link.IsPortEstablished());
        QVERIFY(link.SendReadRequest());
        QTRY_COMPARE(devices.size(), 1);
        QTRY_COMPARE(devices.first()->bytesAvailable(), qint64(8));

        // The gateway goes away: its connection closes, and nothing listens.
        gateway.close();
        delete devices.first();
        QTRY_COMPARE(lost.count(), 1);
        QVERIFY(link.PortLost());

        // An owner polling every 200 ms for 2.5 s: attempts, all refused.
        for (int tick = 0; tick < 12; ++tick) {
            QVERIFY(!link.SendReadRequest());
            QTest::qWait(200);
        }
        QCOMPARE(lost.count(), 1);
        QCOMPARE(restored.count(), 0);
        QVERIFY(link.PortLost());

        QVERIFY(gateway.listen(QHostAddress::LocalHost, tcpPort));
        QElapsedTimer back;
        back.start();
        while (restored.isEmpty() && back.elapsed() < 3000) {
            link.SendReadRequest();
            QTest::qWait(200);
        }
        QCOMPARE(restored.count(), 1);
        QVERIFY2(back.elapsed() < 2000, qPrintable(QString::number(back.elapsed())));
        QVERIFY(!link.PortLost());
        QVERIFY(link.SendReadRequest());
        QTRY_COMPARE(devices.size(), 2);
        QTRY_COMPARE(devices.last()->bytesAvailable(), qint64(8));
        QCOMPARE(lost.count(), 1);
    }

    // The simulator behind socat answers in pieces, a TCP segment each:
    // they collect in the input buffer as serial bytes do, the receive
    // event comes once the whole reply is in, and the reply is whole.
    void replyInPieces_data()
    {
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<int>("minimumArrivals");
        QTest::newRow("whole") << QStringList() << 1;
        QTest::newRow("three pieces") << QStringList{QStringLiteral("--split"), QStringLiteral("all:3:100")} << 3;
        // A busy machine may read pieces that come close together at once.
        QTest::newRow("byte by byte") << QStringList{QStringLiteral("--split"), QStringLiteral("all:29:15")} << 5;
    }

    void replyInPieces()
    {
        QFETCH(QStringList, simArguments);
        QFETCH(int, minimumArrivals);
        if (!TcpBridge::available())
            QSKIP(TcpBridge::kMissing);
        SimProcess sim(simArguments);
        QVERIFY2(sim.start(), qPrintable(sim.errorText()));
        TcpBridge bridge;
        QVERIFY2(bridge.start(sim.linkPath()), qPrintable(bridge.errorText()));
        SerialPortResolver::setOverride(kGatewayPort, bridge.portPath());

        QPointer<SerialBackend> backend;
        CMSComm::setBackendFactory([&backend](quint16 n) {
            std::unique_ptr<SerialBackend> made = CMSComm::defaultBackendFactory()(n);
            backend = made.get();
            return made;
        });
        CModbusLink link(QStringLiteral("QMV_USERDlg"));
        link.portNumber = kGatewayPort;
        QCOMPARE(link.OpenPort(), 1);
        QVERIFY(qobject_cast<TcpGatewayBackend *>(backend.data()));
        QSignalSpy arrivals(backend.data(), &SerialBackend::bytesArrived);
        QSignalSpy notified(&link, &CModbusLink::replyNotified);
        QTRY_VERIFY(link.IsPortEstablished());

        // Live block 100..111: 12 registers, a reply of 29 bytes.
        link.stationAddress = 1;
        link.readStart = 100;
        link.readCount = 12;
        QVERIFY(link.SendReadRequest());
        QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 1, 3000);
        QTest::qWait(100);
        QCOMPARE(notified.count(), 1);
        QVERIFY2(arrivals.count() >= minimumArrivals, qPrintable(QString::number(arrivals.count())));
        QCOMPARE(link.ReadReply(), ReplyStatus::ReadValid);

        const QStringList logged = sim.logLines().filter(QStringLiteral("function=3 register=100 count=12"));
        QCOMPARE(logged.size(), 1);
        const QList<int> values = loggedValues(logged.first());
        QCOMPARE(values.size(), 12);
        for (int k = 0; k < 12; ++k)
            QCOMPARE(link.reply().registerAt(k), values.at(k));
    }
};

QTEST_GUILESS_MAIN(TestTcpGateway)
#include "tst_tcp_gateway.moc"
