// The device table and the configuration file: byte format, round trips,
// and what happens to files that cannot be read.

#include "config_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, the same as a file without bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns nothing because the check macros leave the function with a bare return. A failure marks
// the test as failed, but the caller carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

StoredSettings settingsWith(std::initializer_list<std::pair<QString, qint16>> devices)
{
    // deviceCount serves as the index of the next free entry while the table fills. The first
    // device is selected, or nothing when the list is empty.
    StoredSettings s;
    for (const auto &[name, address] : devices) {
        s.devices[s.deviceCount].name = name;
        s.devices[s.deviceCount].stationAddress = address;
        ++s.deviceCount;
    }
    s.selectedDevice = s.deviceCount > 0 ? 0 : StoredSettings::kNoSelection;
    return s;
}

} // namespace

// The tests share no members; those that need a file make their own temporary folder, so they do
// not depend on their order.
class TestConfigFile : public QObject
{
    Q_OBJECT

private slots:
    void deviceTableLookups()
    {
        // Two devices share address 7 on purpose: the lookup must return the first, index 1.
        StoredSettings s = settingsWith({{"Roof", 3}, {"Garage", 7}, {"Shed", 7}});
        QCOMPARE(s.devices.FindDeviceByAddress(7, s.deviceCount), 1);
        QCOMPARE(s.devices.FindDeviceByAddress(3, 0), -1);
        QCOMPARE(s.devices.FindDeviceByAddress(99, s.deviceCount), -1);
        QCOMPARE(s.devices.FindDeviceByName("Shed", s.deviceCount), 2);
        QCOMPARE(s.devices.FindDeviceByName("shed", s.deviceCount), -1);
        // Entries beyond the count are not in use.
        QCOMPARE(s.devices.FindDeviceByName("Shed", 2), -1);
        // The count passed in sets how far the search goes. A count of 500 reaches past the three
        // devices, and entry 3, still at address 0, matches.
        QCOMPARE(s.devices.FindDeviceByAddress(0, qint16(500)), 3);
    }

    void defaultDevice()
    {
        // Two devices are present beforehand, so the checks show that the default replaces the
        // list and is not added to it.
        StoredSettings s = settingsWith({{"Old", 9}, {"Older", 8}});
        ApplyDefaultDevice(s);
        QCOMPARE(s.deviceCount, qint16(1));
        QCOMPARE(s.devices[0].name, QStringLiteral("Lumora1"));
        QCOMPARE(s.devices[0].stationAddress, qint16(1));
        QCOMPARE(s.selectedDevice, 0);
    }

