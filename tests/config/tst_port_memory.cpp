// What the program remembers about its port beside QMV_USE.INI: gateways by
// COM number and the adapter last chosen, found again after it moved to
// another kernel name. No test machine has USB adapters, so the adapters are
// given as (kernel name, stable name) pairs; the files are real.

#include "port_memory.h"
#include "serial_port_resolver.h"
#include "stable_port_names.h"
#include "working_folder.h"

#include <QFile>
#include <QTest>

namespace {

// Checks that the adapter chosen and the gateways set by COM number survive a restart through a
// side file in the configuration file's folder, and that the language setting shares that file
// without loss. Two table tests call the free functions that pick a port index and a stable name.
// The others put a PortMemory or PortSettingsFile on a WorkingFolder and compare its values, the
// bytes on disk and what SerialPortResolver resolves. The resolver's overrides and gateways are
// static, so one test's ports would reach the next unless cleared. Port indexes count from 0 and
// COM numbers from 1: index 1 is COM2.
const QString kAdapterA = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
const QString kAdapterB = QStringLiteral("/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0");

StablePortNames adapters(const QList<StablePortNames::Pair> &pairs)
{
    return StablePortNames(pairs);
}

// QVERIFY and QCOMPARE return from the function they stand in, so a failure here marks the test
// failed but leaves this helper, not the test that called it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, so a contains() check on a missing file fails in
// the calling test.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestPortMemory : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this after each data row as well as after each plain test, also when a check
    // failed, so no row starts with the ports of the one before.
    void cleanup()
    {
        SerialPortResolver::clearOverrides();
        SerialPortResolver::clearGateways();
    }

    void startupPortAfterReplug_data();
    void startupPortAfterReplug();
    void stableNameToRemember_data();
    void stableNameToRemember();
    void fileReadsOnlyWhatIsSound_data();
    void fileReadsOnlyWhatIsSound();
    void choiceKeptAcrossRuns();
    void unwritableFileReported();
    void languageKeptApartFromThePorts_data();
    void languageKeptApartFromThePorts();
};

void TestPortMemory::startupPortAfterReplug_data()
{
    QTest::addColumn<QList<StablePortNames::Pair>>("pairs");
    QTest::addColumn<QStringList>("resolved");  // COM1, COM2, … lead there now
    // Empty when no adapter was remembered.
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<int>("savedIndex");
    QTest::addColumn<int>("offered");

    // Position i stands for COM i+1, so /dev/ttyS2 at position 2 is COM3.
    const QStringList twoAdapters = {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyS2"};
    QTest::newRow("adapter where it was")
        << QList<StablePortNames::Pair>{{"/dev/ttyUSB0", kAdapterA}, {"/dev/ttyUSB1", kAdapterB}} << twoAdapters
        << kAdapterA << 0 << 0;
    // Replugged: A is now ttyUSB1 and sorts second, so it is COM2.
    QTest::newRow("adapter moved to another name")
        << QList<StablePortNames::Pair>{{"/dev/ttyUSB0", kAdapterB}, {"/dev/ttyUSB1", kAdapterA}} << twoAdapters
        << kAdapterA << 0 << 1;
    // A has no pair here, so nothing leads from its stable name to a port, and the saved index
    // stands although COM1 now belongs to B.
    QTest::newRow("adapter unplugged: saved port")
        << QList<StablePortNames::Pair>{{"/dev/ttyUSB0", kAdapterB}} << QStringList{"/dev/ttyUSB0", "/dev/ttyS1"}
        << kAdapterA << 0 << 0;
    // A is plugged in, but without a remembered name it must not be preferred: saved index 2,
    // COM3, is kept.
    QTest::newRow("nothing remembered: saved port")
        << QList<StablePortNames::Pair>{{"/dev/ttyUSB0", kAdapterA}} << twoAdapters << QString() << 2 << 2;
    // COM2 leads to the stable name and not to /dev/ttyUSB3, so a search by kernel name alone
    // would miss it and offer the saved 0.
    QTest::newRow("port given as the stable name itself")
        << QList<StablePortNames::Pair>{{"/dev/ttyUSB3", kAdapterA}} << QStringList{"/dev/ttyS0", kAdapterA}
        << kAdapterA << 0 << 1;
    // Index 7 lies beyond the single resolved port and still comes back unchanged: the saved index
    // is not clamped to the list.
    QTest::newRow("no adapters at all") << QList<StablePortNames::Pair>{} << QStringList{"/dev/ttyS0"} << kAdapterA
                                        << 7 << 7;
}

void TestPortMemory::startupPortAfterReplug()
{
    QFETCH(QList<StablePortNames::Pair>, pairs);
    QFETCH(QStringList, resolved);
    QFETCH(QString, remembered);
    QFETCH(int, savedIndex);
    QFETCH(int, offered);

    QCOMPARE(PreferredPortIndex(savedIndex, remembered, adapters(pairs), resolved), offered);
}

void TestPortMemory::stableNameToRemember_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("chosenPortsName");
    // Tells apart the two meanings of an empty chosen name. The last two rows differ in this value
    // alone: absent, A is kept for when it returns; present, the user passed it over and it is
    // forgotten.
    QTest::addColumn<bool>("rememberedPresent");
    QTest::addColumn<QString>("kept");

    QTest::newRow("an adapter chosen") << kAdapterA << kAdapterB << true << kAdapterB;
    QTest::newRow("first adapter chosen") << QString() << kAdapterA << false << kAdapterA;
    QTest::newRow("OK while the adapter is unplugged") << kAdapterA << QString() << false << kAdapterA;
    QTest::newRow("another kind of port chosen over it") << kAdapterA << QString() << true << QString();
}

