/*
 * Turns the settings file and the command line into one checked set of settings, gathering every
 * complaint instead of ending at the first. Both sources go through the table kKeys, whose rows
 * pair a key with the function that checks a value and stores it, so a key obeys the same rules
 * wherever it is written. The file is applied first and the arguments over it, which is why an
 * option wins. Rules that involve two settings are tested last, on the merged result. Nothing is
 * thrown: callers must look at the error list before they use the settings.
 */
#include "monitor_settings.h"

#include "gateway_address.h"
#include "password_file.h"
#include "serial_port_resolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>

#include <array>

namespace {

using Apply = bool (*)(MonitorSettings &, const QString &value, QString *error);

// One setting: its key in the file, the placeholder and text for the help, and the function that
// takes its value. apply returns true once the value is stored, or false with *error filled in;
// callers put the file name or the option in front of that text.
struct Key
{
    const char *name;
    const char *valueName;
    const char *help;
    Apply apply;
};

// Ignores case and surrounding blanks, so " Yes " is on. Any other text, the empty one included,
// gives nullopt rather than off, so a typing mistake is reported and not taken for a choice.
std::optional<bool> parseSwitch(const QString &value)
{
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("on") || v == QLatin1String("true") || v == QLatin1String("yes") || v == QLatin1String("1"))
        return true;
    if (v == QLatin1String("off") || v == QLatin1String("false") || v == QLatin1String("no") || v == QLatin1String("0"))
        return false;
    return std::nullopt;
}

