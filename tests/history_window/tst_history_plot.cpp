// What the day view's charts are given: a series cut down to two points a
// pixel with its peaks kept, broken where the device did not answer, and
// the value under the pointer.

#include "history_plot.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Points at x = 0, 1, 2 ... with these values.
PlotPoints at(std::initializer_list<double> values)
{
    PlotPoints points;
    for (const double v : values)
        points.append(QPointF(double(points.size()), v));
    return points;
}

// Equal, a NaN matching a NaN.
bool samePoints(const PlotPoints &a, const PlotPoints &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].x() != b[i].x())
            return false;
        if (std::isnan(a[i].y()) != std::isnan(b[i].y()) || (!std::isnan(a[i].y()) && a[i].y() != b[i].y()))
            return false;
    }
    return true;
}

QByteArray text(const PlotPoints &points)
{
    QByteArray out;
    for (const QPointF &p : points)
        out += "(" + QByteArray::number(p.x()) + "," + QByteArray::number(p.y()) + ")";
    return out;
}

HistorySeries seriesOf(std::initializer_list<std::pair<qint64, double>> points)
{
    HistorySeries s;
    for (const auto &[t, v] : points) {
        s.utcMs.append(t);
        s.values.append(v);
        s.minimum.append(v);
        s.maximum.append(v);
    }
    return s;
}

} // namespace

class TestHistoryPlot : public QObject
{
    Q_OBJECT

private slots:
    void decimation_data()
    {
        QTest::addColumn<PlotPoints>("points");
        QTest::addColumn<int>("buckets");
        QTest::addColumn<PlotPoints>("expected");

        const PlotPoints six = at({4, 8, 1, 7, 3, 5});
        QTest::newRow("two points a bucket or fewer: as they are") << six << 3 << six;
        QTest::newRow("no buckets: as they are") << six << 0 << six;
        // Buckets x 0..3 and x 4..7; the second's highest comes first.
        QTest::newRow("lowest and highest of each bucket, in time order")
            << at({5, 1, 9, 3, 4, 8, 2, 6}) << 2 << PlotPoints{{1, 1}, {2, 9}, {5, 8}, {6, 2}};
        QTest::newRow("a flat bucket keeps one point")
            << at({3, 3, 3, 3, 3, 3, 3, 3}) << 2 << PlotPoints{{0, 3}, {4, 3}};
        QTest::newRow("a break between buckets stays, once")
            << at({1, 2, 3, 4, kNaN, kNaN, 5, 6, 7, 8}) << 2
            << PlotPoints{{0, 1}, {3, 4}, {4, kNaN}, {6, 5}, {9, 8}};
        // Without the break, 1 and 8 would be the bucket's two points and
        // the line would run across the gap.
        QTest::newRow("a break inside a bucket splits it")
            << at({1, 9, kNaN, 2, 8, 0, 0, 0, 0, 0}) << 2
            << PlotPoints{{0, 1}, {1, 9}, {2, kNaN}, {3, 2}, {4, 8}, {5, 0}};
        QTest::newRow("breaks first and last stay")
            << at({kNaN, 1, 2, 3, 4, 5, kNaN}) << 1 << PlotPoints{{0, kNaN}, {1, 1}, {5, 5}, {6, kNaN}};
    }

    void decimation()
    {
        QFETCH(PlotPoints, points);
        QFETCH(int, buckets);
        QFETCH(PlotPoints, expected);
        const PlotPoints got = DecimateMinMax(points, buckets);
        QVERIFY2(samePoints(got, expected), text(got) + " instead of " + text(expected));
    }

