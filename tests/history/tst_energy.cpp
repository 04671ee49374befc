// Daily energy from power samples: trapezoids, stretches that are not
// bridged, midnight splits, and days of 23 and 25 hours.

#include "energy.h"

#include <QTest>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

using Points = std::vector<PowerPoint>;

constexpr qint64 kSecond = 1000;
constexpr qint64 kHour = 3600 * kSecond;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

const QTimeZone &berlin()
{
    static const QTimeZone zone("Europe/Berlin");
    return zone;
}

qint64 at(QDate day, QTime time, const QTimeZone &zone)
{
    return QDateTime(day, time, zone).toMSecsSinceEpoch();
}

// A point every step from `from` up to and including `to`, with the power
// the function gives for each moment.
Points sampled(qint64 from, qint64 to, qint64 step, const std::function<double(qint64)> &watts)
{
    Points points;
    for (qint64 t = from; t <= to; t += step)
        points.push_back({t, watts(t), int(step)});
    return points;
}

Points constant(qint64 from, qint64 to, double watts)
{
    return sampled(from, to, 10 * kSecond, [=](qint64) { return watts; });
}

Points without(Points points, qint64 after, qint64 before)
{
    std::erase_if(points, [&](const PowerPoint &p) { return p.utcMs > after && p.utcMs < before; });
    return points;
}

} // namespace

Q_DECLARE_METATYPE(Points)

class TestEnergy : public QObject
{
    Q_OBJECT

private slots:
    void dailyEnergy_data()
    {
        QTest::addColumn<Points>("points");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QList<double>>("kWh");
        QTest::addColumn<QList<bool>>("complete");

        const QDate june10(2026, 6, 10);
        const qint64 dayStart = at(june10, QTime(0, 0), berlin());
        const qint64 dayEnd = at(june10.addDays(1), QTime(0, 0), berlin());
        const Points wholeDay = constant(dayStart, dayEnd, 1000);

        QTest::newRow("constant 1 kW, midnight to midnight") << wholeDay << june10 << june10 << QList<double>{24.0}
                                                             << QList<bool>{true};
        QTest::newRow("no samples") << Points{} << june10 << june10 << QList<double>{0.0} << QList<bool>{false};

        // 0 to 2 kW in an hour: 1 kWh, exactly, for a straight line.
        const qint64 ten = at(june10, QTime(10, 0), berlin());
        QTest::newRow("ramp over an hour")
            << sampled(ten, ten + kHour, 10 * kSecond, [=](qint64 t) { return 2000.0 * double(t - ten) / double(kHour); })
            << june10 << june10 << QList<double>{1.0} << QList<bool>{false};

        // The two stretches that touch a silent sample count nothing.
        Points gap = wholeDay;
        gap[gap.size() / 2].watts = kNaN;
        QTest::newRow("a gap") << gap << june10 << june10 << QList<double>{24.0 - 20.0 / 3600.0} << QList<bool>{false};

        const qint64 noon = at(june10, QTime(12, 0), berlin());
        QTest::newRow("three intervals apart: bridged")
            << without(wholeDay, noon, noon + 30 * kSecond) << june10 << june10 << QList<double>{24.0} << QList<bool>{true};
        QTest::newRow("four intervals apart: not bridged")
            << without(wholeDay, noon, noon + 40 * kSecond) << june10 << june10 << QList<double>{24.0 - 40.0 / 3600.0}
            << QList<bool>{false};

        // 0 W at 23:59:50 and 2 kW at 00:00:10: 1 kW at midnight.
        QTest::newRow("across midnight")
            << Points{{dayEnd - 10 * kSecond, 0.0, 10'000}, {dayEnd + 10 * kSecond, 2000.0, 10'000}} << june10
            << june10.addDays(1) << QList<double>{5.0 / 3600.0, 15.0 / 3600.0} << QList<bool>{false, false};

        // Europe/Berlin: 2026-03-29 has 23 hours, 2026-10-25 has 25.
        const QDate march28(2026, 3, 28);
        QTest::newRow("clocks forward")
            << constant(at(march28, QTime(0, 0), berlin()), at(march28.addDays(3), QTime(0, 0), berlin()), 1000) << march28
            << march28.addDays(2) << QList<double>{24.0, 23.0, 24.0} << QList<bool>{true, true, true};
        const QDate october24(2026, 10, 24);
        QTest::newRow("clocks back")
            << constant(at(october24, QTime(0, 0), berlin()), at(october24.addDays(3), QTime(0, 0), berlin()), 1000)
            << october24 << october24.addDays(2) << QList<double>{24.0, 25.0, 24.0} << QList<bool>{true, true, true};
        // 01:00 to 03:00 on the clock that day is three hours: the hour
        // that comes twice counts twice.
        const qint64 october25 = at(october24.addDays(1), QTime(0, 0), berlin());
        QTest::newRow("clocks back, the repeated hour")
            << constant(october25 + kHour, october25 + 4 * kHour, 1000) << october24.addDays(1)
            << october24.addDays(1) << QList<double>{3.0} << QList<bool>{false};
    }

