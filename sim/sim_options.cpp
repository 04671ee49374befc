/*
 * Turns the command line into a SimOptions value, or into a message saying why it cannot. Parsing
 * and the help text each build a fresh Parser, so the options accepted and the options described
 * come from one table. Checks run in a fixed order: syntax, help or version, stray arguments, the
 * required link, the single settings, and last the fault options, which need the finished station
 * list. Results gather in a local object, and the caller's is written only on success.
 */
#include "sim_options.h"

#include <QCommandLineParser>

namespace {

// The option table. Each option is a member, so that parse() can ask for its value through the
// same object that was registered, with no option name spelled twice.
struct Parser
{
    QCommandLineParser parser;
    QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Show this help and exit.")};
    QCommandLineOption version{QStringList{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Show the version and exit.")};
    QCommandLineOption link{QStringLiteral("link"),
                            QStringLiteral("Required. Make PATH a symbolic link to the pseudo-terminal the "
                                           "simulated bus is on, print PATH, serve until SIGINT or SIGTERM, "
                                           "then remove PATH. An existing link at PATH is replaced; "
                                           "any other file is left alone and is an error."),
                            QStringLiteral("PATH")};
    QCommandLineOption stations{QStringLiteral("stations"),
                                QStringLiteral("Station addresses of the inverters on the bus, 1 to 247, "
                                               "comma-separated (default 1)."),
                                QStringLiteral("LIST")};
    QCommandLineOption seed{QStringLiteral("seed"),
                            QStringLiteral("Seed of everything random: the plants, the weather, the mains, "
                                           "the faults. The same seed and the same requests at the same "
                                           "times give the same replies (default 1)."),
                            QStringLiteral("N")};
    QCommandLineOption daySpeed{QStringLiteral("day-speed"),
                                QStringLiteral("Simulated seconds per real second, 1 to 86400: 60 makes an "
                                               "hour pass in a minute, 1440 a day (default 1)."),
                                QStringLiteral("F")};
    QCommandLineOption start{QStringLiteral("start"),
                             QStringLiteral("Local date and time of the simulated world and of the devices' "
                                            "clocks at start-up, YYYY-MM-DDTHH:MM (default 2024-06-15T09:00)."),
                             QStringLiteral("WHEN")};
    QCommandLineOption grid{QStringLiteral("grid"),
                            QStringLiteral("The mains: auto (fails and returns now and then), on or off "
                                           "(default auto)."),
                            QStringLiteral("MODE")};
    QCommandLineOption log{QStringLiteral("log"),
                           QStringLiteral("Write one line per request received: monotonic time in seconds, "
                                          "station, function, registers and values, and whether it was "
                                          "answered."),
                           QStringLiteral("FILE")};
    // Each fault option with its kind, in the order of FaultOptions::all(), so that parse() can
    // handle them all in one loop.
    QList<QPair<FaultOptions::Kind, QCommandLineOption>> faults;

    Parser()
    {
        parser.setApplicationDescription(QStringLiteral(
            "Simulated solar hybrid inverters on one RS485 bus, served as Modbus RTU at 9600,n,8,1 on a "
            "pseudo-terminal.\n\n"
            "Fault options name the stations they are for, \"all\" or a list like 1,3, and are "
            "repeatable."));
        // Makes -link mean the same as --link; by default Qt would read it as the bundled short
        // options l, i, n and k.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOption(help);
        parser.addOption(version);
        parser.addOption(link);
        parser.addOption(stations);
        parser.addOption(seed);
        parser.addOption(daySpeed);
        parser.addOption(start);
        parser.addOption(grid);
        parser.addOption(log);
        // Matched by position with FaultOptions::all(), as is valueNames below. Both arrays have
        // seven entries; adding, removing or reordering a fault kind means changing both in step,
        // or the help describes the wrong option and a longer list reads past the end.
        const char *descriptions[] = {
            "Fault: the stations answer nothing and act on nothing.",
            "Fault: damage the CRC of this share of the replies, 0 to 1 (default 1).",
            "Fault: answer this share of the requests (default 1) with an exception of this code "
            "(default 4, device failure) instead.",
            "Fault: start each reply MS milliseconds late.",
            "Fault: keep a value written to REGISTER within LOW..HIGH; the echo still carries the value "
            "asked for, so the read-back differs.",
            "Fault: send each reply in PIECES parts (default 3), GAP_MS apart (default 20).",
            "Fault: deliver the reply bytes at 9600 baud 8N1 timing, 1.0417 ms a byte.",
        };
        const char *valueNames[] = {
            "STATIONS", "STATIONS[:SHARE]", "STATIONS[:CODE[:SHARE]]", "STATIONS:MS",
            "STATIONS:REGISTER:LOW:HIGH", "STATIONS[:PIECES[:GAP_MS]]", "STATIONS",
        };
        int i = 0;
        for (const FaultOptions::Named &named : FaultOptions::all()) {
            QCommandLineOption option(QString::fromLatin1(named.option), QString::fromLatin1(descriptions[i]),
                                      QString::fromLatin1(valueNames[i]));
            parser.addOption(option);
            faults.append({named.kind, option});
            ++i;
        }
    }
};

// Reads a list such as "1, 3" into 1 and 3; blanks around a number are trimmed. An empty part, as
// in "1,,3", is not a number and fails the whole list. *out is replaced only when every part is
// good, so on failure it keeps what it had.
bool parseStations(const QString &text, QList<int> *out, QString *error)
{
    QList<int> stations;
    for (const QString &part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int station = part.trimmed().toInt(&ok);
        if (!ok || station < 1 || station > 247) {
            *error = QStringLiteral("--stations: \"%1\" is not a station address from 1 to 247").arg(part);
            return false;
        }
        // Compares numbers, not text, so "1,01" counts as a repeat too. Without this check the bus
        // would get two inverters at one address, and both would answer the same request.
        if (stations.contains(station)) {
            *error = QStringLiteral("--stations: %1 is given twice").arg(station);
            return false;
        }
        stations.append(station);
    }
    *out = stations;
    return true;
}

} // namespace

// Returns false with *error set, leaving *out untouched, or true with *out replaced as a whole. An
// option that is not given keeps the initial value of its SimOptions member.
bool SimOptions::parse(const QStringList &arguments, SimOptions *out, QString *error)
{
    Parser p;
    // parse() only reports a problem, while QCommandLineParser::process() would print it and end
    // the program; here the caller picks the exit code.
    if (!p.parser.parse(arguments)) {
        *error = p.parser.errorText();
        return false;
    }
    SimOptions options;
    // Comes before the check for --link, so that --help works on its own. An unknown option has
    // already failed above, even next to --help. When both are given, help wins and
    // versionRequested stays false.
    if (p.parser.isSet(p.help) || p.parser.isSet(p.version)) {
        options.helpRequested = p.parser.isSet(p.help);
        options.versionRequested = !options.helpRequested;
        *out = options;
        return true;
    }
    // Catches a list typed with a blank: in "--stations 1, 3" the option takes "1," and the "3" is
    // left over here.
    if (!p.parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument \"%1\"").arg(p.parser.positionalArguments().first());
        return false;
    }
    // value() is empty for an option that was not given, so a missing --link and an empty path end
    // in the same error.
    options.linkPath = p.parser.value(p.link);
    if (options.linkPath.isEmpty()) {
        *error = QStringLiteral("--link PATH is required: where to put the link to the pseudo-terminal");
        return false;
    }
    if (p.parser.isSet(p.stations) && !parseStations(p.parser.value(p.stations), &options.stations, error))
        return false;
    if (p.parser.isSet(p.seed)) {
        bool ok = false;
        // Read in base 10, so a hexadecimal form such as 0x10 is refused.
        options.seed = p.parser.value(p.seed).toULongLong(&ok);
        if (!ok) {
            *error = QStringLiteral("--seed: \"%1\" is not a whole number").arg(p.parser.value(p.seed));
            return false;
        }
    }
    if (p.parser.isSet(p.daySpeed)) {
        bool ok = false;
        options.daySpeed = p.parser.value(p.daySpeed).toDouble(&ok);
        if (!ok || options.daySpeed < 1 || options.daySpeed > 86400) {
            *error = QStringLiteral("--day-speed: \"%1\" is not a number from 1 to 86400")
                         .arg(p.parser.value(p.daySpeed));
            return false;
        }
    }
    if (p.parser.isSet(p.start)) {
        // The pattern has no seconds, so the simulated world starts on a full minute.
        QDateTime when = QDateTime::fromString(p.parser.value(p.start), QStringLiteral("yyyy-MM-ddTHH:mm"));
        if (!when.isValid() || when.date().year() < 2000 || when.date().year() > 2200) {
            *error = QStringLiteral("--start: \"%1\" is not a date and time like 2024-06-15T09:00")
                         .arg(p.parser.value(p.start));
            return false;
        }
        // Relabels the time without shifting it: 09:00 stays 09:00. In UTC the simulated clock
        // meets no daylight-saving jumps, and the value has the same form as the default
        // worldStart in SimBus::Settings.
        when.setTimeSpec(Qt::UTC);
        options.start = when;
    }
    if (p.parser.isSet(p.grid)) {
        const QString mode = p.parser.value(p.grid);
        // The match is exact, so "On" or "AUTO" is an error.
        if (mode == QLatin1String("auto"))
            options.grid = GridMode::Auto;
        else if (mode == QLatin1String("on"))
            options.grid = GridMode::AlwaysOn;
        else if (mode == QLatin1String("off"))
            options.grid = GridMode::AlwaysOff;
        else {
            *error = QStringLiteral("--grid: \"%1\" is not auto, on or off").arg(mode);
            return false;
        }
    }
    // Empty when --log is not given, which main takes to mean that no log is kept.
    options.logPath = p.parser.value(p.log);

    // Has to follow --stations, as apply() is passed the final station list. values() returns each
    // use of a repeated option in the order typed, but the kinds themselves are taken in table
    // order, whatever their order on the command line. Plans build up in options.faults from one
    // call to the next.
    for (const auto &[kind, option] : p.faults) {
        for (const QString &value : p.parser.values(option)) {
            QString why;
            if (!FaultOptions::apply(kind, value, options.stations, &options.faults, &why)) {
                *error = QStringLiteral("--%1 %2: %3").arg(option.names().first(), value, why);
                return false;
            }
        }
    }
    *out = options;
    return true;
}

// Qt takes the program name in the usage line from QCoreApplication, so the application object
// must exist before this is called.
QString SimOptions::helpText()
{
    Parser p;
    return p.parser.helpText();
}