void TestPortMemory::stableNameToRemember()
{
    QFETCH(QString, remembered);
    QFETCH(QString, chosenPortsName);
    QFETCH(bool, rememberedPresent);
    QFETCH(QString, kept);

    QCOMPARE(StableNameToRemember(remembered, chosenPortsName, rememberedPresent), kept);
}

void TestPortMemory::fileReadsOnlyWhatIsSound_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("com1");
    QTest::addColumn<QString>("com7");
    QTest::addColumn<QString>("stableName");

    QTest::newRow("written by the program")
        << QByteArray("[Gateways]\nCOM1=tcp://192.168.1.50:8899\nCOM7=tcp://[fe80::1]:502\n"
                      "[ChosenPort]\nStableName=/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0\n")
        << "tcp://192.168.1.50:8899" << "tcp://[fe80::1]:502" << kAdapterB;
    // The key matches in any case, and the address comes back trimmed and in lower case.
    QTest::newRow("edited by hand: case and spaces")
        << QByteArray("[Gateways]\ncom1 = TCP://Gateway.Plant:502 \n") << "tcp://gateway.plant:502" << "" << "";
    // COM1 holds a device path instead of a tcp address, and 70000 is above the highest TCP port,
    // 65535, so both read as empty.
    QTest::newRow("entries that are none")
        << QByteArray("[Gateways]\nCOM0=tcp://a:1\nCOM51=tcp://a:1\nCOMX=tcp://a:1\nCOM1=/dev/ttyUSB0\n"
                      "COM7=tcp://a:70000\n[ChosenPort]\nStableName=/etc/passwd\n")
        << "" << "" << "";
    // The text starts with the right folder but resolves to /dev/sda, so a check of the prefix
    // alone would accept it.
    QTest::newRow("a stable name leaving its folder")
        << QByteArray("[ChosenPort]\nStableName=/dev/serial/by-id/../../sda\n") << "" << "" << "";
    // The length is given because the first byte is zero: without it QByteArray would stop there
    // and this row would equal the empty one.
    QTest::newRow("binary garbage") << QByteArray("\x00\xff[[[=\n\x01\x02", 10) << "" << "" << "";
    QTest::newRow("empty") << QByteArray() << "" << "" << "";
}

void TestPortMemory::fileReadsOnlyWhatIsSound()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, com1);
    QFETCH(QString, com7);
    QFETCH(QString, stableName);

    WorkingFolder folder;
    const QString config = folder.filePath(QStringLiteral("QMV_USE.INI"));
    writeFile(PortSettingsFile::pathBeside(config), contents);
    // No adapter is reported as present, so the stable name expected below must come from the file
    // alone.
    PortMemory memory(config, [] { return StablePortNames(); });
    memory.load();

    // value() gives an empty string for a missing number, so a rejected entry and an absent one
    // compare alike.
    QCOMPARE(memory.gateways().value(1), com1);
    QCOMPARE(memory.gateways().value(7), com7);
    QCOMPARE(memory.chosenStableName(), stableName);
    // What was read is what the ports resolve to.
    QCOMPARE(SerialPortResolver::gateway(1), com1);
    // Without a gateway, what COM1 leads to is not set by this test, so there is nothing fixed to
    // compare.
    if (!com1.isEmpty())
        QCOMPARE(SerialPortResolver::resolve(1).systemPath, com1);
}

