#pragma once

#include "stored_settings.h"

#include <QByteArray>
#include <QString>

// The configuration file's byte format. Every value is spelled with the
// characters '0'..'?' (0x30 + nibble): a byte as two characters, low nibble
// first; a name as four characters per UTF-16 unit, most significant nibble
// first, closed by the byte 0x02.
namespace ConfigCodec {

void EncodeByte(quint8 value, QByteArray &out);
quint8 DecodeByte(const char *twoCharacters);
// Appends the name and its terminator; returns the number of bytes written.
int EncodeName(const QString &name, QByteArray &out);
// Decodes a name from data[0..available); returns the bytes consumed
// including the terminator, or 0 on an invalid character or a missing
// terminator (*name then holds what was decoded so far).
int DecodeName(const char *data, int available, QString *name);

// The whole file for these settings, or an empty array when it would not fit
// the 65535 bytes a reader accepts.
QByteArray Encode(const StoredSettings &settings);
// false when the bytes are not a readable file: more devices than the table
// holds, records running past the end, a name that does not decode.
bool Decode(const QByteArray &bytes, StoredSettings *settings);

} // namespace ConfigCodec

// QMV_USE.INI in the working directory of the program's start. Saving goes
// through a temporary file that replaces the old one only when complete, so
// a crash or a full disk never leaves half a file.
class ConfigFile
{
public:
    static constexpr qint64 kMaxFileSize = 65535;

    explicit ConfigFile(const QString &path);
    // The working directory joined with QMV_USE.INI; taken once at start-up.
    static QString pathInWorkingDirectory();

    QString path() const { return m_path; }

    // What the last load found.
    enum class Found {
        Nothing,      // no file: the default is used and saved
        Settings,     // a file read
        TooLarge,     // not read, kept as it is, never written over
        SetAside,     // unreadable, moved to keptCopyPath(); counts as missing
        KeptUnread,   // unreadable and could not be moved: kept as it is, never written over
    };

    // What the file holds, read without changing anything: a service that
    // only reads the list leaves a file it cannot read where it is.
    enum class Reading { Missing, Read, TooLarge, Unreadable };
    Reading Read(StoredSettings &settings) const;

    // false when there is no file. A file too large to be one is not read:
    // true with an empty device list. An unreadable file is moved to the
    // first free of QMV_USE.INI.bad, QMV_USE.INI.bad2, QMV_USE.INI.bad3 …
    // (an older kept copy is never replaced) and then counts as missing.
    bool LoadConfig(StoredSettings &settings);
    // false when nothing was written (the settings do not fit the file, the
    // disk refused, or the file found is not to be written over).
    bool SaveConfig(const StoredSettings &settings);
    Found found() const { return m_found; }
    // A file that was not read is never written over.
    bool savingRefused() const { return m_found == Found::TooLarge || m_found == Found::KeptUnread; }
    // Where the unreadable file went, or would have gone.
    QString keptCopyPath() const { return m_keptCopy; }
    // What the operator is told once at start-up about the file found;
    // empty when there is nothing to tell.
    QString Notice() const;

    // Start-up: load, or apply the one-device default and save it at once.
    void LoadOrCreateDefault(StoredSettings &settings);

private:
    QString firstFreeKeptCopyPath() const;

    QString m_path;
    Found m_found = Found::Nothing;
    QString m_keptCopy;
};
