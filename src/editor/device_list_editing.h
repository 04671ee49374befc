// The device list editor's rules, without widgets: a working copy of the
// device table that Add, Delete, Edit, Up and Down change, the row the
// buttons act on, and the checks of the entry dialog. The editor window and
// its entry dialog bind these to their controls; the main window takes the
// copy back only when the editor ends with OK.
#pragma once

#include "device_table.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the entry dialog is opened with.
struct DeviceEntryRequest
{
    QString name;
    quint8 address = 0;      // the table's address, as its low byte
    qint16 entriesToCheck = 0; // table entries 0.. the checks compare against
    qint16 position = 0;     // the entry being added or edited; the checks skip it
};

// What the entry dialog hands back on OK.
struct DeviceEntryValues
{
    QString name;
    quint8 address = 0;
};

class DeviceListEditing
{
public:
    // Runs the entry dialog over the working copy as it is at that moment;
    // nothing when it ends with Cancel.
    using RunEntry = std::function<std::optional<DeviceEntryValues>(const DeviceEntryRequest &)>;

    DeviceListEditing(const DeviceTable &table, qint16 count);

    const DeviceTable &table() const { return m_table; }
    qint16 count() const { return m_count; }

    // The row the buttons act on, and the row with a check mark; -1 for
    // none. A click marks the row under it with both (or clears both when it
    // hits no device); the buttons use only the selected row.
    int selectedRow() const { return m_selected; }
    int checkedRow() const { return m_checked; }
    void Click(int row);

    // Each returns the message to show ("Select device", "Too many
    // devices"), or an empty text. Every change clears the marks, except
    // that the moved device stays marked after Up and Down.
    QString Add(const RunEntry &runEntry);
    QString Edit(const RunEntry &runEntry);
    QString Delete();
    QString Up();
    QString Down();

    // "Lumora%d" with the lowest number no device has as its name; empty
    // when all 247 are taken.
    QString DefaultName() const;
    // The lowest address 1..247 no device has; nothing when all are taken.
    std::optional<quint8> DefaultAddress() const;

private:
    QString move(int step);
    void clearMarks();

    DeviceTable m_table;
    qint16 m_count;
    int m_selected = -1;
    int m_checked = -1;
};

// The entry dialog's checks of the typed name and address against the
// table: the messages to show, in order (a message with OK only each), and
// the values when the entry is accepted.
struct DeviceEntryVerdict
{
    QStringList messages;
    std::optional<DeviceEntryValues> accepted;
};

namespace DeviceEntryLimits {
constexpr int kNameLength = 40;
constexpr int kLowestAddress = 1;
constexpr int kHighestAddress = 247;
} // namespace DeviceEntryLimits

DeviceEntryVerdict CheckDeviceEntry(const DeviceTable &table, const DeviceEntryRequest &request,
                                    const QString &nameText, const QString &addressText);

// The question before an address is written into a device.
QString AddressChangeQuestion(int address);