    // A day of 10 s samples on a plot 500 pixels wide: at most two points
    // a pixel, in time order, and every peak of the day still there.
    void decimatedDayKeepsItsPeaks()
    {
        QRandomGenerator random(7);
        PlotPoints day;
        for (int k = 0; k < 8640; ++k)
            day.append(QPointF(k * 10'000.0, random.bounded(1000.0)));
        day[4321].setY(5000);
        day[777].setY(-300);
        const PlotPoints got = DecimateMinMax(day, 500);
        QVERIFY(got.size() <= 1000);
        QVERIFY(std::is_sorted(got.cbegin(), got.cend(), [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); }));
        QVERIFY(got.contains(day[4321]));
        QVERIFY(got.contains(day[777]));
    }

    // The line drawn is the same: a flat run is one straight stretch from
    // its first point to its last.
    void flatRuns_data()
    {
        QTest::addColumn<PlotPoints>("points");
        QTest::addColumn<PlotPoints>("expected");
        QTest::newRow("no run: as they are") << at({1, 2, 1, 2}) << at({1, 2, 1, 2});
        QTest::newRow("a run keeps its ends") << at({1, 3, 3, 3, 3, 2}) << PlotPoints{{0, 1}, {1, 3}, {4, 3}, {5, 2}};
        QTest::newRow("a run of two stays") << at({1, 3, 3, 2}) << at({1, 3, 3, 2});
        QTest::newRow("runs first and last") << at({5, 5, 5, 1, 1, 1}) << PlotPoints{{0, 5}, {2, 5}, {3, 1}, {5, 1}};
        QTest::newRow("a break ends a run")
            << at({3, 3, 3, kNaN, 3, 3, 3}) << PlotPoints{{0, 3}, {2, 3}, {3, kNaN}, {4, 3}, {6, 3}};
        QTest::newRow("breaks in a row stay") << at({1, kNaN, kNaN, 1}) << at({1, kNaN, kNaN, 1});
    }

    void flatRuns()
    {
        QFETCH(PlotPoints, points);
        QFETCH(PlotPoints, expected);
        const PlotPoints got = DropFlatRuns(points);
        QVERIFY2(samePoints(got, expected), text(got) + " instead of " + text(expected));
    }

    void splitAtGaps_data()
    {
        QTest::addColumn<PlotPoints>("points");
        QTest::addColumn<QList<PlotPoints>>("expected");
        QTest::newRow("nothing") << PlotPoints{} << QList<PlotPoints>{};
        QTest::newRow("no break") << at({1, 2}) << QList<PlotPoints>{{{0, 1}, {1, 2}}};
        QTest::newRow("a break") << at({1, 2, kNaN, 3}) << QList<PlotPoints>{{{0, 1}, {1, 2}}, {{3, 3}}};
        QTest::newRow("breaks in a row, first and last")
            << at({kNaN, 1, kNaN, kNaN, 2, 3, kNaN}) << QList<PlotPoints>{{{1, 1}}, {{4, 2}, {5, 3}}};
        QTest::newRow("only breaks") << at({kNaN, kNaN}) << QList<PlotPoints>{};
    }

    void splitAtGaps()
    {
        QFETCH(PlotPoints, points);
        QFETCH(QList<PlotPoints>, expected);
        QCOMPARE(SplitAtGaps(points), expected);
    }

    // The stretch shown, with the points just beyond it so that the lines
    // run to its edges, broken at the reader's NaN.
    void plotSegments()
    {
        const HistorySeries s = seriesOf({{0, 1}, {10, 2}, {20, 3}, {30, kNaN}, {40, 5}, {50, 6}, {60, 7}, {70, 8}});
        QCOMPARE(PlotSegments(s, {15, 45}, 100), (QList<PlotPoints>{{{10, 2}, {20, 3}}, {{40, 5}, {50, 6}}}));
        QCOMPARE(PlotSegments(s, {0, 80}, 100).size(), 2);
        QCOMPARE(PlotSegments(s, {41, 59}, 100), (QList<PlotPoints>{{{40, 5}, {50, 6}, {60, 7}}}));
        QCOMPARE(PlotSegments(s, {100, 200}, 100), (QList<PlotPoints>{{{70, 8}}}));
        QVERIFY(PlotSegments(HistorySeries{}, {0, 100}, 100).isEmpty());
    }

    // An old day is kept as minute rows: cut down to a few pixels, the
    // line still reaches each minute's lowest and highest; zoomed in, it
    // joins the averages.
    void minuteExtremesInABucket()
    {
        HistorySeries s;
        for (qint64 minute = 0; minute < 60; ++minute) {
            s.utcMs.append(minute * 60000);
            s.values.append(100);
            s.minimum.append(minute == 20 ? 10 : 90);
            s.maximum.append(minute == 40 ? 900 : 110);
        }
        auto lowestAndHighest = [](const QList<PlotPoints> &segments) {
            double low = 1e9;
            double high = -1e9;
            for (const PlotPoints &segment : segments) {
                for (const QPointF &p : segment) {
                    low = std::min(low, p.y());
                    high = std::max(high, p.y());
                }
            }
            return std::pair{low, high};
        };
        const QList<PlotPoints> cutDown = PlotSegments(s, {0, 3600000}, 20);
        QCOMPARE(lowestAndHighest(cutDown), (std::pair{10.0, 900.0}));
        QCOMPARE(cutDown.size(), 1);
        const QList<PlotPoints> zoomed = PlotSegments(s, {0, 3600000}, 1000);
        QCOMPARE(lowestAndHighest(zoomed), (std::pair{100.0, 100.0}));
    }

    void valueAt_data()
    {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<bool>("has");
        QTest::addColumn<double>("value");
        QTest::newRow("before the first point") << qint64(-1) << false << 0.0;
        QTest::newRow("on the first point") << qint64(0) << true << 1.0;
        QTest::newRow("between two points: the earlier") << qint64(15) << true << 2.0;
        QTest::newRow("on a break") << qint64(30) << false << 0.0;
        QTest::newRow("within a break") << qint64(35) << false << 0.0;
        QTest::newRow("after the break") << qint64(40) << true << 5.0;
        QTest::newRow("last point, within three spacings") << qint64(80) << true << 6.0;
        QTest::newRow("last point, long after") << qint64(81) << false << 0.0;
    }

    void valueAt()
    {
        QFETCH(qint64, time);
        QFETCH(bool, has);
        QFETCH(double, value);
        const HistorySeries s = seriesOf({{0, 1}, {10, 2}, {20, 3}, {30, kNaN}, {40, 5}, {50, 6}});
        const std::optional<double> got = ValueAt(s, time);
        QCOMPARE(got.has_value(), has);
        if (has)
            QCOMPARE(*got, value);
    }

    void valueAtSinglePoint()
    {
        const HistorySeries s = seriesOf({{100, 7}});
        QCOMPARE(ValueAt(s, 100).value_or(-1), 7.0);
        QVERIFY(!ValueAt(s, 101));
        QVERIFY(!ValueAt(HistorySeries{}, 0));
    }
};

QTEST_APPLESS_MAIN(TestHistoryPlot)
#include "tst_history_plot.moc"
