#pragma once

#include <QList>
#include <QString>

// Turns a port number n (COMn, 1..50) into the system port to open.
// In this order: a path given on the command line as --com n=PATH; else the
// gateway address kept for COMn (tcp://HOST:PORT, set in the port dialog);
// else, on Windows, COMn itself, and elsewhere the n-th port Qt reports, USB
// adapters first, each group ordered by system location, or /dev/ttyS{n-1}.
class SerialPortResolver
{
public:
    struct Entry
    {
        QString systemPath;   // what QSerialPort opens
        QString description;  // for the port list, may be empty
    };

    // COM1 to COM50: the port numbers there are.
    static constexpr int kPortCount = 50;

    enum Gateways { WithGateways, WithoutGateways };

    static Entry resolve(int portNumber);
    // COM1..COMcount at once, asking the system for its ports only once;
    // WithoutGateways shows what each would be without its gateway.
    static QList<Entry> resolveAll(int count, Gateways gateways = WithGateways);

    static void setOverride(int portNumber, const QString &path);
    static void clearOverrides();
    // Whether --com gave this port's path: it then wins over a gateway.
    static bool hasOverride(int portNumber);

    // The gateway kept for COMn; an empty path removes it.
    static void setGateway(int portNumber, const QString &path);
    static QString gateway(int portNumber);
    static void clearGateways();
    // Takes "--com n=PATH" pairs from a command line; returns false with
    // *error filled on a malformed one.
    static bool applyCommandLine(const QStringList &arguments, QString *error);
    // One --com value, "n=PATH", read without being applied.
    static bool parseCommandLineValue(const QString &value, int *portNumber, QString *path, QString *error);
};
