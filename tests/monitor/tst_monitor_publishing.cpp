// What the service publishes, without a broker: the state of a sample, its
// fault codes, the discovery messages and the templates that read the
// state, the devices' ids, and the energy of the day.

#include "device_commands.h"
#include "device_roster.h"
#include "device_state.h"
#include "discovery.h"
#include "home_assistant_view.h"
#include "live_registers.h"
#include "monitor_topics.h"
#include "status_display.h"
#include "texts.h"
#include "today_energy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <cmath>

namespace {

// 2026-06-01 00:00 in the zone used below (UTC+2, no clock changes).
const QTimeZone kZone(2 * 3600);
// UTC milliseconds of that local midnight, which is 22:00 UTC on 31 May. Tests add offsets to it,
// so the day's bounds do not depend on the time zone of the machine.
const qint64 kMidnight = QDate(2026, 6, 1).startOfDay(kZone).toMSecsSinceEpoch();

// Raw register values as a device would send them, before scaling. The expected numbers in several
// tests are worked out from these, so a change here has to be carried into them. Registers not set
// keep what a new LiveRegisters holds.
LiveRegisters sampleRegisters()
{
    LiveRegisters r;
    r.setRegister(0, 0x0108);  // inverter working, relay freed
    r.setRegister(1, 0x0007);  // mains input, frequency qualified, phase locked
    r.setRegister(2, 0x0010);  // MPPT charging
    r.setRegister(6, 4);       // inverter fault 4
    r.setRegister(9, 35);      // MPPT warning 35
    r.setRegister(100, 52);    // 5.2 A
    r.setRegister(101, 231);
    r.setRegister(102, 229);
    r.setRegister(103, 105);   // 10.5 A
    r.setRegister(104, 385);
    r.setRegister(105, 512);   // 51.2 V
    r.setRegister(106, 3104);  // 310.4 V
    r.setRegister(107, 75);
    // Stored as 65531, the two's complement of -5 in 16 bits. The state test expects -5.0 back, so
    // the temperature has to be read as a signed number.
    r.setRegister(108, quint16(-5)); // -5 °C
    r.setRegister(109, 41);
    r.setRegister(110, 14);
    r.setRegister(111, 63);
    return r;
}

// A sample of station 1, named as in the device lists of the tests. Without registers it stands
// for a gap: the device was asked and gave no values.
HistorySample sample(qint64 utcMs, std::optional<LiveRegisters> registers, int intervalMs = 10'000)
{
    HistorySample s;
    s.utcMs = utcMs;
    s.station = 1;
    s.deviceName = QStringLiteral("Roof");
    s.intervalMs = intervalMs;
    s.registers = registers;
    return s;
}

// Registers whose solar power is the watts given, to a tenth of an ampere
// at 50.0 V.
LiveRegisters solarWatts(int watts)
{
    LiveRegisters r;
    r.setRegister(105, 500);
    // Current is in tenths of an ampere, so watts / 50 V * 10 is watts / 5. 1000 W gives 200,
    // which is 20.0 A at 50.0 V. The division is between integers, so only multiples of 5 come out
    // exactly; the tests use multiples of 100.
    r.setRegister(103, quint16(watts / 5));
    return r;
}

// A device whose information has been read. The id is set by hand in the form that
// DeviceRoster::serialId gives for serial 12346 at station 1, so that the topics and ids in the
// discovery test can be spelt out.
MonitoredDevice deviceWithInformation()
{
    MonitoredDevice device;
    device.entry = {1, QStringLiteral("Roof")};
    device.id = QStringLiteral("sn12346-1");
    DeviceInformation information;
    information.fields.serialNumber = QStringLiteral("12346");
    information.fields.softwareVersion = QStringLiteral("3.05");
    information.fields.hardwareVersion = QStringLiteral("2.01");
    information.fields.screenVersion = QStringLiteral("1.07");
    information.fields.nominalVoltage = QStringLiteral("230V");
    information.fields.batteryVoltage = QStringLiteral("48.0V");
    information.fields.ratedPower = 4000;
    information.manufacturer = QStringLiteral("Vendor");
    device.information = information;
    return device;
}

} // namespace

// These tests feed made-up registers through the steps between a sample and a published message,
// and check the JSON, topics and ids that come out, with no connection to a broker.
// DeviceStateJson and DeviceFaultJson turn registers into payloads, DiscoveryMessages describes
// them to Home Assistant, and the discovery test reads its templates against a real state so that
// the two cannot drift apart. DeviceRoster and TodayEnergy carry state from one sample to the
// next, so their tests depend on the order of the calls. The expected counts come from the
// program's own key lists, so a new key is checked without a change here.
class TestMonitorPublishing : public QObject
{
    Q_OBJECT

private slots:
    // Every recorded quantity in its units, the window's texts, the flags.
    void stateHoldsWhatTheDeviceSaid()
    {
        const LiveRegisters registers = sampleRegisters();
        // The two energies are the day's solar and output kWh. They are passed in because a single
        // sample holds only the power of the moment.
        const QJsonObject state = DeviceStateJson(sample(kMidnight + 3600'000, registers), {1.23456, 0.5});

        for (const LiveQuantity *q : RecordedQuantities()) {
            QVERIFY2(state.contains(q->key), q->key.data());
            // Compared with the value the registers themselves give, so the JSON must not round a
            // quantity. QCOMPARE allows the usual tiny difference between doubles.
            QCOMPARE(state.value(q->key).toDouble(), registers.value(*q));
        }
        QCOMPARE(state.value(u"pv_voltage").toDouble(), 310.4);
        QCOMPARE(state.value(u"inverter_temperature").toDouble(), -5.0);
        // Derived from two registers: 10.5 A at 51.2 V is 537.6 W.
        QCOMPARE(state.value(u"solar_power").toDouble(), 537.6);
        // Energies, unlike the quantities above, are rounded to three decimals: 1.23456 becomes
        // 1.235.
        QCOMPARE(state.value(kSolarEnergyKey).toDouble(), 1.235);
        QCOMPARE(state.value(kOutputEnergyKey).toDouble(), 0.5);
        QCOMPARE(state.value(u"station").toInt(), 1);
        QCOMPARE(state.value(u"name").toString(), QStringLiteral("Roof"));
        // Parsed back to an instant, so the test holds the time to the millisecond without fixing
        // how its zone is written.
        QCOMPARE(QDateTime::fromString(state.value(u"time").toString(), Qt::ISODateWithMs).toMSecsSinceEpoch(),
                 kMidnight + 3600'000);

        // The texts the main window shows for the same registers.
        StatusPictureMemory pictures;
        const StatusDisplay display = DecodeStatusDisplay(registers, 0, 0, pictures);
        const QJsonObject status = state.value(u"status").toObject();
        // The same number of entries as keys: a text that could not be found would otherwise drop
        // out unseen, since the loop below checks only those present.
        QCOMPARE(status.size(), qsizetype(StatusTextKeys().size()));
        QCOMPARE(status.value(u"inverter_fault").toString(), FaultCodeText(4));
        QCOMPARE(status.value(u"mppt_warning").toString(), FaultCodeText(35));
        QCOMPARE(status.value(u"mains_input").toString(), Texts().statusHave);
        QCOMPARE(status.value(u"relay").toString(), Texts().statusFreed);
        QCOMPARE(status.value(u"mppt_charging").toString(), Texts().statusCharging);
        QCOMPARE(status.value(u"output_frequency").toString(), QStringLiteral("50Hz"));
        QStringList shown;
        for (const ControlText &t : display.texts)
            shown << t.text;
        // The display's texts have no keys to match by, so this asks only that each published text
        // is among those shown. The comparisons by key above make sure that the texts sit under
        // the right names.
        for (auto it = status.constBegin(); it != status.constEnd(); ++it)
            QVERIFY2(shown.contains(it.value().toString()), qPrintable(it.key()));

        const QJsonObject flags = state.value(u"flags").toObject();
        QCOMPARE(flags.value(u"mains_input").toBool(), true);
        QCOMPARE(flags.value(u"inverter_working").toBool(), true);
        // The flag is the pulled state while the text above says freed, so the same registers have
        // to give false here.
        QCOMPARE(flags.value(u"relay_pulled").toBool(), false);
        QCOMPARE(flags.value(u"mppt_charging").toBool(), true);
        QCOMPARE(flags.value(u"fault").toBool(), true);
    }

    // A gap gives an empty object even though energies are passed in, so a caller can tell by
    // isEmpty() that there is no new state to send.
    void noStateFromAGap()
    {
        QVERIFY(DeviceStateJson(sample(kMidnight, std::nullopt), {}).isEmpty());
    }

    void faultCarriesCodesAndTexts()
    {
        LiveRegisters registers = sampleRegisters();
        const QJsonObject fault = DeviceFaultJson(registers);
        // Four codes, each an object with its number and text. Register 6 gives the inverter fault
        // 4 and register 9 the MPPT warning 35; a code of 0 is still listed, with the text for 0.
        QCOMPARE(fault.size(), 4);
        QCOMPARE(fault.value(u"inverter_fault_code").toObject().value(u"code").toInt(), 4);
        QCOMPARE(fault.value(u"inverter_fault_code").toObject().value(u"text").toString(), FaultCodeText(4));
        QCOMPARE(fault.value(u"mppt_warning_code").toObject().value(u"code").toInt(), 35);
        QCOMPARE(fault.value(u"mppt_fault_code").toObject().value(u"text").toString(), FaultCodeText(0));
        // Measurements moving do not make another fault message.
        registers.setRegister(106, 1234);
        // The payload is built from the codes alone, so comparing two of them is enough to see
        // whether the faults have changed, while voltages move with each sample.
        QCOMPARE(DeviceFaultJson(registers), fault);
        registers.setRegister(6, 0);
        QVERIFY(DeviceFaultJson(registers) != fault);
    }

    void discoveryMessages_data()
    {
        QTest::addColumn<bool>("commands");
        QTest::newRow("commands off") << false;
        QTest::newRow("commands on") << true;
    }

    // Valid JSON with every field Home Assistant needs, ids unique, every
    // template reading a value the state has.
    void discoveryMessages()
    {
        QFETCH(bool, commands);
        const MonitoredDevice device = deviceWithInformation();
        const MonitorTopics topics(QStringLiteral("qmv"), QStringLiteral("homeassistant"));
        // Runs once with commands off and once with them on; the sensors must be the same in
        // number, and only the buttons differ.
        const QList<RetainedMessage> messages = DiscoveryMessages(device, topics, {10, commands});
        // The templates below are evaluated against this state, made by the same function as the
        // published one, so a key renamed on one side alone fails the test.
        const QJsonObject state = DeviceStateJson(sample(kMidnight, sampleRegisters()), {});

        QSet<QString> uniqueIds;
        QSet<QString> topicsSeen;
        int energies = 0;
        int buttons = 0;
        int binarySensors = 0;
        QSet<QString> quantities;
        for (const RetainedMessage &m : messages) {
            QJsonParseError error;
            const QJsonObject config = QJsonDocument::fromJson(m.payload, &error).object();
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(m.topic));
            // Fixes the three kinds of entity, the device's id and an object id of lower-case
            // letters, digits and underscores. Being static, the expression is compiled once and
            // not for each message.
            static const QRegularExpression topicForm(
                QStringLiteral("^homeassistant/(sensor|binary_sensor|button)/sn12346-1/[a-z0-9_]+/config$"));
            QVERIFY2(topicForm.match(m.topic).hasMatch(), qPrintable(m.topic));
            // A broker keeps one retained message per topic, so of two configurations with the
            // same topic only the later would survive.
            QVERIFY(!topicsSeen.contains(m.topic));
            topicsSeen.insert(m.topic);

            const QString uniqueId = config.value(u"unique_id").toString();
            // The id contains the device's id, which keeps the entities of two devices apart when
            // both have, say, a pv_voltage.
            QVERIFY2(uniqueId.startsWith(QStringLiteral("qmv_sn12346-1_")), qPrintable(uniqueId));
            QVERIFY(!uniqueIds.contains(uniqueId));
            uniqueIds.insert(uniqueId);
            QVERIFY(!config.value(u"name").toString().isEmpty());
            QCOMPARE(config.value(u"availability_topic").toString(), QStringLiteral("qmv/sn12346-1/availability"));

            const QJsonObject block = config.value(u"device").toObject();
            // All entities carry the same identifier, by which Home Assistant gathers them under
            // one device.
            QCOMPARE(block.value(u"identifiers").toArray(), QJsonArray{QStringLiteral("qmv_sn12346-1")});
            QCOMPARE(block.value(u"name").toString(), QStringLiteral("Roof"));
            QCOMPARE(block.value(u"manufacturer").toString(), QStringLiteral("Vendor"));
            QCOMPARE(block.value(u"serial_number").toString(), QStringLiteral("12346"));
            QVERIFY(block.value(u"model").toString().contains(QStringLiteral("4000 W")));
            QVERIFY(block.value(u"sw_version").toString().startsWith(QStringLiteral("3.05")));
            QCOMPARE(block.value(u"hw_version").toString(), QStringLiteral("2.01"));

            // A button only sends, so it has no state topic or template and leaves the loop before
            // those checks. Its payload must be a command that FindDeviceCommand knows, or a press
            // would do nothing.
            if (m.topic.startsWith(QStringLiteral("homeassistant/button/"))) {
                ++buttons;
                QCOMPARE(config.value(u"command_topic").toString(), QStringLiteral("qmv/sn12346-1/command"));
                QVERIFY(FindDeviceCommand(config.value(u"payload_press").toString()));
                continue;
            }
            QCOMPARE(config.value(u"state_topic").toString(), QStringLiteral("qmv/sn12346-1/state"));
            // Home Assistant shows a sensor as unavailable when no state comes for this many
            // seconds. At least a minute leaves room for several samples at 10 s to be missed.
            QVERIFY(config.value(u"expire_after").toInt() >= 60);
            const QString valueTemplate = config.value(u"value_template").toString();
            const QJsonValue read = TemplateValue(valueTemplate, state);
            // Undefined means that the template names a key which the state does not have.
            QVERIFY2(!read.isUndefined(), qPrintable(valueTemplate));

            if (m.topic.startsWith(QStringLiteral("homeassistant/binary_sensor/"))) {
                ++binarySensors;
                QVERIFY2(read.isBool(), qPrintable(valueTemplate));
                // The state holds JSON true or false, while a binary sensor waits for the word ON
                // unless told otherwise, so the template has to translate. TemplateValue gives
                // back the flag that was read, not the word.
                QVERIFY(valueTemplate.contains(QStringLiteral("'ON'")));
                continue;
            }
            // The fourth part of the topic, counted from 0:
            // homeassistant/sensor/sn12346-1/pv_voltage/config gives pv_voltage. Only sensors get
            // this far.
            const QString key = m.topic.section(QLatin1Char('/'), 3, 3);
            // Sensors that are no live quantity, such as the fault codes and the energies, pass
            // over this block, having met the common checks above.
            if (const LiveQuantity *q = FindLiveQuantity(key)) {
                quantities.insert(key);
                QVERIFY(read.isDouble());
                QCOMPARE(config.value(u"unit_of_measurement").toString(), q->unit.toString());
                if (q->unit == u"V")
                    QCOMPARE(config.value(u"device_class").toString(), QStringLiteral("voltage"));
                if (q->unit == u"W")
                    QCOMPARE(config.value(u"device_class").toString(), QStringLiteral("power"));
                if (q->kind == LiveQuantityKind::Measurement || q->kind == LiveQuantityKind::Derived)
                    QCOMPARE(config.value(u"state_class").toString(), QStringLiteral("measurement"));
            }
            if (key.endsWith(QStringLiteral("_energy_today"))) {
                ++energies;
                QCOMPARE(config.value(u"device_class").toString(), QStringLiteral("energy"));
                // The day's energy grows and drops back to zero at midnight. With total_increasing
                // Home Assistant takes the drop as a new start and not as energy lost.
                QCOMPARE(config.value(u"state_class").toString(), QStringLiteral("total_increasing"));
                QCOMPARE(config.value(u"unit_of_measurement").toString(), QStringLiteral("kWh"));
            }
        }
        // Keys are gathered in a set, so the count is of different quantities and one sent twice
        // cannot hide one that is absent.
        QCOMPARE(quantities.size(), qsizetype(RecordedQuantities().size()));
        // Solar and output: the device reports no battery current and no
        // grid power.
        QCOMPARE(energies, 2);
        QCOMPARE(binarySensors, qsizetype(StatusFlagKeys().size()));
        QCOMPARE(buttons, commands ? qsizetype(DeviceCommands().size()) : 0);
    }

    void discoveryWithoutInformation()
    {
        MonitoredDevice device;
        device.entry = {2, QStringLiteral("Garage")};
        const MonitorTopics topics(QStringLiteral("site/a"), QStringLiteral("ha"));
        // Topics and unique ids are built from the device's id, so until the roster has given one
        // there is nothing to announce.
        QVERIFY(DiscoveryMessages(device, topics, {}).isEmpty());
        // The id made from the name is enough to announce the device. The prefix site/a shows that
        // a prefix may itself have more than one level.
        device.id = DeviceRoster::nameId(device.entry.name, device.entry.station);
        const QList<RetainedMessage> messages = DiscoveryMessages(device, topics, {});
        QVERIFY(!messages.isEmpty());
        const QJsonObject config = QJsonDocument::fromJson(messages.first().payload).object();
        QVERIFY(messages.first().topic.startsWith(QStringLiteral("ha/sensor/garage-2/")));
        QCOMPARE(config.value(u"state_topic").toString(), QStringLiteral("site/a/garage-2/state"));
        const QJsonObject block = config.value(u"device").toObject();
        QCOMPARE(block.value(u"name").toString(), QStringLiteral("Garage"));
        // What is not known is left out altogether, rather than sent as an empty model.
        QVERIFY(!block.contains(u"model"));
    }

    void entityNames_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::newRow("pv") << "pv_voltage" << "PV voltage";
        QTest::newRow("mppt") << "mppt_fault_code" << "MPPT fault code";
        QTest::newRow("dc") << "dc_bus_voltage" << "DC bus voltage";
        QTest::newRow("energy") << "solar_energy_today" << "Solar energy today";
    }

    // Underscores become spaces and the first word gets a capital, but abbreviations are written
    // in capitals throughout: dc_bus_voltage gives DC bus voltage, not Dc bus voltage.
    void entityNames()
    {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QCOMPARE(EntityName(key), name);
    }

    void deviceIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        // The station closes the id in both forms, so two devices of the same name or serial
        // number still get different ids.
        QTest::newRow("serial") << DeviceRoster::serialId(QStringLiteral("12346"), 1) << "sn12346-1";
        // Comma and space together become one underscore. The same holds for +# in the last row;
        // those two and the slash have a meaning of their own in MQTT topics.
        QTest::newRow("name") << DeviceRoster::nameId(QStringLiteral("Barn, west"), 2) << "barn_west-2";
        QTest::newRow("name in capitals") << DeviceRoster::nameId(QStringLiteral("ROOF"), 3) << "roof-3";
        // Nothing of this name can be used in an id, so the word device takes its place and the
        // station tells such devices apart.
        QTest::newRow("name without letters") << DeviceRoster::nameId(QStringLiteral("中文"), 4) << "device-4";
        QTest::newRow("topic characters") << DeviceRoster::nameId(QStringLiteral("a/b+#c"), 5) << "a_b_c-5";
    }

