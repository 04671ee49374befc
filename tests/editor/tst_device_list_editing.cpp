// The device list editor's rules on a working table, and the entry
// dialog's checks, without windows.

#include "device_list_editing.h"
#include "texts.h"

#include <QTest>

namespace {

// Checks DeviceListEditing and CheckDeviceEntry by direct calls, with lambdas standing in for the
// entry dialog. A test builds a DeviceTable from short literals, selects a row with Click, then
// calls an operation. Add and Edit hand a DeviceEntryRequest to the lambda, which returns values
// for OK or an empty optional for Cancel. Results are read back as "name@address" strings, as the
// returned message, and as the selected row. Click has to come before the operation, because the
// operation acts on the row it left selected.
struct Device
{
    const char *name;
    int address;
};
using Devices = QList<Device>;

// Fills the slots from 0 upward and leaves the rest as DeviceTable constructs them. The table
// carries no count, so callers pass the number of devices to DeviceListEditing separately.
DeviceTable tableOf(const Devices &devices)
{
    DeviceTable table;
    for (int i = 0; i < devices.size(); ++i)
        table[i] = {QString::fromUtf8(devices[i].name), qint16(devices[i].address)};
    return table;
}

// "name@address" for the devices in use.
QStringList listed(const DeviceListEditing &editing)
{
    // Stops at count(), so leftovers in slots past the last device do not show here; tests that
    // care about those slots read table() directly.
    QStringList out;
    for (int i = 0; i < editing.count(); ++i)
        out << QStringLiteral("%1@%2").arg(editing.table()[i].name).arg(editing.table()[i].stationAddress);
    return out;
}

// The position is the zero-based table index, not the row number plus one: a clash with the first
// device is reported as 0.
QString repeatedName(int position)
{
    return FillNumbers(Texts().duplicateDeviceName, {position});
}

QString repeatedAddress(int position)
{
    return FillNumbers(Texts().duplicateStationAddress, {position});
}

} // namespace

// Makes the list usable as a test data column. The macro specializes a Qt template, so it has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Devices)

class TestDeviceListEditing : public QObject
{
    Q_OBJECT

private slots:
    // Add offers the lowest free "Lumora" name and address, inserts at the
    // selected row (or at the end) and undoes everything on Cancel.
    void add_data()
    {
        QTest::addColumn<Devices>("devices");
        QTest::addColumn<int>("selectedRow");
        QTest::addColumn<QString>("offeredName");
        QTest::addColumn<int>("offeredAddress");
        QTest::addColumn<int>("position");
        QTest::addColumn<QStringList>("after"); // after OK with the offer

        QTest::newRow("empty table") << Devices{} << -1 << "Lumora1" << 1 << 0 << QStringList{"Lumora1@1"};
        // Name and address are searched separately: Lumora2 is free between 1 and 3, while
        // addresses 1 and 2 are taken, so the offer pairs Lumora2 with 3. With no row selected the
        // position is the old count, 2.
        QTest::newRow("gaps are filled") << Devices{{"Lumora1", 1}, {"Lumora3", 2}} << -1 << "Lumora2" << 3 << 2
                                         << QStringList{"Lumora1@1", "Lumora3@2", "Lumora2@3"};
        QTest::newRow("inserted at the selected row")
            << Devices{{"A", 1}, {"B", 2}, {"C", 3}} << 2 << "Lumora1" << 4 << 2
            << QStringList{"A@1", "B@2", "Lumora1@4", "C@3"};
        // Inserting at row 0 pushes Lumora1 from index 1 to index 2. A search for free names that
        // stopped at the old count of 2 would miss it and offer Lumora1 again.
        QTest::newRow("the last device counts for the default name")
            << Devices{{"A", 1}, {"Lumora1", 2}} << 0 << "Lumora2" << 3 << 0
            << QStringList{"Lumora2@3", "A@1", "Lumora1@2"};
    }

