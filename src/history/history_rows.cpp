/*
 * Loads one device's rows in two passes and joins them. LoadRows first reads minute rows, through
 * one of two loaders chosen by how the file stores them, then reads raw samples through the same
 * query object. Each pass fills a StoredRows of its own, with stored integers divided into units
 * and NaN for whatever is missing. Both queries sort by time, which the closing merge relies on. A
 * failed read does not stop the function: the rows gathered up to then are still returned and the
 * first error is reported.
 */
#include "history_rows.h"

#include "history_minute.h"
#include "history_schema.h"

#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

#include <cmath>
#include <limits>

using namespace HistorySchema;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What a stored number is divided by to give the quantity's units.
std::vector<double> divisorsOf(const std::vector<const LiveQuantity *> &quantities)
{
    // One divisor for each quantity, in the order asked for, so that both lists share an index.
    // With one decimal the divisor is 10, and a stored 235 reads as 23.5.
    std::vector<double> divisors;
    for (const LiveQuantity *q : quantities)
        divisors.push_back(std::pow(10.0, q->decimals));
    return divisors;
}

double inUnits(const QVariant &stored, double divisor)
{
    return stored.isNull() ? kNaN : stored.toDouble() / divisor;
}

double inUnits(const std::optional<qint64> &stored, double divisor)
{
    return stored ? double(*stored) / divisor : kNaN;
}

// The columns a file has: one of an older version, without the columns of
// a quantity added later, reads with them as gaps.
QSet<QString> columnsOf(QSqlDatabase &db, const QString &table)
{
    QSet<QString> columns;
    const QSqlRecord record = db.record(table);
    for (int i = 0; i < record.count(); ++i)
        columns.insert(record.fieldName(i));
    return columns;
}

QString columnOrNull(const QSet<QString> &columns, const QString &name)
{
    // A literal NULL holds the missing column's place in the SELECT, so the columns after it keep
    // the positions the reading loops count on.
    return columns.contains(name) ? name : QStringLiteral("NULL");
}

// Minute rows of a file whose minutes keep a column per value (version 1,
// until the writer brings it up to date: a reader cannot).
bool loadMinuteColumns(QSqlQuery &q, QSqlDatabase &db, qint64 deviceId,
                       const std::vector<const LiveQuantity *> &quantities, qint64 fromUtcMs, qint64 toUtcMs,
                       StoredRows &minutes)
{
    const QSet<QString> columns = columnsOf(db, QStringLiteral("minutes"));
    const std::vector<double> divisors = divisorsOf(quantities);
    QStringList selected{QStringLiteral("utc_ms"), QStringLiteral("interval_ms"), QStringLiteral("answered")};
    for (const LiveQuantity *quantity : quantities) {
        const QString key(quantity->key);
        selected << columnOrNull(columns, key + QLatin1String("_sum"));
        if (minutes.extremes)
            selected << columnOrNull(columns, key + QLatin1String("_min")) << columnOrNull(columns, key + QLatin1String("_max"));
    }
    q.prepare(QStringLiteral("SELECT %1 FROM minutes WHERE device = ? AND utc_ms >= ? AND utc_ms < ? ORDER BY utc_ms")
                  .arg(selected.join(QLatin1String(", "))));
    q.addBindValue(deviceId);
    // Rows are stored by the minute's start but asked for by its middle, so both bounds move back
    // by half a minute. With a from of 60 000 the query starts at 30 000: the minute starting at 0
    // is left out, the one starting at 60 000 is in and is placed at 90 000.
    q.addBindValue(fromUtcMs - kMinuteMiddleMs);
    q.addBindValue(toUtcMs - kMinuteMiddleMs);
    if (!q.exec())
        return false;
    while (q.next()) {
        const qint64 answered = q.value(2).toLongLong();
        minutes.appendRow(q.value(0).toLongLong() + kMinuteMiddleMs, std::max(int(kMinuteMs), q.value(1).toInt()), true,
                          answered > 0);
        // The quantities start after the three fixed columns and take one column each, or three
        // with extremes. In a silent minute the sum's column is not stepped over, which does no
        // harm as nothing more is read from that row.
        int column = 3;
        for (std::size_t i = 0; i < quantities.size(); ++i) {
            // The average is worked out here from the sum: 690 over 3 answered samples, with one
            // decimal, gives 690 / 10 / 3 = 23.
            minutes.values.push_back(answered > 0 ? inUnits(q.value(column++), divisors[i]) / double(answered) : kNaN);
            if (minutes.extremes) {
                minutes.minimum.push_back(answered > 0 ? inUnits(q.value(column), divisors[i]) : kNaN);
                minutes.maximum.push_back(answered > 0 ? inUnits(q.value(column + 1), divisors[i]) : kNaN);
                column += 2;
            }
        }
    }
    return q.lastError().type() == QSqlError::NoError;
}