    void deviceIds()
    {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        QCOMPARE(id, expected);
    }

    // An id comes from the serial number, or the name while the
    // information cannot be read, and changes at most once, to the serial.
    void rosterIds()
    {
        // The roster asks this function for an id remembered from an earlier run. Only station 3
        // has one, so it has its id at once, while 1 and 2 wait for their information.
        DeviceRoster roster([](qint16 station, const QString &) {
            return station == 3 ? QStringLiteral("sn777-3") : QString();
        });
        roster.setDevices({{1, QStringLiteral("Roof")}, {2, QStringLiteral("Garage")}, {3, QStringLiteral("Shed")}});
        QVERIFY(roster.find(1)->id.isEmpty());
        QCOMPARE(roster.find(3)->id, QStringLiteral("sn777-3"));

        DeviceInformation information;
        information.fields.serialNumber = QStringLiteral("12346");
        // The return value is the id that was replaced. Station 1 had none, so there is nothing to
        // hand back.
        QCOMPARE(roster.takeInformation(1, information), std::nullopt);
        QCOMPARE(roster.find(1)->id, QStringLiteral("sn12346-1"));

        // True means that the failure has given the device an id, here from its name. The second
        // failure finds an id in place and returns false.
        QVERIFY(roster.informationFailed(2, 0));
        QCOMPARE(roster.find(2)->id, QStringLiteral("garage-2"));
        QVERIFY(!roster.informationFailed(2, 0));
        information.fields.serialNumber = QStringLiteral("555");
        // The serial number replaces the id made from the name, and the old one is returned, so
        // the caller learns which id is no longer in use.
        QCOMPARE(roster.takeInformation(2, information), QStringLiteral("garage-2"));
        QCOMPARE(roster.findById(QStringLiteral("sn555-2")), roster.find(2));

        // A remembered id that holds keeps the device where it was.
        QVERIFY(!roster.informationFailed(3, 0));
        QCOMPARE(roster.find(3)->id, QStringLiteral("sn777-3"));

        // What the list keeps stays learnt; what leaves is handed back.
        const QList<MonitoredDevice> left = roster.setDevices({{1, QStringLiteral("Roof")}, {4, QStringLiteral("New")}});
        // Stations 2 and 3 are handed back; station 1 has the same number and name as before and
        // keeps its id and information.
        QCOMPARE(left.size(), 2);
        QCOMPARE(roster.find(1)->id, QStringLiteral("sn12346-1"));
        QVERIFY(roster.find(1)->information);
        QVERIFY(!roster.find(2));
        // A device renamed is another device.
        roster.setDevices({{1, QStringLiteral("Roof east")}});
        QVERIFY(roster.find(1)->id.isEmpty());
    }