    void add()
    {
        QFETCH(Devices, devices);
        QFETCH(int, selectedRow);
        QFETCH(QString, offeredName);
        QFETCH(int, offeredAddress);
        QFETCH(int, position);
        QFETCH(QStringList, after);

        // Each row runs twice on a fresh editor, first cancelled and then confirmed, so the same
        // offer is checked on both paths.
        for (const bool ok : {false, true}) {
            DeviceListEditing editing(tableOf(devices), qint16(devices.size()));
            const QStringList before = listed(editing);
            editing.Click(selectedRow);
            // Stays empty if Add never calls the lambda, which the QVERIFY below detects. The
            // request is copied out and compared afterwards because a failing QCOMPARE does a
            // plain return by default, which would not compile in a lambda that returns a value.
            std::optional<DeviceEntryRequest> asked;
            const QString message = editing.Add([&](const DeviceEntryRequest &request) {
                asked = request;
                return ok ? std::optional<DeviceEntryValues>({request.name, request.address}) : std::nullopt;
            });
            // Cancel is not an error: the message is empty on both paths.
            QCOMPARE(message, QString());
            QVERIFY(asked);
            QCOMPARE(asked->name, offeredName);
            QCOMPARE(int(asked->address), offeredAddress);
            QCOMPARE(int(asked->position), position);
            // One more than the devices present, since the insertion has already moved the last
            // device to the index that used to be the count.
            QCOMPARE(int(asked->entriesToCheck), devices.size() + 1);
            if (ok) {
                QCOMPARE(listed(editing), after);
                QCOMPARE(editing.selectedRow(), -1);
            } else {
                QCOMPARE(listed(editing), before);
                // The slot the last device was shifted into must be blank again after Cancel;
                // listed() would not show a leftover there.
                QCOMPARE(editing.table()[devices.size()].name, QString());
            }
        }
    }

    // While a device is inserted above it, the last device is one further
    // down, and the entry dialog's checks see it there.
    void addChecksAgainstTheShiftedTable()
    {
        DeviceListEditing editing(tableOf({{"A", 1}, {"B", 2}, {"C", 3}}), 3);
        editing.Click(0);
        QStringList messages;
        editing.Add([&](const DeviceEntryRequest &request) {
            // Runs inside the callback, while the table is still shifted: C with address 3 sits at
            // index 3 instead of 2, so both messages name 3. Called after Add returned, the same
            // check would see the restored table.
            messages = CheckDeviceEntry(editing.table(), request, QStringLiteral("C"), QStringLiteral("3")).messages;
            return std::optional<DeviceEntryValues>();
        });
        QCOMPARE(messages, (QStringList{repeatedName(3), repeatedAddress(3)}));
    }

    void fullTable()
    {
        DeviceTable table;
        const int count = DeviceTable::kCapacity;
        for (int i = 0; i < count; ++i)
            table[i] = {QStringLiteral("D%1").arg(i), qint16(i + 1)};
        // Every slot is in use, so there is no room to shift devices down. Add must refuse before
        // it asks for an entry, which is why the callback only records that it ran.
        DeviceListEditing editing(table, qint16(count));
        bool ran = false;
        QCOMPARE(editing.Add([&](const DeviceEntryRequest &) {
            ran = true;
            return std::optional<DeviceEntryValues>();
        }),
                 Texts().tooManyDevices);
        QVERIFY(!ran);
        QCOMPARE(editing.count(), qint16(count));
    }

    // Every button acts on the selected row; without one, Edit, Delete, Up
    // and Down say "Select device". Up on the first row and Down on the last
    // do nothing and say nothing; a moved device stays marked.
    void buttons_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("markedAfter");

