/*
 * Reads, checks and writes the settings file. LoadOrCreateDefault is the start-up path: LoadConfig
 * sorts the file into missing, too large, read or unreadable and tries to move an unreadable one
 * aside, and a false result leads to the default being applied and saved. What was found stays in
 * m_found, which later decides whether SaveConfig may write and what Notice says, so loading has
 * to come before saving. ConfigCodec converts between settings and bytes and touches no file.
 */
#include "config_file.h"

#include "texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr char kNibbleBase = 0x30;
constexpr char kNameTerminator = 0x02;
constexpr char kHeaderEnd = 0x0A;
constexpr int kHeaderSize = 11;
constexpr quint8 kNoSelectionByte = 255;

bool isNibbleCharacter(char c)
{
    return c >= kNibbleBase && c <= kNibbleBase + 15;
}

// A selector index as the file keeps it: no selection is 255.
quint8 selectionByte(int index)
{
    return index < 0 ? kNoSelectionByte : static_cast<quint8>(index);
}

int selectionFromByte(quint8 value, int entries)
{
    // Also turns 255 into no selection, since entries is at most 247 here; an index past the list
    // ends up the same way.
    return value < entries ? value : StoredSettings::kNoSelection;
}

} // namespace

void ApplyDefaultDevice(StoredSettings &settings)
{
    settings.devices[0].name = QStringLiteral("Lumora1");
    settings.devices[0].stationAddress = 1;
    settings.deviceCount = 1;
    settings.selectedDevice = 0;
}

namespace ConfigCodec {

void EncodeByte(quint8 value, QByteArray &out)
{
    // 0x1F becomes the characters ? and 1: low nibble 15 gives 0x3F, high nibble 1 gives 0x31.
    out += static_cast<char>(kNibbleBase + (value & 0x0F));
    out += static_cast<char>(kNibbleBase + (value >> 4));
}

quint8 DecodeByte(const char *twoCharacters)
{
    return static_cast<quint8>((twoCharacters[0] - kNibbleBase) + ((twoCharacters[1] - kNibbleBase) << 4));
}

int EncodeName(const QString &name, QByteArray &out)
{
    for (const QChar unit : name) {
        const quint16 u = unit.unicode();
        // The letter A, U+0041, is written as 0041, so with the terminator it takes five bytes.
        for (int shift = 12; shift >= 0; shift -= 4)
            out += static_cast<char>(kNibbleBase + ((u >> shift) & 0x0F));
    }
    out += kNameTerminator;
    return static_cast<int>(name.size()) * 4 + 1;
}

int DecodeName(const char *data, int available, QString *name)
{
    name->clear();
    int pos = 0;
    // The terminator lies outside 0x30 to 0x3F, so it cannot be mistaken for part of a character;
    // it is accepted only at a multiple of four.
    while (pos < available && data[pos] != kNameTerminator) {
        if (available - pos < 4)
            return 0;
        quint16 unit = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = data[pos + k];
            if (!isNibbleCharacter(c))
                return 0;
            unit = static_cast<quint16>((unit << 4) | (c - kNibbleBase));
        }
        name->append(QChar(unit));
        pos += 4;
    }
    if (pos >= available)
        return 0;
    return pos + 1;
}

QByteArray Encode(const StoredSettings &settings)
{
    QByteArray out;
    EncodeByte(static_cast<quint8>(settings.portIndex), out);
    EncodeByte(selectionByte(settings.selectedDevice), out);
    EncodeByte(selectionByte(settings.inverterTemperatureUnit), out);
    EncodeByte(selectionByte(settings.mpptTemperatureUnit), out);
    const int count = qBound(0, static_cast<int>(settings.deviceCount), DeviceTable::kCapacity);
    EncodeByte(static_cast<quint8>(count), out);
    out += kHeaderEnd;
    for (int i = 0; i < count; ++i) {
        EncodeName(settings.devices[i].name, out);
        EncodeByte(static_cast<quint8>(settings.devices[i].stationAddress), out);
        // An empty array can stand for failure because a successful result holds at least the 11
        // header bytes.
        if (out.size() > ConfigFile::kMaxFileSize)
            return QByteArray();
    }
    return out;
}