// Looks for the Unicode control category, which includes tab and line breaks but not the ordinary
// space. An empty text has none, so callers that need a value test for emptiness themselves.
bool hasControlCharacters(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// A topic's first levels: no wildcard, no empty level, no slash at either end.
bool validPrefix(const QString &prefix, QString *error)
{
    if (prefix.isEmpty() || prefix.contains(QLatin1Char('+')) || prefix.contains(QLatin1Char('#'))
        || prefix.startsWith(QLatin1Char('/')) || prefix.endsWith(QLatin1Char('/'))
        || prefix.contains(QLatin1String("//")) || hasControlCharacters(prefix)) {
        *error = QStringLiteral("\"%1\" is no topic prefix: one or more levels joined by /, without + or #, and "
                                "no / at either end").arg(prefix);
        return false;
    }
    return true;
}

// Tries three forms in turn: COMn, a gateway address, an absolute path. A value that has the look
// of one form but fails its check goes straight to the error and is not tried as the next form.
// COM names are stored in one spelling, so "com01" becomes "COM1".
bool applyPort(MonitorSettings &s, const QString &value, QString *error)
{
    const QString v = value.trimmed();
    static const QRegularExpression comPort(QStringLiteral("^COM([0-9]{1,2})$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch com = comPort.match(v);
    if (com.hasMatch()) {
        const int n = com.captured(1).toInt();
        if (n >= 1 && n <= SerialPortResolver::kPortCount) {
            s.port = QStringLiteral("COM%1").arg(n);
            return true;
        }
    } else if (GatewayAddress::isGatewayPath(v)) {
        if (GatewayAddress::parse(v)) {
            s.port = v;
            return true;
        }
    } else if (QDir::isAbsolutePath(v)) {
        s.port = v;
        return true;
    }
    *error = QStringLiteral("\"%1\" is no port: write COMn (n from 1 to %2), a device path such as /dev/ttyUSB0, "
                            "or tcp://HOST:PORT for an RS485 gateway").arg(v).arg(SerialPortResolver::kPortCount);
    return false;
}

bool applyInterval(MonitorSettings &s, const QString &value, QString *error)
{
    // toInt clears ok for an empty text, a fraction, a trailing unit such as "10s" or a number too
    // large for int. Testing ok first keeps the 0 it then returns from being judged as an
    // interval.
    bool ok = false;
    const int seconds = value.trimmed().toInt(&ok);
    if (!ok || seconds < MonitorSettings::kShortestIntervalSeconds || seconds > MonitorSettings::kLongestIntervalSeconds) {
        *error = QStringLiteral("\"%1\" is no interval: a whole number of seconds from %2 to %3")
                     .arg(value.trimmed())
                     .arg(MonitorSettings::kShortestIntervalSeconds)
                     .arg(MonitorSettings::kLongestIntervalSeconds);
        return false;
    }
    s.intervalSeconds = seconds;
    return true;
}

// Writes to *target only when the value parses, so a bad value leaves what was there. The target
// is optional so that "not set" stays distinct from "off".
bool applySwitch(std::optional<bool> *target, const QString &value, QString *error)
{
    const std::optional<bool> on = parseSwitch(value);
    if (!on) {
        *error = QStringLiteral("\"%1\" is neither on nor off").arg(value.trimmed());
        return false;
    }
    *target = *on;
    return true;
}

// Stays empty when no source names it, which lets the default be taken from elsewhere, as the
// key's help text says.
bool applyHistory(MonitorSettings &s, const QString &value, QString *error)
{
    return applySwitch(&s.history, value, error);
}

// Parses into a local first, so *on is read only once it is known to hold a value and a bad one
// leaves s.commands as it was.
bool applyCommands(MonitorSettings &s, const QString &value, QString *error)
{
    std::optional<bool> on;
    if (!applySwitch(&on, value, error))
        return false;
    s.commands = *on;
    return true;
}

// The result is stored even when parsing fails, so a bad address also clears one set earlier. The
// returned false puts the error on the list, and the program does not start with an error there.
bool applyBroker(MonitorSettings &s, const QString &value, QString *error)
{
    s.broker = BrokerAddress::parse(value, error);
    return s.broker.has_value();
}

bool applyClientId(MonitorSettings &s, const QString &value, QString *error)
{
    // MQTT sends a string with a two-byte length in front, hence at most 65535, counted in UTF-8
    // bytes and not in characters: "é" counts as two.
    const QString v = value.trimmed();
    if (v.isEmpty() || v.toUtf8().size() > 65535 || hasControlCharacters(v)) {
        *error = QStringLiteral("\"%1\" is no client id: a name of printable characters").arg(v);
        return false;
    }
    s.clientId = v;
    return true;
}

bool applyTopicPrefix(MonitorSettings &s, const QString &value, QString *error)
{
    if (!validPrefix(value.trimmed(), error))
        return false;
    s.topicPrefix = value.trimmed();
    return true;
}

bool applyDiscoveryPrefix(MonitorSettings &s, const QString &value, QString *error)
{
    if (!validPrefix(value.trimmed(), error))
        return false;
    s.discoveryPrefix = value.trimmed();
    return true;
}

// A relative path is resolved against the current directory and stored as absolute, so later use
// does not depend on where the process then stands. The content is not examined here, only that it
// is a readable file.
bool applyCaFile(MonitorSettings &s, const QString &value, QString *error)
{
    const QFileInfo file(value.trimmed());
    if (!file.isFile() || !file.isReadable()) {
        *error = QStringLiteral("%1 is no readable file of certificates").arg(value.trimmed());
        return false;
    }
    s.caFile = file.absoluteFilePath();
    return true;
}

// The value is checked and stored untrimmed, unlike the other settings, because a blank may be
// part of a user name.
bool applyUsername(MonitorSettings &s, const QString &value, QString *error)
{
    if (value.isEmpty() || hasControlCharacters(value)) {
        *error = QStringLiteral("the user name is empty or holds control characters");
        return false;
    }
    s.username = value;
    return true;
}

// Reads the file now only to report an unusable one along with the other errors, also under
// --check. The password is dropped again and just the path is kept; main reads the file a second
// time when it needs the content.
bool applyPasswordFile(MonitorSettings &s, const QString &value, QString *error)
{
    const QString path = QFileInfo(value.trimmed()).absoluteFilePath();
    const PasswordFile file = PasswordFile::read(path);
    if (!file.ok()) {
        *error = file.error;
        return false;
    }
    s.passwordFile = path;
    return true;
}

// The order of the rows is the order in the help and in the list of known keys. The array size
// must grow with the rows: a size too large would leave entries with a null name and a null apply.
// Names are written with underscores, and the option spelling is derived from them.
constexpr std::array<Key, 11> kKeys{{
    {"port", "PORT", "COMn, a device path or tcp://HOST:PORT (default: the port in QMV_USE.INI)", applyPort},
    {"interval", "SECONDS", "seconds between samples, 2 to 300 (default: [History] of QMV_PORTS.INI, else 10)",
     applyInterval},
    {"history", "on|off", "record into QMV_HISTORY.sqlite (default: [History] of QMV_PORTS.INI, else on)", applyHistory},
    {"mqtt", "URL", "the broker, mqtt://HOST:PORT or mqtts://HOST:PORT (default: none, nothing is published)",
     applyBroker},
    {"client_id", "ID", "the MQTT client id (default: qmv_monitor_<host name>)", applyClientId},
    {"topic_prefix", "PREFIX", "the first levels of every state topic (default: qmv)", applyTopicPrefix},
    {"discovery_prefix", "PREFIX", "Home Assistant's discovery prefix (default: homeassistant)", applyDiscoveryPrefix},
    {"ca_file", "FILE", "the certificates an mqtts broker is checked against (default: the system's)", applyCaFile},
    {"username", "NAME", "the user name at the broker (default: none)", applyUsername},
    {"password_file", "FILE", "a file with the password on its first line, readable by its owner alone", applyPasswordFile},
    {"commands", "on|off", "carry out run, shutdown, fault_reset, mute and unmute from <prefix>/<device>/command "
                           "(default: off)", applyCommands},
}};

// Gives the command-line spelling of a key: client_id becomes --client-id.
QString optionName(const Key &key)
{
    return QStringLiteral("--") + QString::fromLatin1(key.name).replace(QLatin1Char('_'), QLatin1Char('-'));
}

// Matches the exact spelling, case included. The pointer leads into the constant table and stays
// valid for the whole run; null means an unknown key.
const Key *findKey(const QString &name)
{
    for (const Key &key : kKeys)
        if (name == QLatin1String(key.name))
            return &key;
    return nullptr;
}

// Compares with the derived spelling, so --client-id is found while --client_id is unknown.
const Key *findOption(const QString &option)
{
    for (const Key &key : kKeys)
        if (option == optionName(key))
            return &key;
    return nullptr;
}

QString knownKeys()
{
    QStringList names;
    for (const Key &key : kKeys)
        names << QString::fromLatin1(key.name);
    return names.join(QStringLiteral(", "));
}

// Lines QSettings would pass over without a word: each is told with its
// number.
void checkLines(const QString &path, const QByteArray &bytes, QStringList *errors)
{
    // Splitting at '\n' alone is enough for Windows line ends too, since trimmed() takes off the
    // '\r'. A final line break yields one empty last element, which is skipped like any blank
    // line.
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        const QString where = QStringLiteral("%1 line %2").arg(QDir::toNativeSeparators(path)).arg(i + 1);
        if (line.startsWith('[')) {
            // [General] is let through because QSettings gives the keys under it without a section
            // prefix, just like keys at the top. Under any other header they come back as
            // "section/key", which findKey does not know.
            if (line != "[General]")
                *errors << QStringLiteral("%1: \"%2\": the keys stand at the top of the file, under no [section]")
                               .arg(where, QString::fromUtf8(line));
            continue;
        }
        // A line that begins with '=' has a value but no name. Only the first 60 bytes are quoted,
        // to keep the message short.
        if (!line.contains('=') || line.startsWith('='))
            *errors << QStringLiteral("%1: \"%2\" is no key=value line").arg(where, QString::fromUtf8(line.left(60)));
    }
}

// A missing file is no error: the defaults stand and the arguments may still set everything. A
// file that exists but cannot be opened or is too large is reported and none of its values are
// taken.
void readFile(const QString &path, MonitorSettingsLoad &load)
{
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        load.errors << QStringLiteral("%1 cannot be read: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return;
    }
    // A settings file is a few hundred bytes; anything far larger is not one.
    constexpr qint64 kLargest = 64 * 1024;
    // Tested before the content is read or parsed, so a huge file is never loaded. Exactly 65536
    // bytes still pass.
    if (file.size() > kLargest) {
        load.errors << QStringLiteral("%1 is no settings file: %2 bytes").arg(QDir::toNativeSeparators(path)).arg(file.size());
        return;
    }
    checkLines(path, file.readAll(), &load.errors);

    // QSettings opens the file again by its path, after the raw check above. The order in which it
    // lists the keys does not matter, because each apply function sets only its own field.
    const QSettings ini(path, QSettings::IniFormat);
    for (const QString &name : ini.allKeys()) {
        const QString where = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), name);
        const Key *key = findKey(name);
        if (!key) {
            // A key in a [section], or one without a name, is told by its
            // line already.
            if (!name.isEmpty() && !name.contains(QLatin1Char('/')))
                load.errors << QStringLiteral("%1: unknown key; the keys are %2").arg(where, knownKeys());
            continue;
        }
        const QVariant value = ini.value(name);
        // "a, b" reads as a list: no key takes one.
        if (value.typeId() != QMetaType::QString) {
            load.errors << QStringLiteral("%1: one value expected, not a list (quote a value that holds a comma)").arg(where);
            continue;
        }
        QString error;
        // A rejected value does not end the loop, so the remaining keys are still checked and one
        // run shows all the errors.
        if (!key->apply(load.settings, value.toString(), &error))
            load.errors << QStringLiteral("%1: %2").arg(where, error);
    }
}

