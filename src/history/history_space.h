// How the history file gives back the room its retention frees. Internal
// to the store's writer.
//
// Raw samples folded into minute rows, and minute rows past their years,
// leave free pages. SQLite reuses them for later rows, but never returns
// them: a file that once held more than it holds now (RawDays lowered, a
// year of raw samples folded at once) keeps its largest size for good. So
// the file keeps its free pages apart (auto_vacuum = INCREMENTAL, which
// costs a pointer-map page per ~800 pages) and the writer gives them back
// after each step of retention.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QtGlobal>

#include <optional>

namespace HistorySpace {

// Asks for free pages to be kept apart. Takes effect on a file with
// nothing written to it yet, so it comes before the first write, the WAL
// header included; an older file keeps its layout until converted.
bool askOnNewFile(QSqlDatabase &db, QSqlError *error);

// Whether the file keeps its free pages apart; invalid on an error.
std::optional<bool> keepsFreePagesApart(QSqlDatabase &db, QSqlError *error);

// Rewrites a file of the older layout into one that keeps its free pages
// apart, compacted. One transaction (SQLite's VACUUM): a failure or a kill
// midway leaves the file as it was. It needs room for a copy of the data
// twice over (a temporary file, and the log), and holds the writer for
// some seconds: 3.4 s for a year of 8 devices, 478 MB (bench/history_space).
// The log is emptied afterwards.
bool convert(QSqlDatabase &db, QSqlError *error);

// The file's free pages; 0 on an error.
qint64 freePages(QSqlDatabase &db);

// Gives the free pages back to the file system, moving pages from the end
// of the file into the holes, in its own transaction.
bool giveBack(QSqlDatabase &db, QSqlError *error);

} // namespace HistorySpace