bool Decode(const QByteArray &bytes, StoredSettings *settings)
{
    // Offsets 0..9 carry the header fields; the line break at 10 is not read.
    if (bytes.size() < kHeaderSize - 1)
        return false;
    const char *data = bytes.constData();
    const int size = static_cast<int>(bytes.size());
    const int count = DecodeByte(data + 8);
    if (count > DeviceTable::kCapacity)
        return false;

    // Fill a local copy first, so that the caller's settings stay untouched when a later record
    // fails.
    StoredSettings decoded;
    decoded.portIndex = DecodeByte(data + 0);
    decoded.deviceCount = static_cast<qint16>(count);
    int pos = kHeaderSize;
    for (int i = 0; i < count; ++i) {
        if (pos >= size)
            return false;
        const int consumed = DecodeName(data + pos, size - pos, &decoded.devices[i].name);
        if (consumed == 0)
            return false;
        pos += consumed;
        if (size - pos < 2)
            return false;
        decoded.devices[i].stationAddress = DecodeByte(data + pos);
        pos += 2;
    }
    // Needs the count read above: with three devices, 0 to 2 are kept and 3 or more means no
    // selection.
    decoded.selectedDevice = selectionFromByte(DecodeByte(data + 2), count);
    decoded.inverterTemperatureUnit = selectionFromByte(DecodeByte(data + 4), 2);
    decoded.mpptTemperatureUnit = selectionFromByte(DecodeByte(data + 6), 2);
    *settings = decoded;
    return true;
}

} // namespace ConfigCodec

ConfigFile::ConfigFile(const QString &path)
    : m_path(path)
{
}

QString ConfigFile::pathInWorkingDirectory()
{
    return QDir::current().absoluteFilePath(QStringLiteral("QMV_USE.INI"));
}

QString ConfigFile::firstFreeKeptCopyPath() const
{
    constexpr int kMaxKeptCopies = 999;
    const QString first = m_path + QStringLiteral(".bad");
    for (int n = 1; n <= kMaxKeptCopies; ++n) {
        const QString candidate = n == 1 ? first : first + QString::number(n);
        // exists() follows links and reports a link to a missing target as absent, so links are
        // checked for separately and their names count as taken.
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
    return QString();
}

ConfigFile::Reading ConfigFile::Read(StoredSettings &settings) const
{
    QFile file(m_path);
    if (!file.exists())
        return Reading::Missing;
    if (QFileInfo(m_path).isFile() && file.size() > kMaxFileSize)
        return Reading::TooLarge;
    bool readable = file.open(QIODevice::ReadOnly);
    QByteArray bytes;
    if (readable) {
        // Asks for one byte past the limit at most, so the read stays bounded even for something
        // that is not a regular file, whose size was not checked.
        bytes = file.read(kMaxFileSize + 1);
        readable = file.error() == QFile::NoError;
        file.close();
    }
    return readable && ConfigCodec::Decode(bytes, &settings) ? Reading::Read : Reading::Unreadable;
}

bool ConfigFile::LoadConfig(StoredSettings &settings)
{
    m_found = Found::Nothing;
    m_keptCopy.clear();
    switch (Read(settings)) {
    case Reading::Missing:
        return false;
    case Reading::TooLarge:
        // Not a file this program wrote: start with an empty list and no
        // defaults, leaving the file as it is.
        m_found = Found::TooLarge;
        // Returning true keeps LoadOrCreateDefault from applying the default device, so the list
        // stays empty.
        settings = StoredSettings();
        return true;
    case Reading::Read:
        m_found = Found::Settings;
        return true;
    case Reading::Unreadable:
        break;
    }

    // Keep the user's file for a look later instead of overwriting it with
    // the default; an older kept copy stays as it is.
    m_keptCopy = firstFreeKeptCopyPath();
    // Without a free name the rename is not tried. Only a successful move leaves the path free for
    // saving; otherwise KeptUnread makes SaveConfig refuse.
    m_found = !m_keptCopy.isEmpty() && QFile::rename(m_path, m_keptCopy) ? Found::SetAside : Found::KeptUnread;
    settings = StoredSettings();
    return false;
}

QString ConfigFile::Notice() const
{
    const TextSet &t = Texts();
    const QString file = QDir::toNativeSeparators(m_path);
    // Having found no free name leaves m_keptCopy empty; the message then names the plain .bad
    // path.
    const QString kept = QDir::toNativeSeparators(m_keptCopy.isEmpty() ? m_path + QStringLiteral(".bad") : m_keptCopy);
    switch (m_found) {
    case Found::TooLarge: return t.configFileTooLarge.arg(file);
    case Found::SetAside: return t.configFileSetAside.arg(file, kept);
    case Found::KeptUnread: return t.configFileKept.arg(file, kept);
    default: return QString();
    }
}

bool ConfigFile::SaveConfig(const StoredSettings &settings)
{
    if (savingRefused())
        return false;
    const QByteArray bytes = ConfigCodec::Encode(settings);
    if (bytes.isEmpty())
        return false;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    // commit() replaces the old file and also reports a failed write, so the result of write()
    // need not be checked above.
    return file.commit();
}

void ConfigFile::LoadOrCreateDefault(StoredSettings &settings)
{
    if (LoadConfig(settings))
        return;
    settings = StoredSettings();
    ApplyDefaultDevice(settings);
    // If the unreadable file could not be moved, this is refused and the default exists in memory
    // only.
    SaveConfig(settings);
}
