/*
 * Works out which registers make up a month page and turns the words read from them into the
 * dialog's texts. The header decides first: unless it holds a plausible month and year, the whole
 * page reads as unread, whatever its day words say.
 */
#include "daily_energy_decoding.h"

#include "texts.h"

#include <QCoreApplication>

namespace {

const QString kNoValue = QStringLiteral("--");
// Years before 2015 are older than any device of the family; such a header
// is left over, not a month the device recorded.
constexpr int kFirstYearByte = 15;
constexpr quint16 kDayWithoutValue = 0x8000;

} // namespace

std::array<qint16, DailyEnergyBlock::kPageSize> DailyEnergyRegisters(int pageIndex)
{
    // An index outside the pages is brought to the nearest one. Index 2 gives registers 1064 to
    // 1095; the highest of the last page, 1767, still fits in qint16.
    const int page = qBound(0, pageIndex, DailyEnergyBlock::kPages - 1);
    std::array<qint16, DailyEnergyBlock::kPageSize> registers{};
    for (size_t i = 0; i < registers.size(); ++i)
        registers[i] = static_cast<qint16>(DailyEnergyBlock::kFirstRegister + DailyEnergyBlock::kPageSize * page + int(i));
    return registers;
}

QString DailyEnergyPageName(int pageIndex)
{
    return FillNumbers(QCoreApplication::translate("DailyEnergy", "Page%d"), {pageIndex + 1});
}

bool DailyEnergyHeaderValid(quint16 header)
{
    // 0x0718 is month 7 and year byte 24, so July 2024.
    const int month = header >> 8;
    const int yearByte = header & 0xFF;
    return month >= 1 && month <= 12 && yearByte >= kFirstYearByte;
}

DailyEnergyTexts DecodeDailyEnergyPage(std::span<const qint16, DailyEnergyBlock::kPageSize> page)
{
    const auto header = static_cast<quint16>(page[0]);
    if (!DailyEnergyHeaderValid(header))
        return UnreadDailyEnergyPage();

    DailyEnergyTexts texts;
    texts.year = QString::number((header & 0xFF) + 2000);
    texts.month = QString::number(header >> 8);
    for (size_t day = 1; day <= texts.days.size(); ++day) {
        // Any word with its top bit set counts as no value, not 0x8000 alone, so FormatValue()
        // never gets a negative number here.
        const qint16 tenths = page[day];
        texts.days[day - 1] = (static_cast<quint16>(tenths) & kDayWithoutValue) ? kNoValue : FormatValue(tenths, 1, u'k');
    }
    return texts;
}

DailyEnergyTexts UnreadDailyEnergyPage()
{
    DailyEnergyTexts texts;
    texts.year = kNoValue;
    texts.month = kNoValue;
    texts.days.fill(kNoValue);
    return texts;
}