bool loadPackedMinutes(QSqlQuery &q, qint64 deviceId, const std::vector<const LiveQuantity *> &quantities,
                       qint64 fromUtcMs, qint64 toUtcMs, StoredRows &minutes)
{
    const std::vector<double> divisors = divisorsOf(quantities);
    // Each quantity's place in the packed row is looked up once, before the loop; it stays empty
    // for a quantity that minute rows do not keep.
    std::vector<std::optional<std::size_t>> fields;
    for (const LiveQuantity *quantity : quantities)
        fields.push_back(MinuteFieldOf(quantity->key));
    q.prepare(QStringLiteral("SELECT utc_ms, interval_ms, answered, quantities FROM minutes"
                             " WHERE device = ? AND utc_ms >= ? AND utc_ms < ? ORDER BY utc_ms"));
    q.addBindValue(deviceId);
    q.addBindValue(fromUtcMs - kMinuteMiddleMs);
    q.addBindValue(toUtcMs - kMinuteMiddleMs);
    if (!q.exec())
        return false;
    while (q.next()) {
        const qint64 answered = q.value(2).toLongLong();
        minutes.appendRow(q.value(0).toLongLong() + kMinuteMiddleMs, std::max(int(kMinuteMs), q.value(1).toInt()), true,
                          answered > 0);
        const std::vector<MinuteValue> stored = UnpackMinute(q.value(3).toByteArray(), answered);
        for (std::size_t i = 0; i < quantities.size(); ++i) {
            // A packed row may end early, so the place is checked against this row's own length.
            // Without a value the quantity reads as NaN, and the division by the answered count is
            // not reached.
            const MinuteValue *v = fields[i] && *fields[i] < stored.size() ? &stored[*fields[i]] : nullptr;
            minutes.values.push_back(v ? double(v->sum) / divisors[i] / double(answered) : kNaN);
            if (minutes.extremes) {
                minutes.minimum.push_back(v ? inUnits(v->lowest, divisors[i]) : kNaN);
                minutes.maximum.push_back(v ? inUnits(v->highest, divisors[i]) : kNaN);
            }
        }
    }
    return q.lastError().type() == QSqlError::NoError;
}

} // namespace

void StoredRows::appendRow(qint64 t, int interval, bool isMinute, bool hasAnswer)
{
    // Only the per-row arrays grow here. The caller must also push exactly `width` values, and as
    // many extremes when they are kept, or every later row is read from the wrong offset.
    utcMs.push_back(t);
    intervalMs.push_back(interval);
    minute.push_back(isMinute);
    answered.push_back(hasAnswer);
}

void StoredRows::appendFrom(const StoredRows &other, std::size_t row)
{
    appendRow(other.utcMs[row], other.intervalMs[row], other.minute[row], other.answered[row]);
    // Both sets need the same width, and the other needs extremes if this one has them. Row 2 at a
    // width of 3 copies the values 6 to 8.
    const auto first = std::ptrdiff_t(row * width);
    const auto last = first + std::ptrdiff_t(width);
    values.insert(values.end(), other.values.begin() + first, other.values.begin() + last);
    if (extremes) {
        minimum.insert(minimum.end(), other.minimum.begin() + first, other.minimum.begin() + last);
        maximum.insert(maximum.end(), other.maximum.begin() + first, other.maximum.begin() + last);
    }
}

