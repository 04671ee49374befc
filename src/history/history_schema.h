// The layout of the history file, shared by the writer and the readers:
// what marks a file as ours, the tables and their columns, the steps that
// bring an older file up to date, and the questions SQLite's error codes
// answer.
#pragma once

#include "history_sample.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace HistorySchema {

// PRAGMA application_id of every history file: "QMVH".
constexpr qint32 kApplicationId = 0x514D5648;

// The version this program writes (PRAGMA user_version).
int currentVersion();

// A sample column: the quantity's key. A minute row keeps its quantities
// packed in one column (history_minute.h).
QString sampleColumn(const LiveQuantity &quantity);

enum class FileState {
    Empty,     // no tables: a new store, or a zero-byte file
    Ours,      // a history file of this version or an older one
    Newer,     // a history file of a later version: not ours to change
    Foreign,   // an SQLite file of something else
    Damaged,   // not an SQLite file, or one that fails its check
    Unreadable // cannot be opened or read at all (permissions, I/O)
};

struct Inspection
{
    FileState state = FileState::Empty;
    int version = 0;
    QString detail;
    // SQLite's result code when the file could not be read.
    int code = 0;
};

// Looks at an open connection's file. With quickCheck, also runs SQLite's
// own consistency check over the whole file.
Inspection inspect(QSqlDatabase &db, bool quickCheck);

// Brings a file of version `from` (0 for an empty one) to currentVersion()
// in one transaction, and marks it as ours. Nothing changes on failure.
bool migrate(QSqlDatabase &db, int from, QSqlError *error);

// The first value a pragma gives ("journal_mode = WAL" gives the mode);
// invalid, with the error, when it failed.
QVariant pragmaValue(QSqlDatabase &db, const QString &pragma, QSqlError *error = nullptr);

// One statement without results; the error when it failed.
bool exec(QSqlDatabase &db, const QString &sql, QSqlError *error = nullptr);

// SQLite's primary result code behind an error (SQLITE_FULL is 13), 0 when
// there is none.
int sqliteCode(const QSqlError &error);
constexpr int kSqliteReadOnly = 8;
constexpr int kSqliteIoError = 10;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteFull = 13;
constexpr int kSqliteCantOpen = 14;
constexpr int kSqliteNotADatabase = 26;
constexpr int kSqlitePermission = 3;

// The error comes from a file that is not a database, or a damaged one.
bool isDamage(const QSqlError &error);

} // namespace HistorySchema
