/*
 * Converts between the text form of a broker address and its host, port and TLS flag. parse() lets
 * QUrl split the text, then refuses whatever is not just scheme, host and port; toUrl() builds on
 * displayName() to write it back.
 */
#include "broker_address.h"

#include <QHostAddress>
#include <QUrl>

namespace {

const QString kHowToWrite = QStringLiteral("write mqtt://HOST:PORT, or mqtts://HOST:PORT for TLS");

} // namespace

std::optional<BrokerAddress> BrokerAddress::parse(const QString &text, QString *error)
{
    // Writes through error without a check, so parse() needs a valid pointer.
    const auto fail = [&](const QString &why) -> std::optional<BrokerAddress> {
        *error = QStringLiteral("\"%1\" is no broker address: %2; %3").arg(text, why, kHowToWrite);
        return std::nullopt;
    };
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return fail(QStringLiteral("it is not a URL"));
    BrokerAddress address;
    if (url.scheme() == QLatin1String("mqtts"))
        address.tls = true;
    else if (url.scheme() != QLatin1String("mqtt"))
        return fail(QStringLiteral("the scheme is %1").arg(url.scheme()));
    if (!url.userInfo().isEmpty())
        return fail(QStringLiteral("a user name or password does not belong in it (use username and password_file)"));
    if (url.host().isEmpty())
        return fail(QStringLiteral("there is no host"));
    if ((!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery() || url.hasFragment())
        return fail(QStringLiteral("it has more than a host and a port"));
    address.host = url.host();
    const int port = url.port(address.tls ? kTlsPort : kPlainPort);
    if (port < 1 || port > 65535)
        return fail(QStringLiteral("the port is not 1 to 65535"));
    address.port = quint16(port);
    return address;
}

QString BrokerAddress::displayName() const
{
    // QUrl::host() drops the brackets of an IPv6 address, so they are put back: ::1 with 1883
    // becomes [::1]:1883.
    const bool ipv6 = QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol;
    return (ipv6 ? QLatin1Char('[') + host + QLatin1Char(']') : host) + QLatin1Char(':') + QString::number(port);
}

QString BrokerAddress::toUrl() const
{
    return (tls ? QStringLiteral("mqtts://") : QStringLiteral("mqtt://")) + displayName();
}
