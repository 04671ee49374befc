#pragma once

#include <QString>

#include <optional>

// Where an RS485 gateway listens: a "transparent" serial server that passes
// RTU frames unchanged over one TCP connection. A port path of the form
// tcp://HOST:PORT names one; HOST is a name, an IPv4 address or an IPv6
// address in brackets.
struct GatewayAddress
{
    QString host;
    quint16 port = 0;

    static constexpr const char *kScheme = "tcp://";

    // The address a port path names, or nothing when it names no gateway
    // (a serial device path) or is malformed.
    static std::optional<GatewayAddress> parse(const QString &path);
    // Whether the path is meant for a gateway, well-formed or not.
    static bool isGatewayPath(const QString &path);
    // tcp://HOST:PORT, as parse() reads it back.
    QString toPath() const;
    // HOST:PORT, for messages.
    QString displayName() const;
};