    void rosterSamples()
    {
        DeviceRoster roster;
        roster.setDevices({{1, QStringLiteral("Roof")}});
        LiveRegisters registers = sampleRegisters();

        // The second argument is a clock of its own in milliseconds, separate from the sample's
        // UTC time, and the waits between attempts are measured on it. For a device with nothing
        // known yet, the first sample counts as a change in all respects.
        SampleOutcome first = roster.takeSample(sample(kMidnight, registers), 0);
        QVERIFY(first.known && first.answeringChanged && first.faultChanged && first.readInformation);
        SampleOutcome same = roster.takeSample(sample(kMidnight + 10'000, registers), 1000);
        QVERIFY(!same.answeringChanged && !same.faultChanged);
        QVERIFY(roster.find(1)->lastState);

        SampleOutcome gap = roster.takeSample(sample(kMidnight + 20'000, std::nullopt), 2000);
        QVERIFY(gap.answeringChanged);
        QCOMPARE(roster.find(1)->answering, false);
        // The last state with registers is kept through the gap.
        QVERIFY(roster.find(1)->lastState->registers);

        registers.setRegister(6, 0);
        SampleOutcome back = roster.takeSample(sample(kMidnight + 30'000, registers), 3000);
        // The fault is compared with the last one known before the gap: code 4 then, 0 now. Had
        // the gap cleared it, this could not be told from a first sample.
        QVERIFY(back.answeringChanged && back.faultChanged);

        // A failed information read is tried again once its time has come,
        // or when the device begins to answer again.
        roster.informationFailed(1, 3000);
        // One second after the failure is too early, and the device has been answering all along,
        // so neither reason for another attempt holds.
        QVERIFY(!roster.takeSample(sample(kMidnight + 40'000, registers), 4000).readInformation);
        QVERIFY(roster.takeSample(sample(kMidnight + 50'000, registers), 3000 + DeviceRoster::kInformationRetryMs)
                    .readInformation);
        roster.informationFailed(1, 6000);
        QVERIFY(!roster.takeSample(sample(kMidnight + 60'000, std::nullopt), 7000).readInformation);
        // Only two seconds after the failure, but the gap before it makes this a new beginning.
        // The check tells the two rules apart as long as kInformationRetryMs is longer than 2000.
        QVERIFY(roster.takeSample(sample(kMidnight + 70'000, registers), 8000).readInformation);

        HistorySample other = sample(kMidnight, registers);
        other.station = 9;
        // Station 9 is not in the list: the sample is reported as unknown, and no device is added
        // for it.
        QVERIFY(!roster.takeSample(other, 0).known);
    }

    // Sample by sample, the same energy as the history works out over the
    // whole day at once; a gap is not bridged; a new day starts from zero.
    void energyOfTheDay()
    {
        TodayEnergy today(kZone);
        std::vector<PowerPoint> points;
        const qint64 start = kMidnight + 10 * 3600'000;
        // 361 samples 10 s apart span 10:00 to 11:00. The power runs through 1000 to 1600 W in
        // steps of 100, so that an error in pairing neighbouring samples would show. Samples 100
        // to 109 are silent.
        for (int k = 0; k <= 360; ++k) {
            const qint64 t = start + k * 10'000;
            const bool silent = k >= 100 && k < 110;
            const int watts = 1000 + (k % 7) * 100;
            today.add(sample(t, silent ? std::nullopt : std::optional<LiveRegisters>(solarWatts(watts))));
            // The history marks a gap by NaN where the sample has no registers. Both sides get the
            // same times and interval, so only the way of summing differs.
            points.push_back({t, silent ? std::nan("") : double(watts), 10'000});
        }
        const QList<DayEnergy> whole = DailyEnergy(points, QDate(2026, 6, 1), QDate(2026, 6, 1), kZone);
        // The tolerance covers rounding between the running sum and the one made at once. The wide
        // bounds below guard against both being wrong alike: about 1.3 kW for just under an hour
        // is some 1.26 kWh.
        QVERIFY(std::abs(today.solarKWh() - whole.first().kWh) < 1e-9);
        QVERIFY(today.solarKWh() > 0.9 && today.solarKWh() < 1.3);
        // solarWatts() sets nothing for the output, so its energy has to stay at zero.
        QCOMPARE(today.outputKWh(), 0.0);
        QCOMPARE(today.day(), QDate(2026, 6, 1));

        // Across midnight: only the part after it counts for the new day.
        TodayEnergy late(kZone);
        late.add(sample(kMidnight - 5'000, solarWatts(3600)));
        late.add(sample(kMidnight + 5'000, solarWatts(3600)));
        QCOMPARE(late.day(), QDate(2026, 6, 1));
        // The samples lie 5 s on either side of midnight. Of the 10 s between them the last 5
        // belong to 1 June: 3.6 kW * 5 / 3600 h is 0.005 kWh. The 5 s before midnight go with the
        // day that ended.
        QVERIFY(std::abs(late.solarKWh() - 3.6 * 5.0 / 3600.0) < 1e-9);
    }

    void topics_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("commandOf");
        QTest::addColumn<bool>("belongsToRoof");
        // A command topic is the prefix, one level for the id and then command. A state topic, a
        // further level or the longer prefix qmvx must not pass for one.
        QTest::newRow("command") << "qmv/roof-1/command" << "roof-1" << true;
        QTest::newRow("state") << "qmv/roof-1/state" << "" << true;
        // Ids are compared as whole levels of the topic: roof-12 begins with roof-1 but is another
        // device, and so is roof-10 in the discovery row below.
        QTest::newRow("other device") << "qmv/roof-12/state" << "" << false;
        QTest::newRow("discovery") << "homeassistant/sensor/roof-1/pv_voltage/config" << "" << true;
        QTest::newRow("other discovery") << "homeassistant/sensor/roof-10/pv_voltage/config" << "" << false;
        QTest::newRow("deeper command") << "qmv/a/b/command" << "" << false;
        QTest::newRow("other prefix") << "qmvx/roof-1/command" << "" << false;
    }

    void topics()
    {
        QFETCH(QString, topic);
        QFETCH(QString, commandOf);
        QFETCH(bool, belongsToRoof);
        const MonitorTopics topics(QStringLiteral("qmv"), QStringLiteral("homeassistant"));
        QCOMPARE(topics.deviceOfCommand(topic), commandOf);
        // Covers both trees, the device's own topics and its discovery topics, where the id stands
        // one level deeper.
        QCOMPARE(topics.belongsTo(topic, QStringLiteral("roof-1")), belongsToRoof);
    }
};

// No window is needed, although the texts compared are those of the main window, so the test runs
// without a display.
QTEST_GUILESS_MAIN(TestMonitorPublishing)
#include "tst_monitor_publishing.moc"
