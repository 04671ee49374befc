// Where the MQTT broker listens, as brokers and their clients spell it:
// mqtt://HOST:PORT, or mqtts://HOST:PORT for TLS. HOST is a name, an IPv4
// address or an IPv6 address in brackets; the port may be left out (1883,
// or 8883 with TLS).
#pragma once

#include <QString>

#include <optional>

struct BrokerAddress
{
    static constexpr quint16 kPlainPort = 1883;
    static constexpr quint16 kTlsPort = 8883;

    QString host;
    quint16 port = kPlainPort;
    bool tls = false;

    // The address, or nothing with *error saying what is wrong and how it is
    // written. A user name or password inside the address is refused: they
    // have settings of their own, and a password never stands in a command
    // line or a settings file others may read.
    static std::optional<BrokerAddress> parse(const QString &url, QString *error);
    // mqtt://HOST:PORT or mqtts://HOST:PORT, as parse() reads it back.
    QString toUrl() const;
    // HOST:PORT, for messages.
    QString displayName() const;

    bool operator==(const BrokerAddress &) const = default;
};