void StoredRows::reserve(std::size_t rows)
{
    utcMs.reserve(rows);
    intervalMs.reserve(rows);
    values.reserve(rows * width);
    if (extremes) {
        minimum.reserve(rows * width);
        maximum.reserve(rows * width);
    }
}

StoredRows LoadRows(QSqlDatabase &db, qint64 deviceId, const std::vector<const LiveQuantity *> &quantities,
                    qint64 fromUtcMs, qint64 toUtcMs, bool withExtremes, QSqlError *error)
{
    const auto failed = [&](const QSqlQuery &q) {
        // The first error is kept, so a failure with the samples does not hide an earlier one with
        // the minutes.
        if (error && !error->isValid())
            *error = q.lastError();
    };
    StoredRows minutes(quantities.size(), withExtremes);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The table's own columns decide the format, not the file's version number.
    const bool minutesRead = db.record(QStringLiteral("minutes")).contains(QStringLiteral("quantities"))
        ? loadPackedMinutes(q, deviceId, quantities, fromUtcMs, toUtcMs, minutes)
        : loadMinuteColumns(q, db, deviceId, quantities, fromUtcMs, toUtcMs, minutes);
    if (!minutesRead)
        failed(q);

    const QSet<QString> sampleColumns = columnsOf(db, QStringLiteral("samples"));
    const std::vector<double> divisors = divisorsOf(quantities);
    QStringList raw{QStringLiteral("utc_ms"), QStringLiteral("interval_ms")};
    for (const LiveQuantity *quantity : quantities)
        raw << columnOrNull(sampleColumns, sampleColumn(*quantity));
    StoredRows samples(quantities.size(), withExtremes);
    q.prepare(QStringLiteral("SELECT %1 FROM samples WHERE device = ? AND utc_ms >= ? AND utc_ms < ? ORDER BY utc_ms")
                  .arg(raw.join(QLatin1String(", "))));
    q.addBindValue(deviceId);
    q.addBindValue(fromUtcMs);
    q.addBindValue(toUtcMs);
    if (q.exec()) {
        while (q.next()) {
            bool answered = false;
            for (std::size_t i = 0; i < quantities.size(); ++i) {
                samples.values.push_back(inUnits(q.value(int(i) + 2), divisors[i]));
                answered = answered || !std::isnan(samples.values.back());
            }
            // A gap's columns are all NULL, whichever are asked for.
            samples.appendRow(q.value(0).toLongLong(), q.value(1).toInt(), false, answered);
        }
        if (withExtremes) {
            // A single sample is its own lowest and highest, so the finished values are copied
            // whole.
            samples.minimum = samples.values;
            samples.maximum = samples.values;
        }
    }
    if (q.lastError().type() != QSqlError::NoError)
        failed(q);

    // Minute rows are older than raw ones but for a sample stored late.
    if (minutes.size() == 0 || (samples.size() > 0 && minutes.utcMs.back() <= samples.utcMs.front())) {
        if (samples.size() == 0)
            return minutes;
        if (minutes.size() == 0)
            return samples;
    }
    StoredRows merged(quantities.size(), withExtremes);
    merged.reserve(minutes.size() + samples.size());
    std::size_t m = 0;
    std::size_t s = 0;
    while (m < minutes.size() || s < samples.size()) {
        // The end of the samples is tested first, so that no time is read past it. At equal times
        // the minute row goes before the sample: minutes at 30 000 and 90 000 with a sample at 90
        // 000 come out in that order, the sample last.
        if (s == samples.size() || (m < minutes.size() && minutes.utcMs[m] <= samples.utcMs[s]))
            merged.appendFrom(minutes, m++);
        else
            merged.appendFrom(samples, s++);
    }
    return merged;
}
