/*
 * Turns the argument list into one verdict: an action to take and, for a refusal, the message to
 * show. Both public functions build the same local option table, read to judge the arguments and
 * helpText to describe them, so an option added there is accepted and documented together. The
 * checks in read run in a fixed order and the first that matches decides the result. Values of
 * ports and language are only tested for validity here; the parsed results are dropped.
 */
#include "user_command_line.h"

#include "display_language.h"
#include "serial_port_resolver.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <memory>

namespace {

// The options of QGuiApplication and QApplication, which the application
// object removes from the command line before the program sees it. Known
// here only so that they are not taken for mistakes.
struct QtOption
{
    // Written without dashes, as QCommandLineOption requires of its names.
    const char *name;
    bool takesValue;
};
// The flag decides whether the next argument is consumed. With true, "-platform offscreen" is one
// option and its value; with false, "offscreen" would be left over as a positional argument and
// read would refuse the line.
constexpr QtOption kQtOptions[] = {
    {"platform", true},   {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},  {"qwindowtitle", true},  {"session", true},
    {"display", true},    {"geometry", true},           {"name", true},          {"style", true},
    {"stylesheet", true}, {"qmljsdebugger", true},      {"dialogs", true},       {"fontengine", true},
    {"reverse", false},   {"widgetcount", false},       {"nograb", false},       {"dograb", false},
    {"title", true},      {"icon", true},               {"sync", false},
};

// Options of the history export alone.
constexpr const char *kExportOnly[] = {"device", "from", "to", "daily"};

// The options are members because read asks isSet and values with these same objects after
// parsing. The parser keeps its own copies from addOption and finds them by name. An option must
// also be in the constructor's list, or the parser rejects it as unknown.
struct Parser
{
    QCommandLineParser parser;
    QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")};
    QCommandLineOption version{QStringList{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Show the version and exit.")};
    QCommandLineOption dataFolder{QStringLiteral("data-folder"),
                                  QStringLiteral("Work in the user's data folder ($XDG_DATA_HOME/QMV_USER, made on "
                                                 "the first start) instead of the current folder: how the desktop "
                                                 "entry starts the program.")};
    QCommandLineOption lang{QStringLiteral("lang"),
                            QStringLiteral("The windows' language, en or zh_CN, over the one chosen in the "
                                           "Language menu and the system's."),
                            QStringLiteral("CODE")};
    // The value name given as the last argument is what makes the option take a value; --daily and
    // --data-folder have none and are plain flags.
    QCommandLineOption com{QStringLiteral("com"),
                           QStringLiteral("COMn (n from 1 to 50) leads to PATH: a serial device, or "
                                          "tcp://HOST:PORT for an RS485 gateway. Repeatable."),
                           QStringLiteral("n=PATH")};
    QCommandLineOption exportHistory{QStringLiteral("export-history"),
                                     QStringLiteral("Write one device's recorded history to FILE as CSV and end, "
                                                    "without a window; with --device, --from and --to."),
                                     QStringLiteral("FILE")};
    QCommandLineOption device{QStringLiteral("device"),
                              QStringLiteral("With --export-history: the device, by its name in the list."),
                              QStringLiteral("NAME")};
    QCommandLineOption from{QStringLiteral("from"),
                            QStringLiteral("With --export-history: the first local day, YYYY-MM-DD."),
                            QStringLiteral("DAY")};
    QCommandLineOption to{QStringLiteral("to"),
                          QStringLiteral("With --export-history: the last local day, YYYY-MM-DD, included."),
                          QStringLiteral("DAY")};
    QCommandLineOption daily{QStringLiteral("daily"),
                             QStringLiteral("With --export-history: one row a day, the solar and output energy.")};

    Parser()
    {
        parser.setApplicationDescription(QStringLiteral(
            "Monitors and configures solar hybrid inverters on an RS485 bus (Modbus RTU, 9600,n,8,1).\n"
            "Qt's own options (-platform, -style, -display, ...) are taken as well.\n"
            "Exit status: 0 when the window was closed or another copy runs on this desktop,\n"
            "1 when the data folder cannot be made, 2 for a wrong command line; with\n"
            "--export-history 0 when the file is written, 1 when it is not, 2 for wrong arguments."));
        // Qt's options are written with one dash (-platform offscreen).
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        // The order of this list is the order of the options in the help text.
        for (const QCommandLineOption *option :
             {&help, &version, &dataFolder, &lang, &com, &exportHistory, &device, &from, &to, &daily})
            parser.addOption(*option);
        // Registered after the program's own options. addOption refuses a name already in use, so
        // the two sets must not share one.
        for (const QtOption &qt : kQtOptions) {
            QCommandLineOption option(QString::fromLatin1(qt.name));
            if (qt.takesValue)
                option.setValueName(QStringLiteral("VALUE"));
            // Parsed like the others but not listed by helpText, whose description mentions them
            // in one line instead.
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
    }
};

} // namespace

// The one place where a refusal is made, so that Action::Refuse comes with its message.
UserCommandLine UserCommandLine::refused(const QString &error)
{
    UserCommandLine line;
    line.m_action = Action::Refuse;
    line.m_error = error;
    return line;
}

UserCommandLine UserCommandLine::read(const QStringList &arguments)
{
    // parse only reports a failure, where QCommandLineParser::process would print and exit by
    // itself; the caller keeps control of output and exit status. An unknown option or a missing
    // value ends here, even beside --help.
    Parser p;
    const QString seeHelp = QStringLiteral("\n(qmv_user --help lists the options)");
    if (!p.parser.parse(arguments))
        return refused(p.parser.errorText() + seeHelp);
    // Starts as Action::Run with no error, and is returned that way when no check below applies.
    UserCommandLine line;
    // Asked before the remaining checks, so "--help extra" shows the help instead of refusing
    // "extra". With both --help and --version, help wins.
    if (p.parser.isSet(p.help)) {
        line.m_action = Action::ShowHelp;
        return line;
    }
    if (p.parser.isSet(p.version)) {
        line.m_action = Action::ShowVersion;
        return line;
    }
    // Only the first stray argument is named in the message.
    if (!p.parser.positionalArguments().isEmpty())
        return refused(QStringLiteral("unexpected argument \"%1\"").arg(p.parser.positionalArguments().constFirst())
                       + seeHelp);
    // The export checks its own options, as it always did.
    if (p.parser.isSet(p.exportHistory)) {
        // Returns before the loops below: the first would refuse the very options an export needs.
        line.m_action = Action::ExportHistory;
        return line;
    }
    // The array's order picks the option named: "--to DAY --from DAY" without an export is refused
    // for --from, which comes first in the array.
    for (const char *name : kExportOnly) {
        if (p.parser.isSet(QString::fromLatin1(name)))
            return refused(QStringLiteral("--%1 goes with --export-history").arg(QString::fromLatin1(name)) + seeHelp);
    }
    // The option is repeatable, so each value is checked in turn and the first bad one refuses the
    // whole line.
    for (const QString &value : p.parser.values(p.com)) {
        int port = 0;
        QString path;
        QString error;
        if (!SerialPortResolver::parseCommandLineValue(value, &port, &path, &error))
            return refused(error);
    }
    for (const QString &code : p.parser.values(p.lang)) {
        // The helper reads a command line, not a bare code, so each value is handed over as a
        // small "--lang CODE" line of its own.
        const LanguageArgument language = LanguageFromCommandLine({QStringLiteral("--lang"), code});
        if (!language.ok)
            return refused(language.error);
    }
    return line;
}

QString UserCommandLine::helpText()
{
    Parser p;
    QString text = p.parser.helpText();
    // Qt's usage line names the program as it was called, or nothing before
    // there is an application object: name it, and its second form.
    const qsizetype firstLineEnd = text.indexOf(QLatin1Char('\n'));
    // The index of the line break serves as the length to replace, so the break itself stays and
    // still separates the new usage lines from the description.
    text.replace(0, firstLineEnd, QStringLiteral(
        "Usage: qmv_user [--data-folder] [--lang en|zh_CN] [--com n=PATH]...\n"
        "       qmv_user [--data-folder] --export-history FILE --device NAME --from DAY --to DAY [--daily]"));
    return text;
}
