// Fuzz target: the configuration file at start-up. The input is the user's
// QMV_USE.INI, put in a fresh folder; the program starts (LoadOrCreateDefault)
// and saves what it holds (SaveConfig). Each input runs twice: in a plain
// folder, and with the set-aside name taken by a folder so that an
// unreadable file cannot be moved there.
//
// Properties:
// - the user's bytes survive: a file the reader refuses is still at the
//   path or in a kept copy beside it (QMV_USE.INI.bad, or another name
//   starting so); an accepted file's settings are what the program holds and
//   what the file at the path reads back as afterwards, and a file as the
//   writer writes it is still there byte for byte;
// - the file at the path is readable afterwards, unless it is the user's
//   own, kept because it could not be set aside;
// - nothing else is left in the folder (no half-written file).

#include "config_file.h"
#include "config_properties.h"
#include "fuzz_check.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

const QString kFileName = QStringLiteral("QMV_USE.INI");
const QString kKeptPrefix = QStringLiteral("QMV_USE.INI.bad");

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void startAndSave(const QByteArray &file, bool setAsideNameTaken)
{
    using namespace ConfigProperties;
    QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid(), "a fresh folder can be made");
    const QString path = dir.filePath(kFileName);
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly) && f.write(file) == file.size(), "the user's file can be written");
    }
    if (setAsideNameTaken)
        FUZZ_CHECK(QDir(dir.path()).mkpath(kKeptPrefix + QStringLiteral("/kept")), "the set-aside name can be taken");

    StoredSettings settings;
    {
        ConfigFile config(path);
        config.LoadOrCreateDefault(settings);
        config.SaveConfig(settings);
    }

    const QByteArray context = "file " + file.left(200).toHex(' ') + (setAsideNameTaken ? " (set-aside name taken)" : "");
    StoredSettings decoded;
    const bool accepted = ConfigCodec::Decode(file, &decoded);
    const QByteArray atPath = readFile(path);
    if (accepted) {
        FUZZ_CHECK_BYTES(sameSettings(settings, decoded), "the program holds what the file says", context);
        StoredSettings back;
        FUZZ_CHECK_BYTES(ConfigFile(path).LoadConfig(back) && sameSettings(back, decoded),
                         "the file at the path still says what the user's file said", context);
        checkRewrite(file, atPath, decoded.deviceCount);
    } else {
        bool kept = atPath == file;
        const QFileInfoList entries = QDir(dir.path()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo &entry : entries) {
            if (entry.fileName().startsWith(kKeptPrefix) && readFile(entry.filePath()) == file)
                kept = true;
        }
        FUZZ_CHECK_BYTES(kept, "the user's bytes are at the path or in a kept copy", context);
        if (atPath != file) {
            StoredSettings back;
            FUZZ_CHECK_BYTES(ConfigFile(path).LoadConfig(back), "the file at the path is readable afterwards",
                             context);
        }
    }

    const QFileInfoList entries = QDir(dir.path()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                 | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        FUZZ_CHECK_BYTES(entry.fileName() == kFileName || entry.fileName().startsWith(kKeptPrefix),
                         "nothing but the file and its kept copies is left in the folder",
                         context + ", found " + entry.fileName().toUtf8());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Files over 65535 bytes are not read at all; inputs stay below that.
    if (size > static_cast<std::size_t>(ConfigFile::kMaxFileSize))
        return 0;
    const QByteArray file(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    startAndSave(file, false);
    startAndSave(file, true);
    return 0;
}