    void byteAndNameCodec_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("encoded");
        // Each UTF-16 unit becomes four characters, highest nibble first, and the byte 0x02 ends
        // the name.
        QTest::newRow("A") << QStringLiteral("A") << QByteArray("0041\x02");
        QTest::newRow("empty") << QString() << QByteArray("\x02");
        QTest::newRow("U+2103") << QStringLiteral("\u2103") << QByteArray("2103\x02");
        // A nibble is written as '0' plus its value, so 10 to 15 become the characters ':' to '?'.
        // FEDC therefore reads "?>=<".
        QTest::newRow("high nibbles") << QStringLiteral("\uFEDC\uBA98") << QByteArray("?>=<;:98\x02");
        QTest::newRow("Chinese") << QStringLiteral("中文") << QByteArray("4>2=6587\x02");
    }

    void byteAndNameCodec()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, encoded);
        QByteArray out;
        // The count returned includes the terminator: 5 for "A", 1 for an empty name.
        QCOMPARE(ConfigCodec::EncodeName(name, out), int(encoded.size()));
        QCOMPARE(out, encoded);
        // Filled beforehand so that the empty-name row shows the decoder really clears the string.
        QString back = QStringLiteral("junk");
        QCOMPARE(ConfigCodec::DecodeName(out.constData(), int(out.size()), &back), int(encoded.size()));
        QCOMPARE(back, name);
    }

    void byteEncoding()
    {
        QByteArray out;
        ConfigCodec::EncodeByte(200, out);
        // Bytes are written low nibble first, the reverse of the units in names: 200 is 0xC8, so 8
        // gives '8' and then 12 gives '<'.
        QCOMPARE(out, QByteArray("8<"));
        QCOMPARE(ConfigCodec::DecodeByte("8<"), quint8(200));
        for (int v = 0; v < 256; ++v) {
            QByteArray two;
            ConfigCodec::EncodeByte(quint8(v), two);
            QCOMPARE(int(ConfigCodec::DecodeByte(two.constData())), v);
        }
    }

    void decodeNameRejects_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("character below '0'") << QByteArray("00/1\x02");
        QTest::newRow("character above '?'") << QByteArray("004A\x02");
        QTest::newRow("no terminator") << QByteArray("0041");
        QTest::newRow("unit cut short") << QByteArray("004");
    }

    void decodeNameRejects()
    {
        QFETCH(QByteArray, bytes);
        QString name;
        // 0 can mean rejection without doubt, because even an empty name takes one byte, its
        // terminator.
        QCOMPARE(ConfigCodec::DecodeName(bytes.constData(), int(bytes.size()), &name), 0);
    }

    void eighteenByteFile()
    {
        QTemporaryDir dir;
        ConfigFile file(dir.filePath("QMV_USE.INI"));
        StoredSettings s = settingsWith({{"A", 1}});
        QVERIFY(file.SaveConfig(s));
        // The header is five bytes of two characters each, in the order port, selected device,
        // inverter unit, MPPT unit and device count, then 0x0A. Each device follows as name and
        // address. "10" is 1, low nibble first, and the total is 11 + 5 + 2 = 18.
        const QByteArray expected = QByteArray("0000000010") + '\x0A' + "0041" + '\x02' + "10";
        QCOMPARE(expected.size(), 18);
        QCOMPARE(readFile(file.path()), expected);
    }

    void roundTrip_data()
    {
        QTest::addColumn<int>("devices");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("portIndex");
        QTest::addColumn<int>("inverterUnit");
        QTest::addColumn<int>("mpptUnit");
        QTest::newRow("one device") << 1 << 0 << 0 << 0 << 0;
        // 130 devices and selection 129 lie above 127, so a byte read back as signed would show.
        QTest::newRow("130 devices, last selected, COM50, ℉ both") << 130 << 129 << 49 << 1 << 1;
        QTest::newRow("full table") << DeviceTable::kCapacity << 5 << 2 << 0 << 1;
        QTest::newRow("no selection") << 3 << -1 << 7 << 1 << 0;
        QTest::newRow("empty list") << 0 << -1 << 0 << 0 << 0;
    }

    void roundTrip()
    {
        QFETCH(int, devices);
        QFETCH(int, selected);
        QFETCH(int, portIndex);
        QFETCH(int, inverterUnit);
        QFETCH(int, mpptUnit);

        StoredSettings s;
        for (int i = 0; i < devices; ++i) {
            s.devices[i].name = i % 2 ? QStringLiteral("中文 %1").arg(i) : QStringLiteral("Inverter %1").arg(i);
            // Stays within 1 to 247. As 37 and 247 have no common factor, the addresses do not
            // repeat within 247 devices, so records in the wrong order are noticed.
            s.devices[i].stationAddress = qint16(1 + (i * 37) % 247);
        }
        // An address above 127 has to come back as 200 and not as a negative number.
        s.devices[0].stationAddress = 200;
        s.deviceCount = qint16(devices);
        s.selectedDevice = selected;
        s.portIndex = qint16(portIndex);
        s.inverterTemperatureUnit = inverterUnit;
        s.mpptTemperatureUnit = mpptUnit;

        QTemporaryDir dir;
        ConfigFile file(dir.filePath("QMV_USE.INI"));
        QVERIFY(file.SaveConfig(s));
        // No selection is stored as the byte 0xFF, two '?' characters, right after the port's two.
        if (selected < 0)
            QCOMPARE(readFile(file.path()).mid(2, 2), QByteArray("??"));

        StoredSettings back;
        QVERIFY(file.LoadConfig(back));
        QCOMPARE(back.deviceCount, qint16(devices));
        QCOMPARE(back.selectedDevice, selected);
        QCOMPARE(back.portIndex, qint16(portIndex));
        QCOMPARE(back.inverterTemperatureUnit, inverterUnit);
        QCOMPARE(back.mpptTemperatureUnit, mpptUnit);
        for (int i = 0; i < devices; ++i) {
            QCOMPARE(back.devices[i].name, s.devices[i].name);
            QCOMPARE(back.devices[i].stationAddress, s.devices[i].stationAddress);
        }
    }

    void selectionBeyondListSelectsNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("QMV_USE.INI");
        // Device 5 selected, unit indexes 3 and 0, two devices.
        writeFile(path, QByteArray("005030002") + "0\x0A" "0041\x02" "10" "0042\x02" "20");
        StoredSettings s;
        QVERIFY(ConfigFile(path).LoadConfig(s));
        QCOMPARE(s.deviceCount, qint16(2));
        QCOMPARE(s.devices[1].name, QStringLiteral("B"));
        QCOMPARE(s.devices[1].stationAddress, qint16(2));
        // Index 5 lies outside a list of two, so it is dropped while the devices are kept.
        // Likewise unit index 3 becomes no selection and 0 stays valid.
        QCOMPARE(s.selectedDevice, StoredSettings::kNoSelection);
        QCOMPARE(s.inverterTemperatureUnit, StoredSettings::kNoSelection);
        QCOMPARE(s.mpptTemperatureUnit, 0);
    }

    void missingFileCreatesDefault()
    {
        QTemporaryDir dir;
        ConfigFile file(dir.filePath("QMV_USE.INI"));
        StoredSettings s;
        QVERIFY(!file.LoadConfig(s));
        file.LoadOrCreateDefault(s);
        QCOMPARE(s.deviceCount, qint16(1));
        // Read into a fresh object, so the values checked come from the file that was just
        // created.
        StoredSettings back;
        QVERIFY(file.LoadConfig(back));
        QCOMPARE(back.devices[0].name, QStringLiteral("Lumora1"));
        QCOMPARE(back.devices[0].stationAddress, qint16(1));
        QCOMPARE(back.portIndex, qint16(0));
        QCOMPARE(back.selectedDevice, 0);
        QCOMPARE(back.inverterTemperatureUnit, 0);
        QCOMPARE(back.mpptTemperatureUnit, 0);
    }

    void oversizedFileIsIgnored()
    {
        QTemporaryDir dir;
        ConfigFile file(dir.filePath("QMV_USE.INI"));
        // 11 + 65600 = 65611 bytes. The header would give port index 1 and one device, so the
        // zeros checked below show that nothing was taken from it.
        const QByteArray big = QByteArray("1000000010\x0A") + QByteArray(65600, '0');
        writeFile(file.path(), big);
        StoredSettings s = settingsWith({{"Stale", 4}});
        // Loading reports success here although nothing is read, and the stale device is cleared.
        QVERIFY(file.LoadConfig(s));
        QCOMPARE(s.deviceCount, qint16(0));
        QCOMPARE(s.portIndex, qint16(0));
        // Left alone, not replaced by a default, and never written over.
        file.LoadOrCreateDefault(s);
        QCOMPARE(s.deviceCount, qint16(0));
        QCOMPARE(file.found(), ConfigFile::Found::TooLarge);
        s.portIndex = 2;
        QVERIFY(!file.SaveConfig(s));
        QCOMPARE(readFile(file.path()), big);
        QVERIFY(!file.Notice().isEmpty());
    }

    void unreadableFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("248 devices declared") << QByteArray("00000000?8\x0A");
        // The literals are split after \x02 because a hex escape takes in every hex digit that
        // follows it. The header declares three devices ("30"), but only one record is there.
        QTest::newRow("records run past the end") << QByteArray("0000000030\x0A" "0041\x02" "10");
        QTest::newRow("address cut short") << QByteArray("0000000010\x0A" "0041\x02" "1");
        QTest::newRow("name without terminator") << QByteArray("0000000010\x0A" "0041");
        QTest::newRow("name with a bad character") << QByteArray("0000000010\x0A" "00x1\x02" "10");
        QTest::newRow("header cut short") << QByteArray("00000");
        QTest::newRow("empty file") << QByteArray();
    }

    void unreadableFileIsKeptAside()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        ConfigFile file(dir.filePath("QMV_USE.INI"));
        // An older kept copy stays; this one is numbered after it.
        const QString older = file.path() + QStringLiteral(".bad");
        writeFile(older, "an older unreadable file");
        writeFile(file.path(), bytes);

        // A stale device is put in first to show that a failed load empties the list.
        StoredSettings s = settingsWith({{"Stale", 4}});
        QVERIFY(!file.LoadConfig(s));
        QCOMPARE(s.deviceCount, qint16(0));
        QCOMPARE(file.found(), ConfigFile::Found::SetAside);
        const QString kept = file.keptCopyPath();
        QCOMPARE(kept, file.path() + QStringLiteral(".bad2"));
        QCOMPARE(readFile(kept), bytes);
        QCOMPARE(readFile(older), QByteArray("an older unreadable file"));
        QVERIFY(file.Notice().contains(QStringLiteral("QMV_USE.INI.bad2")));

        // Moving the unreadable file away has freed its name, so the default can now be written
        // there, while the kept copy retains the original bytes.
        file.LoadOrCreateDefault(s);
        QCOMPARE(s.devices[0].name, QStringLiteral("Lumora1"));
        QCOMPARE(readFile(file.path()), QByteArray("0000000010\x0A" "004<0075006=006?007200610031\x02" "10"));
        QCOMPARE(readFile(kept), bytes);
    }

    // An unreadable file that cannot be moved aside stays byte for byte as it
    // is: the default is used, and nothing is ever saved over it.
    void fileThatCannotBeSetAsideIsKept_data()
    {
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::newRow("every kept-copy name taken by a folder") << false;
        QTest::newRow("read-only folder") << true;
    }

    void fileThatCannotBeSetAsideIsKept()
    {
        QFETCH(bool, readOnlyFolder);
        QTemporaryDir dir;
        ConfigFile file(dir.filePath("QMV_USE.INI"));
        const QByteArray bytes("0000000030\x0A" "0041\x02" "10");
        writeFile(file.path(), bytes);
        if (readOnlyFolder) {
#ifdef Q_OS_UNIX
            // Root is not held back by folder permissions, so the case cannot be set up for it.
            if (::geteuid() == 0)
                QSKIP("root moves files in a read-only folder");
#endif
            // The folder can still be listed and its files opened, but no entry can be created,
            // renamed or removed.
            QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        } else {
            // Every kept-copy name taken by a folder.
            QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("QMV_USE.INI.bad/kept")));
            for (int n = 2; n <= 999; ++n)
                QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("QMV_USE.INI.bad%1").arg(n)));
        }

        StoredSettings s;
        // Called without LoadConfig first, so it has to find out by itself that the file is
        // unreadable and cannot be moved.
        file.LoadOrCreateDefault(s);
        QCOMPARE(s.devices[0].name, QStringLiteral("Lumora1"));
        QVERIFY(file.savingRefused());
        QCOMPARE(file.found(), ConfigFile::Found::KeptUnread);
        s.portIndex = 3;
        QVERIFY(!file.SaveConfig(s));
        // Write permission is given back so that QTemporaryDir can delete the folder at the end.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(readFile(file.path()), bytes);
    }

    void namesTooLongForTheFileAreNotWritten()
    {
        QTemporaryDir dir;
        ConfigFile file(dir.filePath("QMV_USE.INI"));
        StoredSettings s = settingsWith({{"Kept", 2}});
        QVERIFY(file.SaveConfig(s));
        const QByteArray before = readFile(file.path());

        // At four characters a unit plus the terminator, this name alone takes 80001 bytes, more
        // than the 65611 that oversizedFileIsIgnored shows to be too large to load.
        s.devices[0].name = QString(20000, QLatin1Char('x'));
        QVERIFY(!file.SaveConfig(s));
        QCOMPARE(readFile(file.path()), before);
    }

    void pathIsTheWorkingDirectory()
    {
        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const QString path = ConfigFile::pathInWorkingDirectory();
        // The working directory belongs to the whole process, so it is put back before any check
        // can leave the function and before the temporary folder is removed.
        QDir::setCurrent(previous);
        // The temporary path may lead through a symbolic link, which the system resolves in the
        // current directory, so the canonical form is compared.
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(dir.path()).canonicalFilePath());
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("QMV_USE.INI"));
    }
};

// Only core classes are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_config_file.moc"
