// The median response time of a link's statistics: over the last minute
// only, on a store that stays bounded. The counting rules are tested where
// the link feeds them (tst_modbus_link) and over the poll cycle
// (tst_poll_cycle).

#include "link_statistics.h"
#include "modbus_link.h"

#include <QTest>

class TestLinkStatistics : public QObject
{
    Q_OBJECT

private:
    qint64 m_nowMs = 0;

    // A reply complete at atMs, responseMs after its request was sent.
    void reply(LinkStatistics &stats, qint64 atMs, qint64 responseMs)
    {
        m_nowMs = atMs - responseMs;
        stats.requestSent(CModbusLink::kWaitingTimeMs);
        m_nowMs = atMs;
        stats.replyComplete();
        stats.frameTaken(ReplyStatus::ReadValid, true);
    }

private slots:
    // Each sample is "completed at/response ms"; the median is asked at
    // nowMs; -1: no median.
    void medianOverTheLastMinute_data()
    {
        QTest::addColumn<QStringList>("samples");
        QTest::addColumn<qint64>("nowMs");
        QTest::addColumn<qint64>("median");

        using L = QStringList;
        QTest::newRow("no samples") << L{} << qint64(0) << qint64(-1);
        QTest::newRow("one sample") << L{"1000/46"} << qint64(2000) << qint64(46);
        QTest::newRow("odd count: the middle one, not the mean")
            << L{"0/40", "100/900", "200/46"} << qint64(300) << qint64(46);
        QTest::newRow("even count: the mean of the two middle ones")
            << L{"0/1000", "1/44", "2/40", "3/50"} << qint64(3) << qint64(47);
        QTest::newRow("a sample a minute old drops out")
            << L{"0/900", "30000/40", "40000/50"} << qint64(60000) << qint64(45);
        QTest::newRow("a sample just under a minute old still counts")
            << L{"1/900", "30000/40", "40000/50"} << qint64(60000) << qint64(50);
        QTest::newRow("every sample older than a minute: no median")
            << L{"0/40", "500/60"} << qint64(61000) << qint64(-1);
        QTest::newRow("answers given up and taken late count with their whole time")
            << L{"1100/1100", "1200/1900", "1300/30"} << qint64(1300) << qint64(1100);
    }

    void medianOverTheLastMinute()
    {
        QFETCH(QStringList, samples);
        QFETCH(qint64, nowMs);
        QFETCH(qint64, median);

        LinkStatistics stats;
        stats.setClock([this] { return m_nowMs; });
        for (const QString &s : samples)
            reply(stats, s.section(QLatin1Char('/'), 0, 0).toLongLong(), s.section(QLatin1Char('/'), 1).toLongLong());
        m_nowMs = nowMs;
        const std::optional<qint64> found = stats.medianResponseMs();
        QCOMPARE(found.value_or(-1), median);
        QCOMPARE(stats.counts().medianResponseMs.value_or(-1), median);
        QCOMPARE(stats.counts().replies, qint64(samples.size()));
        // A reply complete after the waiting time was given up first.
        qint64 late = 0;
        for (const QString &s : samples)
            late += s.section(QLatin1Char('/'), 1).toLongLong() >= CModbusLink::kWaitingTimeMs ? 1 : 0;
        QCOMPARE(stats.counts().lateReplies, late);
        QCOMPARE(stats.counts().timeouts, late);
    }

    // A link answered faster than any real line could: the store keeps the
    // newest samples and no more, and the median is theirs.
    void storeStaysBounded()
    {
        LinkStatistics stats;
        stats.setClock([this] { return m_nowMs; });
        constexpr int kReplies = 3 * LinkStatistics::kMaxSamples;
        for (int i = 0; i < kReplies; ++i) {
            reply(stats, 1000 + i, i);
            QVERIFY(stats.storedSamples() <= LinkStatistics::kMaxSamples);
        }
        QCOMPARE(stats.storedSamples(), LinkStatistics::kMaxSamples);
        // Responses kReplies - kMaxSamples .. kReplies - 1: an even count.
        const qint64 first = kReplies - LinkStatistics::kMaxSamples;
        const qint64 middle = first + LinkStatistics::kMaxSamples / 2;
        QCOMPARE(stats.medianResponseMs().value_or(-1), (middle - 1 + middle) / 2);

        // A minute later they are all out of it, and the next sample
        // clears them away.
        m_nowMs += LinkStatistics::kMedianWindowMs;
        QVERIFY(!stats.medianResponseMs());
        reply(stats, m_nowMs, 25);
        QCOMPARE(stats.storedSamples(), 1);
        QCOMPARE(stats.medianResponseMs().value_or(-1), qint64(25));

        stats.reset();
        QCOMPARE(stats.counts(), LinkCounts());
        QCOMPARE(stats.storedSamples(), 0);
    }
};

QTEST_GUILESS_MAIN(TestLinkStatistics)
#include "tst_link_statistics.moc"
