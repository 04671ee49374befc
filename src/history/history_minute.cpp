/*
 * Packs the sums and extremes of a minute's quantities into a short run of bytes and reads them
 * back. PackMinute and UnpackMinute walk the same layout in step, and nothing in the bytes names a
 * field: only its position says what a number is. Both sides must therefore use the same order,
 * the same answered count and the same rounding of the average. MinuteValue gathers the samples
 * beforehand.
 */
#include "history_minute.h"

#include <array>

namespace {

using enum MinuteExtremes;

// Order and extremes are the storage format itself. Moving an entry, or changing which extremes it
// keeps, would make stored rows read every later number as something else.
constexpr std::array<MinuteField, 21> kLayout{{
    {QLatin1StringView("status_word_0"), None},
    {QLatin1StringView("status_word_1"), None},
    {QLatin1StringView("status_word_2"), None},
    {QLatin1StringView("inverter_fault_code"), Highest},
    {QLatin1StringView("inverter_warning_code"), Highest},
    {QLatin1StringView("mppt_fault_code"), Highest},
    {QLatin1StringView("mppt_warning_code"), Highest},
    {QLatin1StringView("output_current"), Both},
    {QLatin1StringView("output_voltage"), Both},
    {QLatin1StringView("grid_voltage"), Both},
    {QLatin1StringView("mppt_current"), Both},
    {QLatin1StringView("dc_bus_voltage"), Both},
    {QLatin1StringView("battery_voltage"), Both},
    {QLatin1StringView("pv_voltage"), Both},
    {QLatin1StringView("pv_current"), Both},
    {QLatin1StringView("inverter_temperature"), Both},
    {QLatin1StringView("mppt_temperature"), Both},
    {QLatin1StringView("load_percent"), Both},
    {QLatin1StringView("battery_level"), Both},
    {QLatin1StringView("output_power"), Both},
    {QLatin1StringView("solar_power"), Both},
}};

// Numbers are kept as base-128 varints, signed ones zigzagged so that a
// small negative number is small too. The extremes are kept as distances
// from the minute's average rounded down, which are small for anything
// that moves little within a minute.
void putVarint(QByteArray &out, quint64 v)
{
    // Seven bits a byte, lowest first, the top bit set while more follow: 300 becomes 0xAC 0x02.
    while (v >= 0x80) {
        out.append(char(0x80 | (v & 0x7F)));
        v >>= 7;
    }
    out.append(char(v));
}

void putSigned(QByteArray &out, qint64 v)
{
    // v >> 63 is all ones for a negative number and zero otherwise, so 3 becomes 6 and -3 becomes
    // 5. The left shift is done unsigned so that it cannot overflow a signed type.
    putVarint(out, (quint64(v) << 1) ^ quint64(v >> 63));
}

// Walks the packed bytes and undoes putSigned one number at a time. It only views the bytes, which
// must outlive it.
class Reader
{
public:
    explicit Reader(QByteArrayView bytes)
        : m_bytes(bytes)
    {
    }
    bool atEnd() const { return m_at >= m_bytes.size(); }
    std::optional<qint64> takeSigned()
    {
        quint64 v = 0;
        // Ten bytes at most, shifts 0 to 63, which covers a 64-bit number.
        for (int shift = 0; shift < 64 && m_at < m_bytes.size(); shift += 7) {
            const auto byte = quint8(m_bytes[m_at++]);
            v |= quint64(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return qint64(v >> 1) ^ -qint64(v & 1);
        }
        // The bytes ended inside a number, or the tenth still announced another. Going to the end
        // keeps later reads from starting in the middle of damaged data.
        m_at = m_bytes.size();
        return std::nullopt;
    }

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
};

// The average rounded towards minus infinity: no lowest is above it and no
// highest below it.
qint64 floorAverage(qint64 sum, qint64 answered)
{
    // Division in C++ rounds towards zero, so a negative inexact quotient needs one less: -7 over
    // 2 gives -3, then -4. answered must not be 0; both callers return before that.
    const qint64 q = sum / answered;
    return (sum % answered != 0 && (sum < 0) != (answered < 0)) ? q - 1 : q;
}

} // namespace

std::span<const MinuteField> MinuteLayout()
{
    return kLayout;
}

std::optional<std::size_t> MinuteFieldOf(QLatin1StringView key)
{
    for (std::size_t i = 0; i < kLayout.size(); ++i) {
        if (kLayout[i].key == key)
            return i;
    }
    return std::nullopt;
}

void MinuteValue::add(qint64 raw)
{
    sum += raw;
    lowest = lowest ? std::min(*lowest, raw) : raw;
    highest = highest ? std::max(*highest, raw) : raw;
}

void MinuteValue::merge(const MinuteValue &other)
{
    // The count of samples is not held here: whoever merges two parts must add up their answered
    // counts too, or the average comes out wrong.
    sum += other.sum;
    if (other.lowest)
        lowest = lowest ? std::min(*lowest, *other.lowest) : *other.lowest;
    if (other.highest)
        highest = highest ? std::max(*highest, *other.highest) : *other.highest;
}

QByteArray PackMinute(std::span<const MinuteValue> values, qint64 answered)
{
    QByteArray out;
    if (answered <= 0)
        return out;
    out.reserve(qsizetype(values.size()) * 4);
    for (std::size_t i = 0; i < values.size() && i < kLayout.size(); ++i) {
        const MinuteValue &v = values[i];
        // For samples 10, 11 and 13 the sum is 34 and the average 11, so a field with both
        // extremes stores 34, 1 and 2, a byte each.
        const qint64 average = floorAverage(v.sum, answered);
        putSigned(out, v.sum);
        // A kept extreme is never missing where there are samples; 0 away
        // from the average keeps the row readable if one were.
        if (kLayout[i].extremes == Both)
            putSigned(out, average - v.lowest.value_or(average));
        if (kLayout[i].extremes != None)
            putSigned(out, v.highest.value_or(average) - average);
    }
    return out;
}

std::vector<MinuteValue> UnpackMinute(QByteArrayView packed, qint64 answered)
{
    std::vector<MinuteValue> values;
    if (answered <= 0)
        return values;
    Reader in(packed);
    // A row may end before the layout does, so the result can be shorter than MinuteLayout() and
    // callers must check its size before indexing.
    for (std::size_t i = 0; i < kLayout.size() && !in.atEnd(); ++i) {
        MinuteValue v;
        const std::optional<qint64> sum = in.takeSigned();
        if (!sum)
            break;
        v.sum = *sum;
        const qint64 average = floorAverage(v.sum, answered);
        if (kLayout[i].extremes == Both) {
            const std::optional<qint64> below = in.takeSigned();
            if (!below)
                break;
            v.lowest = average - *below;
        }
        if (kLayout[i].extremes != None) {
            const std::optional<qint64> above = in.takeSigned();
            if (!above)
                break;
            v.highest = average + *above;
        }
        // Reached only when all numbers of the quantity were read; one cut off halfway is dropped
        // whole.
        values.push_back(v);
    }
    return values;
}
