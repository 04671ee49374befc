// The history as CSV, read back by another program's CSV reader (Python's
// csv module): the fields as the reader has them, quoting, local times
// with their offsets across a clock change, '.' whatever the locale, gaps
// empty; and no file at all when there is nothing to write.

#include "history_csv.h"
#include "history_samples.h"
#include "history_store.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// Records one small store, then checks the exported CSV from two sides: the raw bytes, for line
// ends and quoting, and the fields as an independent parser returns them. initTestCase fills the
// store and sets m_store and m_deviceId, which the cases after it read without changing them; the
// sample, daily and error cases write to separate file names in one temporary folder. Expected
// values come from the recorded numbers or from HistoryReader, so a change to the recorded span,
// the registers or the silent minute also changes the counts and energies checked further down.
const QString kAwkwardName = QStringLiteral("Roof, \"east\"");
constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;

const QTimeZone &berlin()
{
    // The zone is named here and not taken from the machine, so the expected offsets and day
    // lengths hold wherever the test runs.
    static const QTimeZone zone("Europe/Berlin");
    return zone;
}

qint64 localMs(QDate day, QTime time)
{
    // The times asked for in this test lie outside the skipped hour from 02:00 to 03:00 on 29
    // March, so each names exactly one instant.
    return QDateTime(day, time, berlin()).toMSecsSinceEpoch();
}

// Rows as Python's csv module reads the file; empty when it could not.
QList<QStringList> readWithPython(const QString &path)
{
    QProcess python;
    // newline='' hands the line ends to the csv module unchanged, and strict=True makes it raise
    // on malformed quoting, which ends python with a non-zero exit code. json.dumps escapes
    // non-ASCII characters, so the degree sign arrives intact whatever encoding stdout has.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f, strict=True))))\n"),
                  path});
    // waitForFinished is also false when python could not be started. The empty list then fails
    // the caller's row count, with python's own message in the log.
    if (!python.waitForFinished(30'000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return {};
    }
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue &field : row.toArray())
            fields << field.toString();
        rows << fields;
    }
    return rows;
}

