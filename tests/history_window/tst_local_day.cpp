// The window's days in a time zone: 23 and 25 hours when the clocks
// change, a day that begins at 01:00 where they jump at midnight, a zoom
// kept within its day, a time that happens twice written with its
// offset, and dates labelled with their year where it changes.

#include "local_day.h"

#include <QDateTime>
#include <QTest>

namespace {

// The trailing Z in each literal matters: without an offset, Qt::ISODate reads the text as the
// machine's local time, and the expected values would depend on where the test runs.
qint64 utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch();
}

// A 64-bit constant, so that int hours times kHour is a qint64 too, the type the fromMs columns
// use.
constexpr qint64 kHour = 3'600'000;

} // namespace

// QTest runs the private slots by name: a slot X with a matching X_data is called once for each
// row that X_data adds, the others once. Each row streams its values in the order of the addColumn
// calls, and QFETCH finds them by column name and type, so a renamed or retyped column must be
// changed in both slots. Since the class has Q_OBJECT and lives in a .cpp, its .moc is included at
// the end.
class TestLocalDay : public QObject
{
    Q_OBJECT

private slots:
    void daySpan_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<int>("hours");
        QTest::newRow("summer day") << QByteArray("Europe/Berlin") << QDate(2026, 6, 1) << utc("2026-05-31T22:00:00Z") << 24;
        // Midnight is 23:00Z at +01:00, but the next one is 22:00Z at +02:00, which leaves 23
        // hours.
        QTest::newRow("clocks forward") << QByteArray("Europe/Berlin") << QDate(2026, 3, 29) << utc("2026-03-28T23:00:00Z") << 23;
        // The reverse: from 22:00Z at +02:00 to 23:00Z the next day at +01:00, 25 hours.
        QTest::newRow("clocks back") << QByteArray("Europe/Berlin") << QDate(2026, 10, 25) << utc("2026-10-24T22:00:00Z") << 25;
        QTest::newRow("day after clocks back") << QByteArray("Europe/Berlin") << QDate(2026, 10, 26) << utc("2026-10-25T23:00:00Z") << 24;
        // The clocks go from 00:00 to 01:00: the day begins at 01:00.
        QTest::newRow("forward at midnight") << QByteArray("America/Santiago") << QDate(2026, 9, 6) << utc("2026-09-06T04:00:00Z") << 23;
        // At -04:00 this day runs from 04:00Z to 04:00Z. Its end is the very moment the clocks
        // jump, so the missing hour is taken from the following day and not from this one.
        QTest::newRow("day before, whole") << QByteArray("America/Santiago") << QDate(2026, 9, 5) << utc("2026-09-05T04:00:00Z") << 24;
        QTest::newRow("UTC") << QByteArray("UTC") << QDate(2026, 3, 29) << utc("2026-03-29T00:00:00Z") << 24;
    }

    void daySpan()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        QFETCH(qint64, from);
        QFETCH(int, hours);
        const QTimeZone tz(zone);
        // A zone the system's time zone data doesn't know ends the row here, before any span is
        // worked out with it.
        QVERIFY(tz.isValid());
        const UtcSpan span = LocalDaySpan(day, tz);
        QCOMPARE(span.fromMs, from);
        QCOMPARE(span.length(), hours * kHour);
        // Days follow each other without a hole or an overlap.
        QCOMPARE(LocalDaySpan(day.addDays(1), tz).fromMs, span.toMs);
        // The span is half open: fromMs belongs to the day, toMs already to the next one, so the
        // last millisecond inside is toMs - 1.
        QCOMPARE(LocalDate(span.fromMs, tz), day);
        QCOMPARE(LocalDate(span.toMs - 1, tz), day);
    }

    void daysSpan()
    {
        const QTimeZone berlin("Europe/Berlin");
        const UtcSpan march = LocalDaysSpan(QDate(2026, 3, 28), QDate(2026, 3, 30), berlin);
        // Both dates count: 24 + 23 + 24 hours, the middle day being the one with the clock
        // change.
        QCOMPARE(march.length(), 71 * kHour);
        // Dates in the wrong order, or an invalid one, give an empty span rather than a negative
        // length.
        QVERIFY(LocalDaysSpan(QDate(2026, 3, 30), QDate(2026, 3, 28), berlin).isEmpty());
        QVERIFY(LocalDaysSpan(QDate(), QDate(2026, 3, 28), berlin).isEmpty());
    }

    void zoomWithin_data()
    {
        // The values below are wrapped in qint64() because QTest checks each streamed value
        // against its column's type, and a bare 200 would be an int.
        QTest::addColumn<qint64>("a");
        QTest::addColumn<qint64>("b");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        // Within 0..1000, at least 100 long.
        QTest::newRow("inside") << qint64(200) << qint64(500) << qint64(200) << qint64(500);
        QTest::newRow("dragged leftwards") << qint64(500) << qint64(200) << qint64(200) << qint64(500);
        // 400..420 has its middle at 410; 50 to each side gives 360..460.
        QTest::newRow("too narrow: widened about its middle") << qint64(400) << qint64(420) << qint64(360) << qint64(460);
        // Centred on 5 the range would be -45..55; it is shifted to 0..100, so it keeps the
        // smallest length instead of being cut to 55.
        QTest::newRow("too narrow at the start: moved in") << qint64(0) << qint64(10) << qint64(0) << qint64(100);
        QTest::newRow("too narrow at the end: moved in") << qint64(995) << qint64(1000) << qint64(900) << qint64(1000);
        QTest::newRow("beyond the day: cut to it") << qint64(-500) << qint64(3000) << qint64(0) << qint64(1000);
    }

    void zoomWithin()
    {
        QFETCH(qint64, a);
        QFETCH(qint64, b);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        // The extra parentheses keep the comma within the braces from splitting the macro's
        // arguments.
        QCOMPARE(ZoomWithin({0, 1000}, a, b, 100), (UtcSpan{from, to}));
    }

    // Ticks on round times: the stretch out to the smallest step that
    // needs no more ticks than allowed.
    void roundTimeGrid_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<int>("mostTicks");
        QTest::addColumn<qint64>("gridFrom");
        QTest::addColumn<qint64>("gridTo");
        // Ticks are counted with both ends, so one more than the steps.
        QTest::addColumn<int>("ticks");
        // Local Berlin times on 2026-06-01, two hours ahead of UTC.
        QTest::newRow("four hours: half hours")
            << utc("2026-06-01T08:31:10Z") << utc("2026-06-01T12:28:00Z") << 13 << utc("2026-06-01T08:30:00Z")
            << utc("2026-06-01T12:30:00Z") << 9;
        // Ten-second steps from 12:00:00 to 12:01:20 local make 8 steps and 9 ticks; five-second
        // ones from 12:00:05 to 12:01:15 would need 15, over the 13 allowed.
        QTest::newRow("a minute: ten seconds")
            << utc("2026-06-01T10:00:07Z") << utc("2026-06-01T10:01:12Z") << 13 << utc("2026-06-01T10:00:00Z")
            << utc("2026-06-01T10:01:20Z") << 9;
        // Hourly ticks from 10:00 to 15:00 local would be 6, too many for 4; two-hour steps give
        // 10:00, 12:00, 14:00 and 16:00.
        QTest::newRow("fewer ticks, longer steps")
            << utc("2026-06-01T08:31:10Z") << utc("2026-06-01T12:28:00Z") << 4 << utc("2026-06-01T08:00:00Z")
            << utc("2026-06-01T14:00:00Z") << 4;
        // The grid may reach the end of the day itself: 22:00Z is local midnight.
        QTest::newRow("up to midnight")
            << utc("2026-06-01T21:50:30Z") << utc("2026-06-01T21:59:30Z") << 13 << utc("2026-06-01T21:50:00Z")
            << utc("2026-06-01T22:00:00Z") << 11;
        // Ends that are already round stay put, and 13 ticks still fit a limit of 13.
        QTest::newRow("already round: every five minutes")
            << utc("2026-06-01T10:00:00Z") << utc("2026-06-01T11:00:00Z") << 13 << utc("2026-06-01T10:00:00Z")
            << utc("2026-06-01T11:00:00Z") << 13;
    }

    void roundTimeGrid()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(int, mostTicks);
        QFETCH(qint64, gridFrom);
        QFETCH(qint64, gridTo);
        QFETCH(int, ticks);
        const QTimeZone berlin("Europe/Berlin");
        const WallClockGrid grid = RoundTimeGrid({from, to}, LocalDaySpan(QDate(2026, 6, 1), berlin), berlin, mostTicks);
        QCOMPARE(grid.span, (UtcSpan{gridFrom, gridTo}));
        QCOMPARE(grid.ticks, ticks);
    }

    // Where the zone is half an hour off a whole hour, the ticks still fall
    // on its round times.
    void roundTimeGridHalfHourZone()
    {
        const QTimeZone kolkata("Asia/Kolkata");
        const UtcSpan day = LocalDaySpan(QDate(2026, 6, 1), kolkata);
        // The stretch is 10:07 to 13:50 local. 10:00 there is 04:30Z, which is no multiple of 20
        // minutes in UTC, so a grid laid on UTC would miss it.
        const WallClockGrid grid = RoundTimeGrid({day.fromMs + 10 * kHour + 7 * 60'000, day.fromMs + 13 * kHour + 50 * 60'000},
                                                 day, kolkata, 13);
        QCOMPARE(LocalTimeText(grid.span.fromMs, kolkata, false), QStringLiteral("10:00:00"));
        QCOMPARE(LocalTimeText(grid.span.toMs, kolkata, false), QStringLiteral("14:00:00"));
        QCOMPARE(grid.stepMs, 20 * 60'000);
    }

    void localTimeText_data()
    {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<bool>("withDate");
        QTest::addColumn<QString>("expected");
        QTest::newRow("summer") << utc("2026-06-01T12:00:05Z") << true << QStringLiteral("2026-06-01 14:00:05");
        QTest::newRow("time only") << utc("2026-06-01T12:00:05Z") << false << QStringLiteral("14:00:05");
        QTest::newRow("before the repeated hour") << utc("2026-10-24T23:30:00Z") << true << QStringLiteral("2026-10-25 01:30:00");
        QTest::newRow("repeated hour, first time") << utc("2026-10-25T00:30:00Z") << true << QStringLiteral("2026-10-25 02:30:00 +02:00");
        // 00:30Z and 01:30Z both read 02:30 on the clock. The offset tells them apart, and is
        // written even when the date is left out.
        QTest::newRow("repeated hour, second time") << utc("2026-10-25T01:30:00Z") << false << QStringLiteral("02:30:00 +01:00");
        QTest::newRow("after the repeated hour") << utc("2026-10-25T02:30:00Z") << true << QStringLiteral("2026-10-25 03:30:00");
        // The clocks skip from 02:00 to 03:00, so 03:30 happens once and needs no offset.
        QTest::newRow("after the skipped hour") << utc("2026-03-29T01:30:00Z") << true << QStringLiteral("2026-03-29 03:30:00");
    }

    void localTimeText()
    {
        QFETCH(qint64, time);
        QFETCH(bool, withDate);
        QFETCH(QString, expected);
        QCOMPARE(LocalTimeText(time, QTimeZone("Europe/Berlin"), withDate), expected);
    }

    void shortDateLabels_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<int>("days");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("within a year") << QDate(2026, 6, 1) << 3 << QStringList{"2026-06-01", "06-02", "06-03"};
        // The year is written on the first label and again on the first date of a new year.
        QTest::newRow("across New Year")
            << QDate(2026, 12, 30) << 4 << QStringList{"2026-12-30", "12-31", "2027-01-01", "01-02"};
        QTest::newRow("one day") << QDate(2027, 1, 1) << 1 << QStringList{"2027-01-01"};
    }

    void shortDateLabels()
    {
        QFETCH(QDate, first);
        QFETCH(int, days);
        QFETCH(QStringList, expected);
        QList<QDate> dates;
        for (int i = 0; i < days; ++i)
            dates << first.addDays(i);
        QCOMPARE(ShortDateLabels(dates), expected);
    }

    // A day's axis on the hours of the wall clock; thirty days' on local
    // midnights, with the year where it changes.
    void timeAxisTicks_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<int>("most");
        QTest::addColumn<QStringList>("labels");
        // The closing 00:00 is the next day's midnight, the end of the span.
        QTest::newRow("a day, every six hours")
            << QDate(2026, 6, 1) << QDate(2026, 6, 1) << 5 << QStringList{"00:00", "06:00", "12:00", "18:00", "00:00"};
        // The 30 days end at midnight on 9 January, so the tick after 7 January, on the 14th,
        // falls outside and 5 remain.
        QTest::newRow("thirty days across New Year, a week apart")
            << QDate(2026, 12, 10) << QDate(2027, 1, 8) << 6
            << QStringList{"2026-12-10", "12-17", "12-24", "12-31", "2027-01-07"};
    }

    void timeAxisTicks()
    {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(int, most);
        QFETCH(QStringList, labels);
        const QTimeZone zone("Europe/Berlin");
        const UtcSpan span = LocalDaysSpan(first, last, zone);
        const QList<TimeTick> ticks = TimeAxisTicks(span, zone, most);
        QStringList got;
        for (const TimeTick &tick : ticks) {
            got << tick.label;
            // The end is allowed here, unlike for a date's own milliseconds, since a tick may
            // stand on the closing midnight.
            QVERIFY(tick.utcMs >= span.fromMs && tick.utcMs <= span.toMs);
            // Each at the local moment its label names.
            const QDateTime local = QDateTime::fromMSecsSinceEpoch(tick.utcMs, zone);
            // A colon marks a clock label, which must match the local time; a date label must
            // stand on local midnight, and its text is checked by the comparison after the loop.
            QVERIFY(tick.label.contains(QLatin1Char(':')) ? local.toString(QStringLiteral("HH:mm")) == tick.label
                                                           : local.time() == QTime(0, 0));
        }
        QCOMPARE(got, labels);
    }
};

QTEST_APPLESS_MAIN(TestLocalDay)
#include "tst_local_day.moc"