void TestPortMemory::choiceKeptAcrossRuns()
{
    WorkingFolder folder;
    const QString config = folder.filePath(QStringLiteral("QMV_USE.INI"));
    const QString sideFile = PortSettingsFile::pathBeside(config);
    QCOMPARE(sideFile, folder.filePath(QStringLiteral("QMV_PORTS.INI")));
    // Two adapters on COM1 and COM2 (given as the resolver would find them).
    SerialPortResolver::setOverride(1, QStringLiteral("/dev/ttyUSB0"));
    SerialPortResolver::setOverride(2, QStringLiteral("/dev/ttyUSB1"));
    StablePortNames now({{"/dev/ttyUSB0", kAdapterB}, {"/dev/ttyUSB1", kAdapterA}});
    // Captured by reference, so the new value given to now further down reaches the memories built
    // later with the same source.
    const auto source = [&now] { return now; };

    {
        PortMemory memory(config, source);
        memory.load();
        // Loading alone must not create the side file.
        QVERIFY(!QFile::exists(sideFile));
        // Index 0 is COM1, on ttyUSB0, where B sits at this point, so B's stable name is what gets
        // written.
        QVERIFY(memory.choose(0, {}));
        QVERIFY(readFile(sideFile).contains("StableName=/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0"));
        // Index 1 is COM2, on ttyUSB1, so A replaces B as the remembered adapter.
        QVERIFY(memory.choose(1, {{5, QStringLiteral("tcp://10.0.0.9:4196")}}));
        QVERIFY(readFile(sideFile).contains("COM5=tcp://10.0.0.9:4196"));
    }
    QVERIFY(!QFile::exists(config)); // the configuration file is never touched

    // Next run: the adapter chosen (A) has moved to ttyUSB0, now COM1.
    now = StablePortNames({{"/dev/ttyUSB0", kAdapterA}, {"/dev/ttyUSB1", kAdapterB}});
    // The gateways outlive the first memory. Without this, COM5 could still resolve from the first
    // run and the checks below would not prove that it was read from the file.
    SerialPortResolver::clearGateways();
    PortMemory memory(config, source);
    memory.load();
    QCOMPARE(memory.chosenStableName(), kAdapterA);
    // The saved index 1 would give COM2, where B is now; the remembered A leads to index 0
    // instead.
    QCOMPARE(memory.startupPortIndex(1), 0);
    QCOMPARE(SerialPortResolver::resolve(5).systemPath, QStringLiteral("tcp://10.0.0.9:4196"));
    QCOMPARE(SerialPortResolver::resolve(5).description, QStringLiteral("gateway"));

    // A gateway removed in the dialog is gone from the file and from use.
    QVERIFY(memory.choose(0, {}));
    PortMemory again(config, source);
    again.load();
    QVERIFY(again.gateways().isEmpty());
    QVERIFY(SerialPortResolver::gateway(5).isEmpty());
    // Index 0 now means A, so the name stays the same although the index chosen differs from the
    // first run's.
    QCOMPARE(again.chosenStableName(), kAdapterA);
}

void TestPortMemory::languageKeptApartFromThePorts_data()
{
    // Empty means that no file is written before the test starts.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("read");
    QTest::newRow("no file") << QByteArray() << QString();
    QTest::newRow("ports only") << QByteArray("[Gateways]\nCOM2=tcp://10.0.0.2:502\n") << QString();
    QTest::newRow("chosen") << QByteArray("[Display]\nLanguage=zh_CN\n") << QStringLiteral("zh_CN");
    // Read as written: whoever uses it judges it.
    QTest::newRow("unknown, spaces") << QByteArray("[Display]\nLanguage= klingon \n") << QStringLiteral("klingon");
}

// Saving the ports keeps the language and saving the language keeps the
// ports and the history's settings; QMV_USE.INI is never touched.
void TestPortMemory::languageKeptApartFromThePorts()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, read);
    WorkingFolder folder;
    const QString path = folder.filePath(QStringLiteral("QMV_PORTS.INI"));
    if (!before.isEmpty())
        writeFile(path, before + "[History]\nIntervalSeconds=30\n");
    const PortSettingsFile file(path);
    QCOMPARE(file.language(), read);

    QVERIFY(file.saveLanguage(QStringLiteral("en")));
    QCOMPARE(file.language(), QStringLiteral("en"));
    // The settings are loaded, changed and saved whole, so the COM2 gateway of the "ports only"
    // row is carried along beside the new COM3.
    PortSettings ports = file.load();
    ports.gateways.insert(3, QStringLiteral("tcp://10.0.0.3:502"));
    ports.chosenStableName = kAdapterA;
    QVERIFY(file.save(ports));
    QCOMPARE(file.language(), QStringLiteral("en"));
    QVERIFY(file.saveLanguage(QStringLiteral("zh_CN")));
    // Compares gateways and stable name together, after a language save that came later than the
    // port save.
    QCOMPARE(file.load(), ports);
    QCOMPARE(file.language(), QStringLiteral("zh_CN"));
    // The history section was written only in rows that began with a file.
    if (!before.isEmpty())
        QVERIFY(readFile(path).contains("IntervalSeconds=30"));
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("QMV_USE.INI"))));
}

void TestPortMemory::unwritableFileReported()
{
    WorkingFolder folder;
    // A folder in the way of the file: it can be neither replaced nor written.
    QVERIFY(QDir(folder.filePath(QString())).mkdir(QStringLiteral("QMV_PORTS.INI")));
    PortMemory memory(folder.filePath(QStringLiteral("QMV_USE.INI")), [] { return StablePortNames(); });
    memory.load();
    // A side file that cannot be read counts as having no gateways.
    QVERIFY(memory.gateways().isEmpty());
    QVERIFY(!memory.choose(0, {{2, QStringLiteral("tcp://127.0.0.1:5020")}}));
    // The choice applies all the same, for this run.
    QCOMPARE(SerialPortResolver::resolve(2).systemPath, QStringLiteral("tcp://127.0.0.1:5020"));
}

// Runs on a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPortMemory)
#include "tst_port_memory.moc"