    void dailyEnergy()
    {
        QFETCH(Points, points);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QList<double>, kWh);
        QFETCH(QList<bool>, complete);

        const QList<DayEnergy> days = DailyEnergy(points, first, last, berlin());
        QCOMPARE(days.size(), kWh.size());
        for (qsizetype d = 0; d < days.size(); ++d) {
            QCOMPARE(days[d].date, first.addDays(d));
            QVERIFY2(std::abs(days[d].kWh - kWh[d]) < 1e-9,
                     qPrintable(QStringLiteral("day %1: %2 kWh, expected %3").arg(d).arg(days[d].kWh, 0, 'f', 12).arg(kWh[d], 0, 'f', 12)));
            QCOMPARE(days[d].complete, complete[d]);
        }
    }

    // Where the clocks jump at midnight (America/Santiago on 2026-09-06,
    // from 00:00 to 01:00) the day begins at 01:00 and has 23 hours; a day
    // must never begin at a moment that does not exist.
    void midnightsWhereTheClockSkipsMidnight()
    {
        const QTimeZone santiago("America/Santiago");
        const QDate day(2026, 9, 6);
        const std::vector<qint64> midnights = LocalMidnights(day.addDays(-1), day, santiago);
        QCOMPARE(midnights.size(), std::size_t(3));
        const auto utc = [](int d, int h) { return QDateTime(QDate(2026, 9, d), QTime(h, 0), QTimeZone::utc()).toMSecsSinceEpoch(); };
        QCOMPARE(midnights[0], utc(5, 4));
        QCOMPARE(midnights[1], utc(6, 4));
        QCOMPARE(midnights[2], utc(7, 3));
        const QList<DayEnergy> days = DailyEnergy(constant(midnights[0], midnights[2], 1000), day.addDays(-1), day, santiago);
        QCOMPARE(days.size(), 2);
        QVERIFY(std::abs(days[0].kWh - 24.0) < 1e-9);
        QVERIFY(std::abs(days[1].kWh - 23.0) < 1e-9);
    }

    // Splitting by day loses and adds nothing: the days of any zone add up
    // to the same energy.
    void daysAddUpWhateverTheZone()
    {
        const qint64 from = at(QDate(2026, 3, 27), QTime(12, 0), QTimeZone::utc());
        const Points points = sampled(from, from + 72 * kHour, 10 * kSecond,
                                      [&](qint64 t) { return 500.0 + 400.0 * std::sin(double(t - from) / 3.6e6); });
        double total = 0;
        for (const DayEnergy &d : DailyEnergy(points, QDate(2026, 3, 26), QDate(2026, 4, 1), berlin()))
            total += d.kWh;
        double utcTotal = 0;
        for (const DayEnergy &d : DailyEnergy(points, QDate(2026, 3, 26), QDate(2026, 4, 1), QTimeZone::utc()))
            utcTotal += d.kWh;
        QVERIFY(std::abs(total - utcTotal) < 1e-9);
        QVERIFY(total > 35.0 && total < 37.0);
    }
};

QTEST_GUILESS_MAIN(TestEnergy)
#include "tst_energy.moc"
