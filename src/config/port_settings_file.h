#pragma once

#include <QMap>
#include <QString>

// What the program remembers about ports that QMV_USE.INI, whose byte format
// stays as it is, has no room for: the RS485 gateway address kept for a COM
// number, and the stable name of the USB adapter last chosen, so that it is
// found again under another kernel name.
struct PortSettings
{
    QMap<int, QString> gateways;  // port number n (COMn) → tcp://HOST:PORT
    QString chosenStableName;     // /dev/serial/by-id/… of the chosen port; empty when it has none

    bool operator==(const PortSettings &) const = default;
};

// QMV_PORTS.INI beside QMV_USE.INI, a plain INI file:
//
//   [Gateways]
//   COM1=tcp://192.168.1.50:8899
//   [ChosenPort]
//   StableName=/dev/serial/by-id/usb-…-if00-port0
//
// A missing or unreadable file reads as no settings, and an entry that is no
// gateway address or no COM number from 1 to 50 is left out: nothing in it
// can stop the program from starting. Saving replaces the file only when the
// new one is complete.
class PortSettingsFile
{
public:
    explicit PortSettingsFile(const QString &path);
    // The file in the folder of the configuration file at configPath.
    static QString pathBeside(const QString &configPath);

    QString path() const { return m_path; }
    PortSettings load() const;
    // false when the file could not be written.
    bool save(const PortSettings &settings) const;

    // The language chosen for the windows, as written ("en", "zh_CN"; the
    // caller judges it); empty when none was chosen or the file cannot be
    // read. Kept as [Display] Language, which saving the ports leaves alone,
    // as saving the language leaves the ports.
    QString language() const;
    bool saveLanguage(const QString &code) const;

private:
    QString m_path;
};
