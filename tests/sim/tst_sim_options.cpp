// The command line of qmv_sim: what each option orders, and the mistakes it
// refuses.

#include "sim_options.h"

#include <QTest>

// Runs command lines through the option parser and compares the resulting settings, or the text of
// the refusal, with what is expected. The tests go through a helper that supplies the program
// name, and a second helper picks one station's fault plan out of the result. Accepted lines are
// checked field by field, while refused ones come from a data table that pairs the arguments with
// a fragment the error must contain. Each test has its own options and error string, so none
// depends on another having run.
class TestSimOptions : public QObject
{
    Q_OBJECT

private slots:
    void faultsGoToTheStationsNamed();
    void settingsAreTaken();
    void mistakesAreRefused_data();
    void mistakesAreRefused();
    void helpListsEveryOption();
};

namespace {

// Takes the list by value, so adding the program name in front leaves the caller's list, such as a
// row of the data table, as it was.
bool parse(QStringList arguments, SimOptions *options, QString *error)
{
    arguments.prepend(QStringLiteral("qmv_sim"));
    return SimOptions::parse(arguments, options, error);
}

// Returns a pointer into options.faults, good only while that object lives and its list is
// unchanged. A station without an entry gives null, so callers check before they dereference.
const FaultPlan *planOf(const SimOptions &options, int station)
{
    for (const auto &entry : options.faults) {
        if (entry.first == station)
            return &entry.second;
    }
    return nullptr;
}

} // namespace

void TestSimOptions::faultsGoToTheStationsNamed()
{
    SimOptions options;
    QString error;
    // Station lists come before the colon: "1,2:0.25" gives stations 1 and 2 a share of 0.25, and
    // "all:150" delays all three.
    QVERIFY2(parse({"--link", "/tmp/x", "--stations", "1,2,3", "--silent", "3", "--corrupt-crc", "1,2:0.25",
                    "--exception", "2:6", "--delay", "all:150", "--clamp", "1:10005:200:240", "--clamp",
                    "1:10009:0:0", "--split", "2", "--pace", "all"},
                   &options, &error),
             qPrintable(error));
    QCOMPARE(options.stations, (QList<int>{1, 2, 3}));

    const FaultPlan *one = planOf(options, 1);
    const FaultPlan *two = planOf(options, 2);
    const FaultPlan *three = planOf(options, 3);
    // QVERIFY leaves the test on failure, so the dereferences below are not reached with a null
    // plan.
    QVERIFY(one && two && three);
    QVERIFY(!one->silent && !two->silent && three->silent);
    QCOMPARE(one->corruptCrcShare, 0.25);
    QCOMPARE(two->corruptCrcShare, 0.25);
    QCOMPARE(three->corruptCrcShare, 0.0);
    QCOMPARE(two->exceptionCode, quint8(6));
    // "2:6" names a code but no share, which then comes out as 1.0.
    QCOMPARE(two->exceptionShare, 1.0);
    QCOMPARE(one->exceptionCode, quint8(0));
    QCOMPARE(one->delayMs, 150);
    QCOMPARE(three->delayMs, 150);
    // A repeated --clamp adds to the station's clamps instead of replacing the first.
    QCOMPARE(one->clamps.size(), 2);
    QVERIFY(one->clampFor(10005) && one->clampFor(10005)->high == 240);
    QVERIFY(!two->clampFor(10005));
    // "--split 2" names only the station, so the pieces and the gap are defaults.
    QCOMPARE(two->splitPieces, 3);
    QCOMPARE(two->splitGapMs, 20);
    QCOMPARE(one->splitPieces, 0);
    QVERIFY(one->linePaced && two->linePaced && three->linePaced);
}

void TestSimOptions::settingsAreTaken()
{
    SimOptions options;
    QString error;
    // With only the link given, the checks that follow pin the defaults.
    QVERIFY(parse({"--link", "/tmp/x"}, &options, &error));
    QCOMPARE(options.stations, QList<int>{1});
    QCOMPARE(options.seed, quint64(1));
    QCOMPARE(options.grid, GridMode::Auto);
    QVERIFY(options.faults.isEmpty());

    QVERIFY2(parse({"--link", "/tmp/x", "--seed", "99", "--day-speed", "1440", "--start", "2025-01-31T18:45",
                    "--grid", "off", "--log", "/tmp/log"},
                   &options, &error),
             qPrintable(error));
    QCOMPARE(options.seed, quint64(99));
    QCOMPARE(options.daySpeed, 1440.0);
    // The start text carries no zone and is taken as UTC.
    QCOMPARE(options.start, QDateTime(QDate(2025, 1, 31), QTime(18, 45), Qt::UTC));
    QCOMPARE(options.grid, GridMode::AlwaysOff);
    QCOMPARE(options.logPath, QStringLiteral("/tmp/log"));
}

void TestSimOptions::mistakesAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("mentions");
    // One argument in the "=" form, put into every row but the first so that a missing link is not
    // what gets refused.
    const QString link = QStringLiteral("--link=/tmp/x");
    QTest::newRow("no link") << QStringList{"--stations", "1"} << "--link";
    QTest::newRow("station 0") << QStringList{link, "--stations", "0"} << "--stations";
    QTest::newRow("station 248") << QStringList{link, "--stations", "1,248"} << "--stations";
    QTest::newRow("station twice") << QStringList{link, "--stations", "2,2"} << "twice";
    // Without --stations only station 1 is served, so naming station 2 is the mistake.
    QTest::newRow("fault for a station not served") << QStringList{link, "--silent", "2"} << "--silent";
    QTest::newRow("share above 1") << QStringList{link, "--corrupt-crc", "1:1.5"} << "share";
    QTest::newRow("delay without ms") << QStringList{link, "--delay", "1"} << "--delay";
    QTest::newRow("clamp upside down") << QStringList{link, "--clamp", "1:10005:240:200"} << "--clamp";
    QTest::newRow("split in one piece") << QStringList{link, "--split", "1:1"} << "pieces";
    QTest::newRow("pace with a value") << QStringList{link, "--pace", "1:9600"} << "--pace";
    QTest::newRow("grid maybe") << QStringList{link, "--grid", "maybe"} << "--grid";
    QTest::newRow("speed 0") << QStringList{link, "--day-speed", "0"} << "--day-speed";
    QTest::newRow("bad start") << QStringList{link, "--start", "2024-13-01T00:00"} << "--start";
    QTest::newRow("unknown option") << QStringList{link, "--colour"} << "colour";
    QTest::newRow("stray argument") << QStringList{link, "extra"} << "extra";
}

void TestSimOptions::mistakesAreRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, mentions);
    SimOptions options;
    QString error;
    QVERIFY(!parse(arguments, &options, &error));
    QVERIFY2(error.contains(mentions), qPrintable(error));
}

void TestSimOptions::helpListsEveryOption()
{
    const QString help = SimOptions::helpText();
    // These names are kept by hand, so a new general option must be added here; fault options are
    // taken from FaultOptions::all() below.
    for (const char *option : {"--link", "--stations", "--seed", "--day-speed", "--start", "--grid", "--log",
                               "--help"})
        QVERIFY2(help.contains(QLatin1String(option)), option);
    for (const FaultOptions::Named &named : FaultOptions::all())
        QVERIFY2(help.contains(QStringLiteral("--") + QLatin1String(named.option)), named.option);
}

QTEST_GUILESS_MAIN(TestSimOptions)
#include "tst_sim_options.moc"
