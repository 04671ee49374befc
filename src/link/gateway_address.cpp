#include "gateway_address.h"

#include <QUrl>

bool GatewayAddress::isGatewayPath(const QString &path)
{
    return path.trimmed().startsWith(QLatin1String(kScheme), Qt::CaseInsensitive);
}

std::optional<GatewayAddress> GatewayAddress::parse(const QString &path)
{
    const QString text = path.trimmed();
    if (!isGatewayPath(text))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    const bool onlyHostAndPort = url.isValid() && url.userInfo().isEmpty() && (url.path().isEmpty() || url.path() == QLatin1String("/"))
        && !url.hasQuery() && !url.hasFragment();
    // Without a port in the path this is -1, which the range check turns down.
    const int port = url.port();
    if (!onlyHostAndPort || url.host().isEmpty() || port < 1 || port > 65535)
        return std::nullopt;
    return GatewayAddress{url.host(), static_cast<quint16>(port)};
}

QString GatewayAddress::displayName() const
{
    // QUrl::host() gives an IPv6 address without its brackets; they go back on so that the port's
    // colon stands apart: ::1 and 502 become [::1]:502.
    const bool ipv6 = host.contains(QLatin1Char(':'));
    return (ipv6 ? QStringLiteral("[%1]").arg(host) : host) + QLatin1Char(':') + QString::number(port);
}

QString GatewayAddress::toPath() const
{
    return QLatin1String(kScheme) + displayName();
}