// Takes both --key=value and --key value. Since each option is applied as it is met, a later
// repetition replaces an earlier one, and either replaces the value from the file.
void readArguments(const QStringList &arguments, MonitorSettingsLoad &load)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--check")) {
            load.check = true;
            continue;
        }
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            load.help = true;
            continue;
        }
        if (argument == QLatin1String("--version") || argument == QLatin1String("-v")) {
            load.version = true;
            continue;
        }
        // Splits at the first '=', so the value may hold more of them. For "--interval=5" eq is
        // 10, the option is "--interval" and the value "5". An argument that starts with '=' is
        // left whole and ends up as an unknown option.
        const qsizetype eq = argument.indexOf(QLatin1Char('='));
        const QString option = eq > 0 ? argument.left(eq) : argument;
        if (option == QLatin1String("--com")) {
            // Taken by the port resolver; its form is checked there.
            if (eq < 0)
                ++i;
            // In the form "--com N=PATH" the mapping is the next argument, and the extra step over
            // it keeps it from being reported as an unknown option.
            continue;
        }
        const Key *key = findOption(option);
        if (!key) {
            load.errors << QStringLiteral("unknown option %1 (qmv_monitor --help lists them)").arg(argument);
            continue;
        }
        QString value;
        // "--username=" passes an empty value on to apply, which decides whether that is allowed.
        // Without '=' the next argument is the value whatever it looks like, even when it begins
        // with dashes.
        if (eq > 0) {
            value = argument.mid(eq + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            load.errors << QStringLiteral("%1 needs %2").arg(option, QString::fromLatin1(key->valueName));
            continue;
        }
        QString error;
        if (!key->apply(load.settings, value, &error))
            load.errors << QStringLiteral("%1: %2").arg(option, error);
    }
    // The resolver gets the whole list, because the loop above only steps over --com and keeps
    // nothing of it.
    QString comError;
    if (!SerialPortResolver::applyCommandLine(arguments, &comError))
        load.errors << comError;
}

