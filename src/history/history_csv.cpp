/*
 * Turns stored history into CSV bytes, and looks up a device by its name. WriteHistoryCsv checks
 * the reader, the range, the device and the number of rows in turn, builds the whole text in
 * memory and only then touches the file. Sample rows and daily rows both go through CsvText, which
 * gives them the same quoting and line ends. Failures come back as a text in the result.
 */
#include "history_csv.h"

#include "history_sample.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// RFC 4180: a field with a separator, a quote or a line end goes in
// quotes, its quotes doubled.
QString csvField(const QString &text)
{
    static const QString special = QStringLiteral(",\"\r\n");
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return special.contains(c); }))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer pair is put on, or the outer ones would be doubled
    // too: 5" rod becomes "5"" rod".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

class CsvText
{
public:
    void row(const QStringList &fields)
    {
        // The comma goes between fields even when they are empty, so the columns of a row keep
        // their places.
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0)
                m_text += QLatin1Char(',');
            m_text += csvField(fields[i]);
        }
        m_text += QLatin1String("\r\n");
    }
    QByteArray utf8() const { return m_text.toUtf8(); }

private:
    QString m_text;
};

// "2026-03-29T03:00:10+02:00": local time and its offset from UTC, always
// with the offset (never "Z"), so that a reader sees which hour of a day
// with a clock change is meant.
QString localTime(qint64 utcMs, const QTimeZone &zone)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(utcMs, zone);
    const int offset = t.offsetFromUtc();
    // The sign is dropped before the split and put back as a character: -12600 s gives 210
    // minutes, so 3 and 30, written -03:30. Dividing the negative number would put a minus into
    // both parts.
    const int minutes = std::abs(offset) / 60;
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Numbers with '.', whatever the locale: QString::number ignores it.
QString number(double value, int decimals)
{
    // A missing value becomes an empty field, not the text "nan", which a spreadsheet would take
    // for a word.
    return std::isnan(value) ? QString() : QString::number(value, 'f', decimals);
}

QString seconds(int ms)
{
    // Whole seconds are written without decimals, others with three: 10000 ms gives "10", 2500 ms
    // gives "2.500".
    return ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(ms / 1000.0, 'f', 3);
}

QString heading(const LiveQuantity &q)
{
    return q.unit.isEmpty() ? QString(q.key) : QStringLiteral("%1 (%2)").arg(QString(q.key), q.unit.toString());
}

// Header and rows both run through RecordedQuantities() in its order, which is what puts value i
// under heading i. A row's values must therefore be empty or hold one value for each recorded
// quantity.
QByteArray samplesCsv(const QString &device, const QList<HistoryRow> &rows, const QTimeZone &zone)
{
    const auto &recorded = RecordedQuantities();
    CsvText csv;
    QStringList header{QStringLiteral("device"), QStringLiteral("time"), QStringLiteral("interval (s)"), QStringLiteral("kind")};
    for (const LiveQuantity *q : recorded)
        header << heading(*q);
    csv.row(header);
    for (const HistoryRow &row : rows) {
        QStringList fields{device, localTime(row.utcMs, zone), seconds(row.intervalMs),
                           row.minute ? QStringLiteral("minute") : QStringLiteral("sample")};
        for (std::size_t i = 0; i < recorded.size(); ++i) {
            // A minute's average has two decimals more than a sample.
            const int decimals = recorded[i]->decimals + (row.minute ? 2 : 0);
            // A row without values still gets one empty field per quantity, so it is as long as
            // the header.
            fields << (row.values.empty() ? QString() : number(row.values[i], decimals));
        }
        csv.row(fields);
    }
    return csv.utf8();
}

QByteArray dailyCsv(const QString &device, const QList<DeviceDayEnergy> &days)
{
    CsvText csv;
    csv.row({QStringLiteral("device"), QStringLiteral("date"), QStringLiteral("solar_energy (kWh)"), QStringLiteral("output_energy (kWh)"),
             QStringLiteral("complete")});
    for (const DeviceDayEnergy &day : days) {
        // Three decimals of a kWh show single watt-hours.
        csv.row({device, day.date.toString(Qt::ISODate), number(day.solarKWh, 3), number(day.outputKWh, 3),
                 day.complete ? QStringLiteral("yes") : QStringLiteral("no")});
    }
    return csv.utf8();
}

