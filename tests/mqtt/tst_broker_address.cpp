// The broker's address as it is written, and the wait between attempts.

#include "broker_address.h"
#include "reconnect_backoff.h"

#include <QTest>

// Checks how a broker URL is turned into host, port and TLS flag, and how the wait grows between
// connection attempts. Qt Test calls parse() once for each row of parse_data(), and an accepted
// address is also written out and parsed again. The wait is tested as plain numbers, without a
// timer or a network.
class TestBrokerAddress : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("error"); // a part of the message when not valid

        QTest::newRow("plain with port") << "mqtt://192.168.1.10:1884" << true << "192.168.1.10" << 1884 << false << "";
        // With no port given, the scheme decides: 1883 for mqtt and 8883 for mqtts.
        QTest::newRow("plain default port") << "mqtt://broker.lan" << true << "broker.lan" << 1883 << false << "";
        QTest::newRow("tls default port") << "mqtts://broker.lan" << true << "broker.lan" << 8883 << true << "";
        QTest::newRow("tls with port") << "mqtts://broker.lan:443" << true << "broker.lan" << 443 << true << "";
        // The brackets only keep the colons of an IPv6 address apart from the port; the host is
        // stored without them.
        QTest::newRow("ipv6") << "mqtt://[fe80::1]:1883" << true << "fe80::1" << 1883 << false << "";
        QTest::newRow("trailing slash") << "mqtt://h:1/" << true << "h" << 1 << false << "";
        QTest::newRow("spaces around") << "  mqtt://h:2  " << true << "h" << 2 << false << "";
        QTest::newRow("other scheme") << "http://h:1883" << false << "" << 0 << false << "the scheme is http";
        QTest::newRow("no scheme") << "broker.lan:1883" << false << "" << 0 << false << "mqtt://HOST:PORT";
        QTest::newRow("password inside") << "mqtt://user:secret@h" << false << "" << 0 << false << "password_file";
        QTest::newRow("no host") << "mqtt://:1883" << false << "" << 0 << false << "no host";
        QTest::newRow("port zero") << "mqtt://h:0" << false << "" << 0 << false << "1 to 65535";
        // The empty text is contained in any message, so this row asks only for the refusal.
        QTest::newRow("port too large") << "mqtt://h:70000" << false << "" << 0 << false << "";
        QTest::newRow("a path") << "mqtt://h:1883/topic" << false << "" << 0 << false << "more than a host";
        QTest::newRow("empty") << "" << false << "" << 0 << false << "no broker address";
    }

    void parse()
    {
        QFETCH(QString, url);
        QFETCH(bool, valid);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, tls);
        QFETCH(QString, error);

        QString why;
        const std::optional<BrokerAddress> address = BrokerAddress::parse(url, &why);
        QCOMPARE(address.has_value(), valid);
        // A refused address holds no value, so the test must return before the lines below reach
        // into it.
        if (!valid) {
            QVERIFY2(why.contains(error), qPrintable(why));
            return;
        }
        QCOMPARE(address->host, host);
        QCOMPARE(int(address->port), port);
        QCOMPARE(address->tls, tls);
        // Written back, it reads the same.
        QString again;
        // An IPv6 host passes only if its brackets are written back.
        QCOMPARE(BrokerAddress::parse(address->toUrl(), &again), address);
    }

    // A broker away for long is asked once a minute; one that was reached
    // is asked a second after the next loss.
    void backoffDoublesToAMinute()
    {
        ReconnectBackoff backoff;
        QList<int> delays;
        for (int i = 0; i < 9; ++i)
            delays << backoff.nextDelayMs();
        // The wait doubles from one second; after 32000 it would be 64000, which is held at 60000.
        QCOMPARE(delays, (QList<int>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
        backoff.reset();
        QCOMPARE(backoff.nextDelayMs(), 1000);
    }
};

QTEST_GUILESS_MAIN(TestBrokerAddress)
#include "tst_broker_address.moc"