// Settings that are fine each on its own but not together.
void checkTogether(MonitorSettingsLoad &load)
{
    // Has to run after both sources are read: ca_file may stand in the file while the broker is
    // given as an option. The broker is tested for presence before its tls is looked at. A
    // username without a password file is accepted.
    const MonitorSettings &s = load.settings;
    if (!s.caFile.isEmpty() && (!s.broker || !s.broker->tls))
        load.errors << QStringLiteral("ca_file is set, but mqtt is no mqtts:// address: the connection would not be "
                                      "encrypted");
    if (!s.passwordFile.isEmpty() && s.username.isEmpty())
        load.errors << QStringLiteral("password_file is set without a username");
}

} // namespace

// An MQTT broker keeps one connection per client id, so the host name sets services on different
// machines apart. Each character outside letters, digits, '_' and '-' becomes '_': "pi.local"
// gives "qmv_monitor_pi_local". Without a host name the id ends before the underscore.
QString MonitorSettings::defaultClientId()
{
    QString host = QSysInfo::machineHostName();
    host.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    return host.isEmpty() ? QStringLiteral("qmv_monitor") : QStringLiteral("qmv_monitor_") + host;
}

// The order of the steps matters: the default client id is put in first so that either source can
// replace it, then come the file, the arguments, and the checks across settings.
MonitorSettingsLoad MonitorSettingsReader::read(const QString &iniPath, const QStringList &arguments)
{
    MonitorSettingsLoad load;
    load.settings.clientId = MonitorSettings::defaultClientId();
    readFile(iniPath, load);
    readArguments(arguments, load);
    checkTogether(load);
    return load;
}

QString MonitorSettingsReader::helpText()
{
    QString text = QStringLiteral(
        "Usage: qmv_monitor [OPTION]...\n"
        "Polls every device of QMV_USE.INI in the working folder, records their history into\n"
        "QMV_HISTORY.sqlite and publishes them to an MQTT broker with Home Assistant discovery.\n"
        "Settings come from QMV_MONITOR.INI in the same folder (KEY=VALUE lines); each key\n"
        "is also an option here, which wins.\n\n");
    // Built from the table, so a new row shows up here by itself. The option is padded to 26
    // characters, which with the two blanks on either side starts the next column at 30, in line
    // with the fixed options below. A longer option would not be cut, only push its column to the
    // right.
    for (const Key &key : kKeys) {
        const QString option = optionName(key) + QLatin1Char(' ') + QString::fromLatin1(key.valueName);
        text += QStringLiteral("  %1  (%2)\n      %3\n").arg(option.leftJustified(26), QString::fromLatin1(key.name),
                                                        QString::fromLatin1(key.help));
    }
    // These options have no row in kKeys and are handled by name in readArguments, so a change
    // there has to be repeated here. The exit statuses are the ones main returns.
    text += QStringLiteral(
        "  --com N=PATH                COMn leads to PATH (a device path or tcp://HOST:PORT); repeatable\n"
        "  --check                     validate the settings, tell what would be done, open nothing\n"
        "  --help                      this text\n"
        "  --version                   the program's version\n\n"
        "Exit status: 0 after SIGTERM or SIGINT, 1 when the service cannot run, 2 for wrong settings.\n");
    return text;
}
