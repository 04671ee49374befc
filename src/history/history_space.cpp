#include "history_space.h"

#include "history_schema.h"

#include <QVariant>

namespace HistorySpace {
namespace {

// PRAGMA auto_vacuum's value for INCREMENTAL.
constexpr int kIncremental = 2;

} // namespace

bool askOnNewFile(QSqlDatabase &db, QSqlError *error)
{
    return HistorySchema::exec(db, QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"), error);
}

std::optional<bool> keepsFreePagesApart(QSqlDatabase &db, QSqlError *error)
{
    const QVariant mode = HistorySchema::pragmaValue(db, QStringLiteral("auto_vacuum"), error);
    if (!mode.isValid())
        return std::nullopt;
    return mode.toInt() == kIncremental;
}

bool convert(QSqlDatabase &db, QSqlError *error)
{
    // On a file with pages, auto_vacuum only says what the next VACUUM
    // makes of it.
    const bool converted = askOnNewFile(db, error) && HistorySchema::exec(db, QStringLiteral("VACUUM"), error);
    // The rewritten file went through the log, which is as large as the
    // file now, or holds the pages of a rewrite that failed; a reader may
    // keep it from being emptied, and then the size limit on the log does
    // it at a later checkpoint.
    HistorySchema::pragmaValue(db, QStringLiteral("wal_checkpoint(TRUNCATE)"));
    if (!converted)
        return false;
    const std::optional<bool> done = keepsFreePagesApart(db, error);
    if (!done)
        return false;
    if (!*done) {
        *error = QSqlError(QStringLiteral("the file kept its layout after VACUUM"), QString(), QSqlError::UnknownError);
        return false;
    }
    return true;
}

qint64 freePages(QSqlDatabase &db)
{
    return HistorySchema::pragmaValue(db, QStringLiteral("freelist_count")).toLongLong();
}

bool giveBack(QSqlDatabase &db, QSqlError *error)
{
    using HistorySchema::exec;
    // The pragma frees one page each time it is stepped on, and Qt steps a
    // statement without columns once: one page a statement, all in one
    // transaction. Should a statement free more, the rest find nothing.
    qint64 pages = freePages(db);
    if (pages == 0)
        return true;
    if (!exec(db, QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    bool ok = true;
    for (; ok && pages > 0; --pages)
        ok = exec(db, QStringLiteral("PRAGMA incremental_vacuum(1)"), error);
    if (ok && exec(db, QStringLiteral("COMMIT"), error))
        return true;
    exec(db, QStringLiteral("ROLLBACK"));
    return false;
}

} // namespace HistorySpace
