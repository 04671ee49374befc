// Writes the seed corpora under fuzz/corpus: configuration files built by the
// format's writer, and link step lists that send every kind of request and
// answer it whole, in pieces, late, wrongly or not at all.
//
//   fuzz_make_seeds <fuzz/corpus>
//
// Seeds are files named after what they hold; regression cases kept beside
// them (regress-*) are left alone.

#include "config_file.h"
#include "link_steps.h"
#include "rtu_frames.h"

#include <QDir>
#include <QFile>

#include <cstdio>

using namespace LinkSteps;
using TestFrames::bytes;
using TestFrames::withCrc;

namespace {

// Makes the folder with its missing parents. WriteOnly truncates an older seed of the same name,
// and a short write counts as a failure.
bool writeSeed(const QString &folder, const QString &name, const QByteArray &content)
{
    if (!QDir().mkpath(folder))
        return false;
    QFile f(QDir(folder).filePath(name));
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// Devices fill the table from index 0 in the order given and must fit its capacity. selected is an
// index into that order, so an empty list needs kNoSelection in place of the default 0.
StoredSettings withDevices(std::initializer_list<std::pair<QString, int>> devices, int selected = 0)
{
    StoredSettings s;
    for (const auto &[name, address] : devices) {
        s.devices[s.deviceCount].name = name;
        s.devices[s.deviceCount].stationAddress = static_cast<qint16>(address);
        ++s.deviceCount;
    }
    s.selectedDevice = selected;
    return s;
}

QList<std::pair<QString, QByteArray>> configSeeds()
{
    QList<std::pair<QString, QByteArray>> seeds;
    const auto add = [&seeds](const char *name, const StoredSettings &s) {
        seeds.append({QString::fromLatin1(name), ConfigCodec::Encode(s)});
    };
    add("one_device_A", withDevices({{QStringLiteral("A"), 1}}));
    StoredSettings lumora;
    ApplyDefaultDevice(lumora);
    add("default_device", lumora);
    add("empty_list", withDevices({}, StoredSettings::kNoSelection));
    StoredSettings three = withDevices({{QStringLiteral("Roof"), 3}, {QStringLiteral("Garage"), 7},
                                        {QStringLiteral("Shed"), 200}},
                                       StoredSettings::kNoSelection);
    three.portIndex = 7;
    three.inverterTemperatureUnit = 1;
    add("three_devices_no_selection_com8", three);
    // Names outside Latin-1, an empty name with address 0, and U+FEDC U+BA98, whose hex digits run
    // from F down to 8. Selection 3 is the last of the four devices.
    StoredSettings wide = withDevices({{QStringLiteral("中文"), 2}, {QStringLiteral("\u2103 room"), 255},
                                       {QString(), 0}, {QStringLiteral("\uFEDC\uBA98"), 17}},
                                      3);
    wide.mpptTemperatureUnit = 1;
    add("names_beyond_latin1_empty_and_high_nibbles", wide);
    // 0xD800 followed by "x" is a high surrogate without its partner. The second name is the
    // single unit 0x0002, the value that follows each name in the hand-spelled seed below.
    StoredSettings lone = withDevices({{QString(QChar(0xD800)) + QStringLiteral("x"), 9}, {QString(QChar(0x0002)), 10}}, 1);
    add("lone_surrogate_and_terminator_unit", lone);
    StoredSettings many;
    for (int i = 0; i < 130; ++i) {
        many.devices[i].name = QStringLiteral("Inverter %1").arg(i);
        // 37 shares no factor with 247, so the 130 addresses all differ and lie in 1..247: device
        // 7 gets 1 + 259 % 247 = 13.
        many.devices[i].stationAddress = static_cast<qint16>(1 + (i * 37) % 247);
    }
    many.deviceCount = 130;
    many.selectedDevice = 129;
    many.portIndex = 49;
    many.inverterTemperatureUnit = many.mpptTemperatureUnit = 1;
    add("130_devices_last_selected_com50_fahrenheit", many);
    StoredSettings full;
    for (int i = 0; i < DeviceTable::kCapacity; ++i) {
        full.devices[i].name = QString(QChar(0x41 + i % 26));
        full.devices[i].stationAddress = static_cast<qint16>(i + 1);
    }
    full.deviceCount = DeviceTable::kCapacity;
    full.selectedDevice = 246;
    add("full_table", full);
    // Read by the reader though the writer would not write it so: device 5
    // selected of two, inverter unit 3.
    seeds.append({QStringLiteral("selection_beyond_list"), QByteArray("005030002") + "0\x0A" "0041\x02" "10" "0042\x02" "20"});
    return seeds;
}

// The answer to a read of ten registers: 3 header bytes, 20 data bytes and 2 CRC bytes, 25 in all.
// The registers hold base to base + 9, so different bases tell replies apart.
QByteArray readReply10(int station, int base = 1)
{
    QByteArray f = bytes({station, 3, 20});
    for (int k = 0; k < 10; ++k)
        f += bytes({0, base + k});
    return withCrc(f);
}

// By the record's length bytes 17, 7 and 3 the frame has 2 + 39 + 2 = 43 bytes, with the revision
// text at offsets 38 to 40 and the CRC at 41 and 42. The seeds that damage an identity reply rely
// on these offsets.
QByteArray identityReply(int station, int objectId)
{
    return withCrc(bytes({station, 43}) + identityRecord(objectId));
}

QList<std::pair<QString, QByteArray>> linkSeeds()
{
    QList<std::pair<QString, QByteArray>> seeds;
    const auto add = [&seeds](const char *name, const StepWriter &w) {
        seeds.append({QString::fromLatin1(name), w.bytes()});
    };
    // Spells an Answer step in the order the target reads it. w is taken by value, so extending a
    // shared prefix such as running leaves it unchanged. answering counts only for station 255 and
    // cuts only when change is 0; at most three cuts fit, as the count is taken modulo 4.
    const auto answerRead = [](StepWriter w, int station, int answering, int change, std::initializer_list<int> cuts) {
        w.op(Answer).byte(AnswerRead).byte(station);
        if (station == 255)
            w.byte(answering);
        w.word(0).byte(9);
        for (int k = 0; k < 10; ++k)
            w.word(0x1234 + k);
        w.byte(change);
        if (change != 0) {
            w.byte(0x40);
        } else {
            w.byte(static_cast<int>(cuts.size()));
            // Written as c - 1 because the target computes 1 + b % (length - 1): cut 13 is stored
            // as 12 and comes back as 1 + 12 % 24 = 13.
            for (const int c : cuts)
                w.byte(c - 1);
        }
        return w;
    };
    // A read answered first, as a running link has had receive events.
    const StepWriter running = answerRead(StepWriter(), 1, 1, 0, {});
    // Waits 250 * 8 = 2000 ms, then asks for 1 + 9 % 125 = 10 registers from 0, the request
    // readReply10 fits. The chain ends in a reference to w, but the lambda returns a StepWriter by
    // value, so nothing dangles.
    const auto sendRead = [](StepWriter w, int station = 1) {
        return w.op(Wait).byte(250).op(SendRead).byte(station).word(0).byte(9);
    };

    add("answer_read_whole", running);
    add("answer_read_in_three_pieces", answerRead(StepWriter(), 1, 1, 0, {3, 13}));
    add("answer_read_at_255_by_7", answerRead(StepWriter(), 255, 7, 0, {1}));
    // Change 25 selects offset (25 - 1) % 25 = 24, the last CRC byte.
    add("answer_read_one_byte_changed", answerRead(StepWriter(), 1, 1, 1 + 24, {}));
    add("answer_write", StepWriter().op(Answer).byte(AnswerWrite).byte(1).word(0).word(5).byte(0).byte(0));
    add("answer_write_other_value", StepWriter().op(Answer).byte(AnswerWriteOther).byte(255).byte(7).word(10033).word(7).byte(0).byte(1).byte(4));
    add("answer_clock", StepWriter().op(Answer).byte(AnswerClock).byte(1).byte(0).byte(0));
    add("answer_identify_0", StepWriter().op(Answer).byte(AnswerIdentify).byte(1).byte(0).byte(0).byte(0));
    add("answer_identify_1_in_pieces", StepWriter().op(Answer).byte(AnswerIdentify).byte(1).byte(1).byte(0).byte(2).byte(19).byte(30));
    // Change 40 selects offset 39, the middle character of the revision text; XOR with 0x20 swaps
    // the case of an ASCII letter.
    add("answer_identify_revision_letter_changed", StepWriter().op(Answer).byte(AnswerIdentify).byte(1).byte(0).byte(1 + 39).byte(0x20));
    add("answer_identify_crc_changed", StepWriter().op(Answer).byte(AnswerIdentify).byte(1).byte(1).byte(1 + 42).byte(0x5A));
    add("answer_exception", StepWriter().op(Answer).byte(AnswerException).byte(1).byte(2).byte(0).byte(0));

    StepWriter glued = sendRead(running);
    glued.deliver(readReply10(1) + bytes({0, 0xFF}));
    add("read_glued_to_garbage", glued);
    StepWriter before = sendRead(running);
    before.deliver(bytes({0xFF}) + readReply10(1));
    add("garbage_before_read", before);
    StepWriter badCrc = sendRead(running);
    QByteArray broken = readReply10(1);
    // Offset 24 is the second CRC byte, so the data stay intact and only the checksum is wrong.
    broken[24] = static_cast<char>(broken.at(24) ^ 1);
    badCrc.deliver(broken);
    add("read_bad_crc", badCrc);
    StepWriter otherStation = sendRead(running);
    otherStation.deliver(readReply10(2));
    add("read_from_another_station", otherStation);
    StepWriter byteCount = sendRead(running);
    byteCount.deliver(withCrc(bytes({1, 3, 18}) + QByteArray(18, '\0')));
    add("read_byte_count_18", byteCount);
    // Starts from an empty writer instead of running, so no answer has come in before the
    // exception.
    StepWriter exception = sendRead(StepWriter());
    exception.deliver(QByteArray::fromHex("018302C0F1"));
    add("exception_before_any_receive_event", exception);
    StepWriter overlong = sendRead(running);
    // deliver stores the size in one byte, so a chunk must stay below 256 bytes; the tail of a
    // longer one would be read as further steps.
    overlong.deliver(QByteArray(200, '\x77'));
    add("overlong_input", overlong);

    // Given up after a second, the same request again; the first copy's
    // late answer answers it, the second copy's is dropped.
    StepWriter late = sendRead(running);
    late.op(Wait).byte(125).op(SendRead).byte(1).word(0).byte(9).op(SendRead).byte(1).word(100).byte(5);
    // The two copies carry 1..10 and 9..18, which tells them apart. The last request asks for 1 +
    // 5 % 125 = 6 registers, hence the byte count of 12 in its answer.
    late.deliver(readReply10(1)).deliver(readReply10(1, 9)).op(SendRead, true).byte(1).word(100).byte(5);
    late.deliver(withCrc(bytes({1, 3, 12}) + QByteArray(12, '\x01')));
    add("late_answer_to_a_copy", late);
    StepWriter flushed = sendRead(running);
    // The first reply is delivered without kThenRead, so no ReadReply follows it before the next
    // request is sent. Bases 1, 5 and 7 keep the three replies distinguishable.
    flushed.op(Wait).byte(250).deliver(readReply10(1), false).op(SendRead, true).byte(1).word(0).byte(9);
    flushed.deliver(readReply10(1, 5)).deliver(readReply10(1, 7));
    add("late_answer_flushed_before_the_next_send", flushed);

    StepWriter identity = running;
    identity.op(Wait).byte(250).op(SendIdentify).byte(1).byte(0);
    QByteArray corrupted = identityReply(1, 0);
    corrupted[42] = static_cast<char>(corrupted.at(42) ^ 0x5A);
    identity.deliver(corrupted.left(20)).deliver(corrupted.mid(20));
    add("identity_crc_corrupted_in_two_pieces", identity);
    StepWriter foreign = running;
    foreign.op(Wait).byte(250).op(SendIdentify).byte(1).byte(1).deliver(identityReply(1, 0));
    add("identity_1_asked_0_answered", foreign);

    StepWriter clock = running;
    clock.op(Wait).byte(250).op(SendClock).byte(1).byte(2).deliver(withCrc(bytes({1, 16, 0, 200, 0, 5})));
    add("clock_acknowledged_below_the_threshold", clock);
    StepWriter write255 = StepWriter().op(SendWrite).byte(255).word(10033).word(7);
    write255.deliver(TestFrames::writeEcho(7, 10033, 7));
    add("write_at_255_answered_by_7", write255);
    StepWriter toggled = sendRead(running);
    // The first ten bytes are the header and three and a half registers. The two toggles close and
    // reopen the port before the other 15 arrive.
    toggled.deliver(readReply10(1).left(10)).op(TogglePort).op(TogglePort).deliver(readReply10(1).mid(10));
    add("port_closed_mid_reply", toggled);
    return seeds;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <fuzz/corpus>\n", argv[0]);
        return 2;
    }
    const QDir corpus(QString::fromLocal8Bit(argv[1]));
    bool ok = true;
    for (const auto &[name, content] : configSeeds()) {
        // The same settings seed both config folders. Once ok is false, && skips the remaining
        // writes, and the seeds already written stay in place.
        ok = ok && writeSeed(corpus.filePath(QStringLiteral("config_codec")), name, content);
        ok = ok && writeSeed(corpus.filePath(QStringLiteral("config_loader")), name, content);
    }
    for (const auto &[name, content] : linkSeeds())
        ok = ok && writeSeed(corpus.filePath(QStringLiteral("link_reply")), name, content);
    if (!ok)
        std::fprintf(stderr, "could not write the seeds under %s\n", argv[1]);
    return ok ? 0 : 1;
}