HistoryCsvResult failed(const QString &error)
{
    return {false, error, 0};
}

} // namespace

HistoryCsvResult WriteHistoryCsv(const HistoryReader &reader, const HistoryCsvRequest &request)
{
    if (!reader.isOpen())
        return failed(reader.errorString());
    if (!request.first.isValid() || !request.last.isValid())
        return failed(QCoreApplication::translate("HistoryCsv", "the range needs a first and a last day"));
    if (request.last < request.first)
        return failed(QCoreApplication::translate("HistoryCsv", "the first day %1 is after the last day %2")
                          .arg(request.first.toString(Qt::ISODate), request.last.toString(Qt::ISODate)));
    const QList<HistoryDevice> devices = reader.devices();
    const auto device = std::find_if(devices.cbegin(), devices.cend(),
                                     [&](const HistoryDevice &d) { return d.id == request.deviceId; });
    if (device == devices.cend())
        return failed(QCoreApplication::translate("HistoryCsv", "the history holds no such device"));

    const QString &deviceName = device->name;
    // The end is the start of the day after the last, taken in the zone, so the last day is
    // covered in full. Adding 24 hours instead would miss by an hour on a day with a clock change.
    const qint64 from = request.first.startOfDay(request.zone).toMSecsSinceEpoch();
    const qint64 to = request.last.addDays(1).startOfDay(request.zone).toMSecsSinceEpoch();
    // Asked before anything is built, and for daily files too, so that a range without samples
    // never leaves a file with only a header.
    if (reader.rowCount(request.deviceId, from, to) == 0) {
        // arg() with several texts fills all places in one pass, so a device name that itself
        // contains "%2" stays as it is.
        return failed(QCoreApplication::translate("HistoryCsv", "the history holds no samples of %1 from %2 to %3")
                          .arg(deviceName, request.first.toString(Qt::ISODate), request.last.toString(Qt::ISODate)));
    }

    QByteArray bytes;
    qsizetype rows = 0;
    if (request.daily) {
        const QList<DeviceDayEnergy> days = reader.dailyEnergy(request.deviceId, request.first, request.last, request.zone);
        bytes = dailyCsv(deviceName, days);
        // The count leaves out the header line.
        rows = days.size();
    } else {
        const QList<HistoryRow> stored = reader.rows(request.deviceId, from, to);
        bytes = samplesCsv(deviceName, stored, request.zone);
        rows = stored.size();
    }

    QSaveFile file(request.filePath);
    // The steps run in this order and stop at the first that fails; a short write counts as a
    // failure. A file already at this path keeps its content until commit() succeeds.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return failed(QCoreApplication::translate("HistoryCsv", "%1 cannot be written: %2").arg(request.filePath, file.errorString()));
    return {true, QString(), rows};
}

// Gives a device only when exactly one has the name; the comparison is exact, including upper and
// lower case.
HistoryDeviceLookup FindHistoryDevice(const HistoryReader &reader, const QString &name)
{
    if (!reader.isOpen())
        return {std::nullopt, reader.errorString()};
    const QList<HistoryDevice> devices = reader.devices();
    QList<HistoryDevice> named;
    QStringList known;
    for (const HistoryDevice &d : devices) {
        if (d.name == name)
            named.append(d);
        // Each name is listed once for the error text, however many devices share it.
        if (!known.contains(d.name))
            known << d.name;
    }
    if (named.size() == 1)
        return {named.front(), QString()};
    // Picking one of several would silently export what may be the wrong device, so the stations
    // are named to tell them apart.
    if (named.size() > 1) {
        QStringList stations;
        for (const HistoryDevice &d : named)
            stations << QString::number(d.station);
        return {std::nullopt, QCoreApplication::translate("HistoryCsv", "several devices are named \"%1\" (stations %2); rename one in the device list")
                                  .arg(name, stations.join(QLatin1String(", ")))};
    }
    if (known.isEmpty())
        return {std::nullopt, QCoreApplication::translate("HistoryCsv", "the history holds no device yet")};
    for (QString &k : known)
        k = QLatin1Char('"') + k + QLatin1Char('"');
    return {std::nullopt, QCoreApplication::translate("HistoryCsv", "the history holds no device named \"%1\"; it holds %2")
                              .arg(name, known.join(QLatin1String(", ")))};
}
