/*
 * Turns command-line arguments into one history CSV file and an exit status. The arguments are
 * parsed and checked first, so a wrong one ends with 2 before the store is opened. After that the
 * store is opened, the device name is looked up for its id, and the range goes to WriteHistoryCsv;
 * a failure in these steps ends with 1. All messages, the success line included, go to the
 * caller's stream.
 */
#include "history_export_command.h"

#include "history_csv.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QTextStream>

namespace {

// The list of needed options below spells this name out again, so the two must change together.
const QString kOption = QStringLiteral("export-history");

QDate parseDay(const QString &text)
{
    // Exactly YYYY-MM-DD: Qt's ISO reading would take other forms too.
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    // The pattern checks only the shape: 2026-02-30 matches it, but fromString then gives an
    // invalid date, as a mismatch does.
    return form.match(text).hasMatch() ? QDate::fromString(text, Qt::ISODate) : QDate();
}

} // namespace

int RunHistoryExportCommand(const QStringList &arguments, const QString &storePath, QTextStream &err, const QTimeZone &zone)
{
    const QString usage = QStringLiteral(
        "usage: qmv_user --export-history FILE --device NAME --from YYYY-MM-DD --to YYYY-MM-DD [--daily]");
    // Hands the status back so that each check can report and return in one statement.
    const auto fail = [&](int status, const QString &message) {
        err << "qmv_user: " << message << '\n';
        err.flush();
        return status;
    };

    QCommandLineParser parser;
    // With this mode -daily is read as --daily, not as a cluster of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption({kOption, QString(), QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("device"), QString(), QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("from"), QString(), QStringLiteral("YYYY-MM-DD")});
    parser.addOption({QStringLiteral("to"), QString(), QStringLiteral("YYYY-MM-DD")});
    parser.addOption({QStringLiteral("daily"), QString()});
    // The program's own options (the data folder) are handled before.
    parser.addOption({QStringLiteral("data-folder"), QString()});
    // parse() only reports an error, where process() would end the program itself.
    if (!parser.parse(arguments))
        return fail(2, parser.errorText() + QLatin1Char('\n') + usage);
    if (!parser.positionalArguments().isEmpty())
        return fail(2, QStringLiteral("unexpected argument %1\n%2").arg(parser.positionalArguments().front(), usage));
    // An option given with an empty value, as in --device=, is set but still counts as missing.
    for (const char *needed : {"export-history", "device", "from", "to"}) {
        if (!parser.isSet(QString::fromLatin1(needed)) || parser.value(QString::fromLatin1(needed)).isEmpty())
            return fail(2, QStringLiteral("--%1 is missing\n%2").arg(QString::fromLatin1(needed), usage));
    }

    const QDate first = parseDay(parser.value(QStringLiteral("from")));
    const QDate last = parseDay(parser.value(QStringLiteral("to")));
    if (!first.isValid())
        return fail(2, QStringLiteral("--from %1 is not a date (YYYY-MM-DD)").arg(parser.value(QStringLiteral("from"))));
    if (!last.isValid())
        return fail(2, QStringLiteral("--to %1 is not a date (YYYY-MM-DD)").arg(parser.value(QStringLiteral("to"))));
    // Equal dates pass and export that single day, since both ends are included.
    if (last < first)
        return fail(2, QStringLiteral("--from %1 is after --to %2").arg(first.toString(Qt::ISODate), last.toString(Qt::ISODate)));

    const HistoryReader reader(storePath);
    if (!reader.isOpen())
        return fail(1, reader.errorString());
    const HistoryDeviceLookup lookup = FindHistoryDevice(reader, parser.value(QStringLiteral("device")));
    if (!lookup.device)
        return fail(1, lookup.error);

    HistoryCsvRequest request;
    request.filePath = parser.value(kOption);
    request.deviceId = lookup.device->id;
    request.first = first;
    request.last = last;
    request.zone = zone;
    request.daily = parser.isSet(QStringLiteral("daily"));
    const HistoryCsvResult result = WriteHistoryCsv(reader, request);
    if (!result.ok)
        return fail(1, result.error);
    err << "qmv_user: " << result.rows << (request.daily ? " days" : " rows") << " written to " << request.filePath
        << '\n';
    err.flush();
    return 0;
}
