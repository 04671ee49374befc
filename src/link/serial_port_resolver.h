#pragma once

#include <QList>
#include <QString>

// Turns a port number n (COMn, 1..50) into the system port to open.
// On Windows that is COMn itself. Elsewhere, in this order: a path given on
// the command line as --com n=PATH; else the n-th port Qt reports, USB
// adapters first, each group ordered by system location; else /dev/ttyS{n-1}.
class SerialPortResolver
{
public:
    struct Entry
    {
        QString systemPath;   // what QSerialPort opens
        QString description;  // for the port list, may be empty
    };

    static Entry resolve(int portNumber);
    // COM1..COMcount at once, asking the system for its ports only once.
    static QList<Entry> resolveAll(int count);

    static void setOverride(int portNumber, const QString &path);
    static void clearOverrides();
    // Takes "--com n=PATH" pairs from a command line; returns false with
    // *error filled on a malformed one.
    static bool applyCommandLine(const QStringList &arguments, QString *error);
};
