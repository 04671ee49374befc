/*
 * Reads and writes the ports' INI file through QSettings, opened anew in each call, so the object
 * holds nothing but the path. Port settings and language share the file, and each save touches its
 * own keys alone. Loading checks entries one by one, so a bad line costs that entry and not the
 * rest.
 */
#include "port_settings_file.h"

#include "gateway_address.h"
#include "serial_port_resolver.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace {

const QString kGateways = QStringLiteral("Gateways");
const QString kChosenPort = QStringLiteral("ChosenPort");
const QString kStableName = QStringLiteral("StableName");
const QString kLanguage = QStringLiteral("Display/Language");

// "COM7" → 7; 0 for anything else.
int portNumberOfKey(const QString &key)
{
    // At most two digits and no leading zero: "com7" gives 7, while "COM07" and "COM100" do not
    // match. "COM99" matches, but the port count below turns it into 0.
    static const QRegularExpression pattern(QStringLiteral("^COM([1-9][0-9]?)$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(key);
    const int n = match.hasMatch() ? match.captured(1).toInt() : 0;
    return n <= SerialPortResolver::kPortCount ? n : 0;
}

} // namespace

PortSettingsFile::PortSettingsFile(const QString &path)
    : m_path(path)
{
}

QString PortSettingsFile::pathBeside(const QString &configPath)
{
    // The path is made absolute here, so a later change of the working directory does not move the
    // file.
    return QFileInfo(configPath).absoluteDir().absoluteFilePath(QStringLiteral("QMV_PORTS.INI"));
}

PortSettings PortSettingsFile::load() const
{
    PortSettings settings;
    // A folder of this name also counts as no settings.
    if (!QFileInfo(m_path).isFile())
        return settings;
    QSettings file(m_path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError)
        return settings;

    file.beginGroup(kGateways);
    for (const QString &key : file.childKeys()) {
        const int n = portNumberOfKey(key);
        const std::optional<GatewayAddress> address = GatewayAddress::parse(file.value(key).toString());
        if (n > 0 && address)
            settings.gateways.insert(n, address->toPath());
    }
    file.endGroup();

    const QString stable = file.value(kChosenPort + QLatin1Char('/') + kStableName).toString().trimmed();
    // Only a name under the folder of stable names is one.
    if (stable.startsWith(QLatin1String("/dev/serial/by-id/")) && !stable.contains(QLatin1String("/../")))
        settings.chosenStableName = stable;
    return settings;
}

bool PortSettingsFile::save(const PortSettings &settings) const
{
    QSettings file(m_path, QSettings::IniFormat);
    // Only what this file keeps of the ports is rewritten: other groups
    // (the history's settings) stay as the user wrote them.
    file.remove(kGateways);
    // Clearing both groups first is what forgets an entry: a gateway no longer in the map, or a
    // stable name now empty, is not written below and would otherwise keep its old line.
    file.remove(kChosenPort);
    for (auto it = settings.gateways.cbegin(); it != settings.gateways.cend(); ++it)
        if (it.key() >= 1 && it.key() <= SerialPortResolver::kPortCount && !it.value().isEmpty())
            file.setValue(kGateways + QStringLiteral("/COM") + QString::number(it.key()), it.value());
    if (!settings.chosenStableName.isEmpty())
        file.setValue(kChosenPort + QLatin1Char('/') + kStableName, settings.chosenStableName);
    // setValue() changes only what QSettings holds in memory. sync() writes it out now, so that
    // status() can still tell the caller of a failed write.
    file.sync();
    return file.status() == QSettings::NoError;
}

QString PortSettingsFile::language() const
{
    if (!QFileInfo(m_path).isFile())
        return QString();
    const QSettings file(m_path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError)
        return QString();
    return file.value(kLanguage).toString().trimmed();
}

bool PortSettingsFile::saveLanguage(const QString &code) const
{
    QSettings file(m_path, QSettings::IniFormat);
    file.setValue(kLanguage, code);
    file.sync();
    return file.status() == QSettings::NoError;
}
