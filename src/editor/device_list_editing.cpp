/*
 * Edits a private copy of a device table by row: adding, changing, deleting and moving entries,
 * with checks on what is typed. Click sets the row the other operations work on; they return a
 * message to show, or an empty string when there is nothing to say, which includes a cancelled
 * entry. Add and Edit get their values from the runEntry callback, and CheckDeviceEntry judges
 * typed text against the table.
 */
#include "device_list_editing.h"

#include "texts.h"

#include <algorithm>
#include <utility>

DeviceListEditing::DeviceListEditing(const DeviceTable &table, qint16 count)
    : m_table(table)
    , m_count(static_cast<qint16>(DeviceList(table, count).count()))
{
}

// A click outside the filled rows clears the selection, after which Add appends at the end and the
// others ask for a device.
void DeviceListEditing::Click(int row)
{
    clearMarks();
    if (row >= 0 && row < m_count)
        m_selected = m_checked = row;
}

void DeviceListEditing::clearMarks()
{
    m_selected = m_checked = -1;
}

// Gives the lowest free number: with Lumora1 and Lumora3 present it is Lumora2. Add calls it with
// at least one place free, so among kCapacity different names one must be unused.
QString DeviceListEditing::DefaultName() const
{
    for (int k = 1; k <= DeviceTable::kCapacity; ++k) {
        const QString name = QStringLiteral("Lumora%1").arg(k);
        if (m_table.FindDeviceByName(name, m_count) < 0)
            return name;
    }
    return QString();
}

std::optional<quint8> DeviceListEditing::DefaultAddress() const
{
    for (int k = DeviceEntryLimits::kLowestAddress; k <= DeviceEntryLimits::kHighestAddress; ++k)
        if (m_table.FindDeviceByAddress(static_cast<qint16>(k), m_count) < 0)
            return static_cast<quint8>(k);
    return std::nullopt;
}

QString DeviceListEditing::Add(const RunEntry &runEntry)
{
    const TextSet &t = Texts();
    const int position = m_selected >= 0 ? m_selected : m_count;
    // Has to come before the shift below, which writes to the place at m_count.
    if (m_count >= DeviceTable::kCapacity)
        return t.tooManyDevices;
    const std::optional<quint8> address = DefaultAddress();
    if (!address)
        return t.tooManyDevices;
    const QString name = DefaultName();

    // Room for the new device at its position; the devices after it are
    // already one further down while the entry dialog checks against them.
    const DeviceTable before = m_table;
    // Runs from the end so that no entry is overwritten before it is copied: with 3 devices and
    // position 1, place 3 takes 2, then 2 takes 1.
    for (int i = m_count; i > position; --i)
        m_table[i] = m_table[i - 1];
    m_table[position] = {name, *address};

    // The count passed is one higher because the new entry is already in the table, while m_count
    // rises only once the entry is accepted. CheckDeviceEntry skips the position passed, so the
    // proposed values do not clash with themselves.
    const std::optional<DeviceEntryValues> entry = runEntry(
        {m_table[position].name, *address, static_cast<qint16>(m_count + 1), static_cast<qint16>(position)});
    if (!entry) {
        m_table = before;
        return QString();
    }
    m_table[position] = {entry->name, entry->address};
    ++m_count;
    clearMarks();
    return QString();
}

QString DeviceListEditing::Edit(const RunEntry &runEntry)
{
    if (m_selected < 0)
        return Texts().selectDevice;
    const int position = m_selected;
    const DeviceEntry &entry = m_table[position];
    const std::optional<DeviceEntryValues> edited = runEntry(
        {entry.name, static_cast<quint8>(entry.stationAddress), m_count, static_cast<qint16>(position)});
    // A cancelled edit keeps the row selected; a completed one clears the marks.
    if (!edited)
        return QString();
    m_table[position] = {edited->name, edited->address};
    clearMarks();
    return QString();
}

QString DeviceListEditing::Delete()
{
    if (m_selected < 0)
        return Texts().selectDevice;
    for (int i = m_selected; i < m_count - 1; ++i)
        m_table[i] = m_table[i + 1];
    // Lowered first, so that m_count is then the index of the place left over at the end. Deleting
    // row 0 of 3 moves rows 1 and 2 up and empties place 2.
    --m_count;
    m_table[m_count] = DeviceEntry();
    clearMarks();
    return QString();
}

QString DeviceListEditing::Up()
{
    return move(-1);
}

QString DeviceListEditing::Down()
{
    return move(+1);
}

QString DeviceListEditing::move(int step)
{
    if (m_selected < 0)
        return Texts().selectDevice;
    const int from = m_selected;
    const int to = from + step;
    // The first device cannot go up nor the last one down; the selection stays as it is.
    if (to < 0 || to >= m_count)
        return QString();
    std::swap(m_table[from], m_table[to]);
    // The marks follow the device, so repeated presses carry it further along the list.
    m_selected = m_checked = to;
    return QString();
}

DeviceEntryVerdict CheckDeviceEntry(const DeviceTable &table, const DeviceEntryRequest &request,
                                    const QString &nameText, const QString &addressText)
{
    namespace L = DeviceEntryLimits;
    const TextSet &t = Texts();
    DeviceEntryVerdict verdict;

    // What was typed, in the order the fields are read: the first rule that
    // fails gives the only message.
    if (nameText.size() > L::kNameLength) {
        verdict.messages << t.entryTooLong.arg(L::kNameLength);
        return verdict;
    }
    bool isNumber = false;
    // toInt gives 0 for text that is not a number, so only isNumber tells that apart from a typed
    // 0. The address is trimmed, whereas the name is compared and stored as typed.
    const int address = addressText.trimmed().toInt(&isNumber);
    if (!isNumber || address < 0 || address > 255) {
        verdict.messages << t.entryNotAByte;
        return verdict;
    }
    if (address < L::kLowestAddress || address > L::kHighestAddress) {
        verdict.messages << t.entryOutOfRange.arg(L::kLowestAddress).arg(L::kHighestAddress);
        return verdict;
    }

    // Both clashes are told, the name's first.
    const int entries = std::clamp<int>(request.entriesToCheck, 0, DeviceTable::kCapacity);
    for (int i = 0; i < entries; ++i) {
        if (i != request.position && table[i].name == nameText) {
            verdict.messages << FillNumbers(t.duplicateDeviceName, {i});
            break;
        }
    }
    for (int i = 0; i < entries; ++i) {
        // Requests carry the low byte: an address above 255 is that station.
        if (i != request.position && static_cast<quint8>(table[i].stationAddress) == address) {
            verdict.messages << FillNumbers(t.duplicateStationAddress, {i});
            break;
        }
    }
    // accepted stays unset as soon as there is any message, so a caller can go by it alone.
    if (verdict.messages.isEmpty())
        verdict.accepted = DeviceEntryValues{nameText, static_cast<quint8>(address)};
    return verdict;
}

QString AddressChangeQuestion(int address)
{
    QString question;
    // The lines are joined with nothing between them, and the address is filled in once over the
    // whole text.
    for (const QString &line : Texts().addressChangeInstructionLines)
        question += line;
    return FillNumbers(question, {address});
}