// A file that cannot be opened gives the same result as an empty one, so callers compare with
// content that is not empty.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestHistoryCsv : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_store;
    // Zero until initTestCase has read the id back from the store; noFile uses a zero in its data
    // to stand for this device.
    qint64 m_deviceId = 0;
    // Berlin's clocks jump from 02:00 to 03:00 on this day, which leaves it 23 hours: 1380 samples
    // at one a minute.
    const QDate m_changeDay{2026, 3, 29};

    QString outputPath(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // One store for every case: a device with a comma and quotes in its
    // name, a sample a minute from the evening before the clocks go
    // forward to the morning after, one of them silent.
    void initTestCase()
    {
        // A skip in initTestCase leaves out all the cases, also those that do not call python.
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            QSKIP("python3 is not installed");
        // A locale that writes decimal commas, to show it is not asked.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        m_store = m_dir.filePath(QLatin1String(kHistoryFileName));
        const qint64 from = localMs(m_changeDay.addDays(-1), QTime(23, 50));
        const qint64 to = localMs(m_changeDay.addDays(1), QTime(0, 10));
        // The store's present is the time of the last sample, so the machine's date plays no part
        // in what it does with the recording.
        VirtualUtcClock clock(to);
        HistorySettings settings;
        settings.nowUtcMs = clock.function();
        {
            // The inner scope destroys the store before the reader opens the same file; there is
            // no explicit flush, so the samples must be in the file by then.
            HistoryStore store(m_store, settings);
            int k = 0;
            for (qint64 t = from; t <= to; t += kMinute, ++k) {
                // Noon lies inside the exported day, so the gap shows up in both the sample and
                // the daily export. k still advances on continue, which keeps the voltage pattern
                // tied to the minute.
                if (t == localMs(m_changeDay, QTime(12, 0))) {
                    store.append(SilenceAt(t, kAwkwardName, 60'000, 3));
                    continue;
                }
                store.append(SampleAt(t, kAwkwardName,
                                      RegistersWith({{LiveSlot::PvVoltage, 2000 + k % 100},   // 200.0 .. 209.9 V
                                                     {LiveSlot::MpptCurrent, 100},            // 10.0 A
                                                     {LiveSlot::BatteryVoltage, 501},         // 50.1 V: 501 W
                                                     {LiveSlot::InverterTemperature, 0xFFFF}, // -1 degree
                                                     {LiveSlot::OutputCurrent, 10},
                                                     {LiveSlot::OutputVoltage, 230}}),
                                      60'000, 3));
            }
        }
        HistoryReader reader(m_store);
        QCOMPARE(reader.devices().size(), 1);
        m_deviceId = reader.devices().front().id;
    }

    void samples()
    {
        const QString path = outputPath(QStringLiteral("samples.csv"));
        HistoryReader reader(m_store);
        const HistoryCsvResult result =
            WriteHistoryCsv(reader, {path, m_deviceId, m_changeDay, m_changeDay, berlin(), false});
        QVERIFY2(result.ok, qPrintable(result.error));
        // One row a minute from 00:00 to 23:59 over 23 hours. The silent minute counts too: it is
        // written as a row with empty values, not left out.
        QCOMPARE(result.rows, 23 * 60);

        // CRLF after every row, and no other line end.
        const QByteArray bytes = contentOf(path);
        QVERIFY(bytes.endsWith("\r\n"));
        // Equal counts mean that no line feed stands without a carriage return before it. The
        // total below is one higher than the row count because of the header.
        QCOMPARE(bytes.count("\n"), bytes.count("\r\n"));
        QCOMPARE(bytes.count("\r\n"), 23 * 60 + 1);
        QVERIFY(bytes.contains("\"Roof, \"\"east\"\"\","));

        const QList<QStringList> rows = readWithPython(path);
        QCOMPARE(rows.size(), 23 * 60 + 1);
        const QStringList header = rows.front();
        QCOMPARE(header.mid(0, 4), (QStringList{"device", "time", "interval (s)", "kind"}));
        QVERIFY(header.contains(QStringLiteral("pv_voltage (V)")));
        QVERIFY(header.contains(QStringLiteral("inverter_temperature (\u00b0C)")));
        QVERIFY(header.contains(QStringLiteral("status_word_0")));
        QVERIFY(!header.contains(QStringLiteral("reserved_3")));
        QCOMPARE(header.size(), 4 + qsizetype(RecordedQuantities().size()));

        const qint64 from = localMs(m_changeDay, QTime(0, 0));
        // Samples lie exactly on both midnights, so the count matches the file only if the range
        // leaves its end out: 1380 rows, not 1381.
        const QList<HistoryRow> stored = reader.rows(m_deviceId, from, localMs(m_changeDay.addDays(1), QTime(0, 0)));
        QCOMPARE(stored.size(), rows.size() - 1);
        const int pv = header.indexOf(QStringLiteral("pv_voltage (V)"));
        int gaps = 0;
        for (qsizetype i = 0; i < stored.size(); ++i) {
            const QStringList &fields = rows[i + 1];
            QCOMPARE(fields.size(), header.size());
            QCOMPARE(fields[0], kAwkwardName);
            // Compares instants, not text: a local time written with the wrong offset would parse
            // to another millisecond value. Samples fall on whole minutes, so nothing is lost by
            // writing seconds.
            QCOMPARE(QDateTime::fromString(fields[1], Qt::ISODate).toMSecsSinceEpoch(), stored[i].utcMs);
            QCOMPARE(fields[2], QStringLiteral("60"));
            QCOMPARE(fields[3], QStringLiteral("sample"));
            // The kind column says "sample" for the silent minute as well; what marks it is that
            // the stored row has no values and its fields from the fifth on are empty.
            if (stored[i].values.empty()) {
                ++gaps;
                QCOMPARE(fields.mid(4), QStringList(header.size() - 4, QString()));
                continue;
            }
            for (std::size_t q = 0; q < RecordedQuantities().size(); ++q) {
                bool ok = false;
                const double value = fields[4 + qsizetype(q)].toDouble(&ok);
                QVERIFY2(ok, qPrintable(fields[4 + qsizetype(q)]));
                QCOMPARE(value, stored[i].values[q]);
            }
            QVERIFY(!fields[pv].contains(QLatin1Char(',')));
        }
        QCOMPARE(gaps, 1);

        // The hour the clocks skip is not there; the offsets tell.
        QCOMPARE(rows[1][1], QStringLiteral("2026-03-29T00:00:00+01:00"));
        // Matches the whole text with its offset, so the same clock time at another offset does
        // not count.
        const auto timeAt = [&](const char *text) {
            return std::any_of(rows.cbegin(), rows.cend(), [&](const QStringList &r) { return r[1] == QLatin1String(text); });
        };
        QVERIFY(timeAt("2026-03-29T01:59:00+01:00"));
        QVERIFY(timeAt("2026-03-29T03:00:00+02:00"));
        QVERIFY(!timeAt("2026-03-29T02:30:00+01:00") && !timeAt("2026-03-29T02:30:00+02:00"));
        QCOMPARE(rows.back()[1], QStringLiteral("2026-03-29T23:59:00+02:00"));
        // The first data row is midnight. Register 0xFFFF must come out signed, as -1 and not
        // 65535, and the power is 50.1 V times 10.0 A.
        QCOMPARE(rows[1][header.indexOf(QStringLiteral("inverter_temperature (\u00b0C)"))], QStringLiteral("-1"));
        QCOMPARE(rows[1][header.indexOf(QStringLiteral("solar_power (W)"))], QStringLiteral("501.00"));
    }

    void daily()
    {
        const QString path = outputPath(QStringLiteral("daily.csv"));
        HistoryReader reader(m_store);
        const HistoryCsvResult result =
            WriteHistoryCsv(reader, {path, m_deviceId, m_changeDay.addDays(-1), m_changeDay.addDays(1), berlin(), true});
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.rows, 3);
        const QList<QStringList> rows = readWithPython(path);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0], (QStringList{"device", "date", "solar_energy (kWh)", "output_energy (kWh)", "complete"}));
        QCOMPARE(rows[1][0], kAwkwardName);
        QCOMPARE(rows[1][1], QStringLiteral("2026-03-28"));
        // The recording covers just the last ten minutes of this day, from 23:50.
        QCOMPARE(rows[1][4], QStringLiteral("no"));
        // 23 hours at 501 W, less the two minutes beside the silent sample.
        QCOMPARE(rows[2][1], QStringLiteral("2026-03-29"));
        // The stretches from 11:59 to 12:00 and from 12:00 to 12:01 do not count, which leaves 22
        // hours 58 minutes: 11.506 kWh solar and, at 230 W, 5.282 kWh output.
        QCOMPARE(rows[2][2], QString::number(0.501 * (23.0 - 2.0 / 60.0), 'f', 3));
        QCOMPARE(rows[2][3], QString::number(0.23 * (23.0 - 2.0 / 60.0), 'f', 3));
        QCOMPARE(rows[2][4], QStringLiteral("no"));
        QCOMPARE(rows[3][1], QStringLiteral("2026-03-30"));
        // Ten minutes from midnight to 00:10 at 501 W are 0.0835 kWh, written with three decimals.
        QCOMPARE(rows[3][2], QStringLiteral("0.084"));
    }

    // Nothing to write is an error, and the file there stays as it was.
    void noFile_data()
    {
        QTest::addColumn<qint64>("deviceId");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<bool>("daily");
        QTest::addColumn<QString>("error");
        // January lies wholly before the recording, which starts on 28 March, so the device is
        // found but has no rows. The error column holds a part of the message, not all of it.
        QTest::newRow("range without samples") << qint64(0) << QDate(2026, 1, 1) << QDate(2026, 1, 31) << false
                                               << QStringLiteral("no samples");
        QTest::newRow("days without samples") << qint64(0) << QDate(2026, 1, 1) << QDate(2026, 1, 31) << true
                                              << QStringLiteral("no samples");
        QTest::newRow("unknown device") << qint64(999) << QDate(2026, 3, 29) << QDate(2026, 3, 29) << false
                                        << QStringLiteral("no such device");
        QTest::newRow("first after last") << qint64(0) << QDate(2026, 3, 29) << QDate(2026, 3, 28) << false
                                          << QStringLiteral("after");
    }

    void noFile()
    {
        QFETCH(qint64, deviceId);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(bool, daily);
        QFETCH(QString, error);
        const QString path = outputPath(QStringLiteral("kept.csv"));
        {
            // The scope closes the file, so its content is on disk before the export runs against
            // the same path.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("what was there");
        }
        HistoryReader reader(m_store);
        const HistoryCsvResult result =
            WriteHistoryCsv(reader, {path, deviceId ? deviceId : m_deviceId, first, last, berlin(), daily});
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(error), qPrintable(result.error));
        // Compares the content and not just the file's presence, so an export that truncated the
        // file before failing would show.
        QCOMPARE(contentOf(path), QByteArray("what was there"));
    }

    void deviceByName()
    {
        HistoryReader reader(m_store);
        QCOMPARE(FindHistoryDevice(reader, kAwkwardName).device->id, m_deviceId);
        const HistoryDeviceLookup unknown = FindHistoryDevice(reader, QStringLiteral("Barn"));
        QVERIFY(!unknown.device);
        // The error for an unknown name must list the name the store does hold, so that the user
        // can correct the request.
        QVERIFY2(unknown.error.contains(kAwkwardName), qPrintable(unknown.error));
    }
};

QTEST_GUILESS_MAIN(TestHistoryCsv)
#include "tst_history_csv.moc"