        const QString select = Texts().selectDevice;
        const QStringList abc{"A@1", "B@2", "C@3"};
        QTest::newRow("up") << 1 << "up" << QString() << QStringList{"B@2", "A@1", "C@3"} << 0;
        QTest::newRow("down") << 1 << "down" << QString() << QStringList{"A@1", "C@3", "B@2"} << 2;
        QTest::newRow("up on the first row") << 0 << "up" << QString() << abc << 0;
        QTest::newRow("down on the last row") << 2 << "down" << QString() << abc << 2;
        QTest::newRow("delete") << 1 << "delete" << QString() << QStringList{"A@1", "C@3"} << -1;
        QTest::newRow("edit") << 2 << "edit" << QString() << QStringList{"A@1", "B@2", "Shed@9"} << -1;
        for (const char *button : {"up", "down", "delete", "edit"})
            QTest::addRow("%s without a selection", button) << -1 << button << select << abc << -1;
        // Row 5 lies past the three devices, so Click leaves no selection and Delete answers as if
        // nothing had been clicked.
        QTest::newRow("a click beside the rows selects nothing") << 5 << "delete" << select << abc << -1;
    }

    void buttons()
    {
        QFETCH(int, row);
        QFETCH(QString, button);
        QFETCH(QString, message);
        QFETCH(QStringList, after);
        QFETCH(int, markedAfter);

        DeviceListEditing editing(tableOf({{"A", 1}, {"B", 2}, {"C", 3}}), 3);
        editing.Click(row);
        // Confirms with fixed values whatever is offered, so the edit row ends as Shed@9.
        const auto edit = [](const DeviceEntryRequest &) {
            return std::optional<DeviceEntryValues>({QStringLiteral("Shed"), 9});
        };
        QString said;
        if (button == "up")
            said = editing.Up();
        else if (button == "down")
            said = editing.Down();
        else if (button == "delete")
            said = editing.Delete();
        else
            said = editing.Edit(edit);
        QCOMPARE(said, message);
        QCOMPARE(listed(editing), after);
        QCOMPARE(editing.selectedRow(), markedAfter);
        // The selected row and the checked row are separate values and have to agree after every
        // button.
        QCOMPARE(editing.checkedRow(), markedAfter);
    }

    void deletingEveryDevice()
    {
        DeviceListEditing editing(tableOf({{"A", 1}, {"B", 2}}), 2);
        for (int i = 0; i < 2; ++i) {
            // Delete clears the selection, so each pass clicks again. Row 0 works both times
            // because B moves up into it once A is gone.
            editing.Click(0);
            QCOMPARE(editing.Delete(), QString());
        }
        QCOMPARE(editing.count(), qint16(0));
        // The freed slot is reset to an empty name and address 0, not just left outside the count.
        QCOMPARE(editing.table()[0].name, QString());
        QCOMPARE(editing.table()[0].stationAddress, qint16(0));
        editing.Click(0);
        QCOMPARE(editing.selectedRow(), -1);
    }

    // Edit hands the entry dialog the low byte of an address from the file,
    // and the checks skip the device's own position.
    void editOffersItsOwnEntry()
    {
        // 263 is 256 + 7, so its low byte is 7, the address the request must carry.
        DeviceListEditing editing(tableOf({{"A", 1}, {"Big", 263}}), 2);
        editing.Click(1);
        std::optional<DeviceEntryRequest> asked;
        editing.Edit([&](const DeviceEntryRequest &request) {
            asked = request;
            return std::optional<DeviceEntryValues>();
        });
        QVERIFY(asked);
        QCOMPARE(int(asked->address), 7);
        // Edit inserts nothing, so this is the plain count, without the extra one that Add needs.
        QCOMPARE(int(asked->entriesToCheck), 2);
        QCOMPARE(int(asked->position), 1);
        // Big is also the name stored at index 1; it is accepted only because the request's
        // position excludes that index from the comparison.
        QVERIFY(CheckDeviceEntry(editing.table(), *asked, QStringLiteral("Big"), QStringLiteral("7")).accepted);
        // Cancelling keeps the full 263; the reduced address exists only in the request.
        QCOMPARE(listed(editing), (QStringList{"A@1", "Big@263"}));
    }

    // The entry dialog's checks, in order: the typed name, the typed
    // address, then clashes with other devices (both told).
    void entryChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("acceptedAddress"); // -1: stays open

        const TextSet &t = Texts();
        const QString tooLong = QStringLiteral("Enter no more than 40 characters.");
        const QString notAByte = QStringLiteral("Enter an integer between 0 and 255.");
        const QString outOfRange = QStringLiteral("Enter an integer between 1 and 247.");
        // Ties the literal used in the rows to the text set, with the limit of 40 filled in.
        QCOMPARE(t.entryTooLong.arg(40), tooLong);

        QTest::newRow("a new device") << "Shed" << "9" << QStringList{} << 9;
        QTest::newRow("its own name and address") << "Roof" << "2" << QStringList{} << 2;
        QTest::newRow("40 characters") << QString(40, 'x') << "9" << QStringList{} << 9;
        // Both fields are bad, yet only the name is reported: a failed check on the typed text
        // ends the checking.
        QTest::newRow("41 characters") << QString(41, 'x') << "300" << QStringList{tooLong} << -1;
        QTest::newRow("empty address") << "Shed" << "" << QStringList{notAByte} << -1;
        QTest::newRow("not a number") << "Shed" << "7a" << QStringList{notAByte} << -1;
        QTest::newRow("256") << "Shed" << "256" << QStringList{notAByte} << -1;
        // 0 and 248 fit in a byte, so they pass the first address check and fail the narrower one
        // from 1 to 247, with a different message.
        QTest::newRow("0") << "Shed" << "0" << QStringList{outOfRange} << -1;
        QTest::newRow("248") << "Shed" << "248" << QStringList{outOfRange} << -1;
        QTest::newRow("247") << "Shed" << "247" << QStringList{} << 247;
        QTest::newRow("name of another") << "Barn" << "9" << QStringList{repeatedName(0)} << -1;
        QTest::newRow("address of another") << "Shed" << "5" << QStringList{repeatedAddress(2)} << -1;
        QTest::newRow("both") << "Barn" << "5" << QStringList{repeatedName(0), repeatedAddress(2)} << -1;
        QTest::newRow("names compare exactly") << "barn" << "9" << QStringList{} << 9;
        // Cellar with address 6 is at index 3, but the request covers three entries, indexes 0 to
        // 2, so neither clash is seen.
        QTest::newRow("beyond the entries checked") << "Cellar" << "6" << QStringList{} << 6;
    }

    void entryChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QStringList, messages);
        QFETCH(int, acceptedAddress);

        const DeviceTable table = tableOf({{"Barn", 1}, {"Roof", 2}, {"Pump", 5}, {"Cellar", 6}});
        // Describes an edit of Roof: address 2, three entries to check, own position 1.
        const DeviceEntryRequest request{QStringLiteral("Roof"), 2, 3, 1};
        const DeviceEntryVerdict verdict = CheckDeviceEntry(table, request, name, address);
        QCOMPARE(verdict.messages, messages);
        QCOMPARE(verdict.accepted.has_value(), acceptedAddress >= 0);
        if (verdict.accepted) {
            QCOMPARE(verdict.accepted->name, name);
            QCOMPARE(int(verdict.accepted->address), acceptedAddress);
        }
    }

    void addressQuestion()
    {
        const QString question = AddressChangeQuestion(7);
        QVERIFY(question.startsWith(
            QStringLiteral("1:If the device station name has been set to 7, please click ＂Cancel＂to exit；\n"
                           "2:If paragraph 1 does not meet the requirements : \n")));
        QVERIFY(question.endsWith(QStringLiteral("  5)Wait for write operation finish;\n  6)After shutdown and restart.\n")));
        // The start and end compared above hold two line breaks each, so this count is what fixes
        // the number of lines between them.
        QCOMPARE(question.count(QLatin1Char('\n')), 8);
    }
};

// Runs with a QCoreApplication only, so a test that creates a widget cannot live in this program.
QTEST_GUILESS_MAIN(TestDeviceListEditing)
#include "tst_device_list_editing.moc"
