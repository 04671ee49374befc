// Port paths that name an RS485 gateway, and those that do not.

#include "gateway_address.h"

#include <QTest>

class TestGatewayAddress : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
};

void TestGatewayAddress::parse_data()
{
    QTest::addColumn<QString>("path");
    // Kept apart from the parse result: a path can be meant for a gateway and still hold no usable
    // address, as in the "no port" row.
    QTest::addColumn<bool>("gatewayPath");
    QTest::addColumn<QString>("host");    // empty: not parsed
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("display");

    QTest::newRow("ipv4") << "tcp://192.168.1.50:8899" << true << "192.168.1.50" << 8899 << "192.168.1.50:8899";
    QTest::newRow("name") << "tcp://gateway.plant:502" << true << "gateway.plant" << 502 << "gateway.plant:502";
    // The brackets separate the address's own colons from the port's. They are not part of host,
    // but displayName() puts them back.
    QTest::newRow("ipv6") << "tcp://[fe80::1]:502" << true << "fe80::1" << 502 << "[fe80::1]:502";
    // Outer spaces and a lone trailing slash are dropped, and scheme and host are taken in any
    // case, the host coming out in lower case.
    QTest::newRow("upper case, spaces, slash") << "  TCP://Host:1/ " << true << "host" << 1 << "host:1";
    QTest::newRow("serial device") << "/dev/ttyUSB0" << false << "" << 0 << "";
    QTest::newRow("no port") << "tcp://192.168.1.50" << true << "" << 0 << "";
    QTest::newRow("port 0") << "tcp://host:0" << true << "" << 0 << "";
    // One past 65535, the highest TCP port.
    QTest::newRow("port too large") << "tcp://host:65536" << true << "" << 0 << "";
    QTest::newRow("no host") << "tcp://:502" << true << "" << 0 << "";
    QTest::newRow("a path") << "tcp://host:502/dev" << true << "" << 0 << "";
    QTest::newRow("a user") << "tcp://me@host:502" << true << "" << 0 << "";
    QTest::newRow("garbage port") << "tcp://host:50x" << true << "" << 0 << "";
}

void TestGatewayAddress::parse()
{
    QFETCH(QString, path);
    QFETCH(bool, gatewayPath);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, display);

    QCOMPARE(GatewayAddress::isGatewayPath(path), gatewayPath);
    const std::optional<GatewayAddress> address = GatewayAddress::parse(path);
    // An empty host in the row stands for a path that must be refused; its port and display are
    // then not compared.
    QCOMPARE(address.has_value(), !host.isEmpty());
    if (!address)
        return;
    QCOMPARE(address->host, host);
    QCOMPARE(int(address->port), port);
    QCOMPARE(address->displayName(), display);
    // What toPath() writes parses back to the same address.
    const std::optional<GatewayAddress> again = GatewayAddress::parse(address->toPath());
    // A failed QVERIFY leaves the function, so an empty result is not dereferenced below.
    QVERIFY(again);
    QCOMPARE(again->host, host);
    QCOMPARE(int(again->port), port);
}

QTEST_GUILESS_MAIN(TestGatewayAddress)
#include "tst_gateway_address.moc"
