// What the service will do, worked out from its settings and the files of
// its working folder before anything is opened: the port and what it leads
// to, the devices of QMV_USE.INI (read, never written nor moved), the
// history settings, the broker. --check prints it; the service runs it.
#pragma once

#include "history_recorder.h"
#include "history_recording.h"
#include "monitor_settings.h"

#include <QList>
#include <QString>
#include <QStringList>

struct MonitorPlan
{
    QString folder;
    quint16 portNumber = 1;
    // What the port leads to, and why that port.
    QString portPath;
    QString portReason;
    QList<RecordedDevice> devices;
    HistoryOptions history;
    MonitorSettings settings;
    // Things worth a word that do not stop the service.
    QStringList notes;

    // The plan for the settings in the folder; *errors gets what stops the
    // service (an unreadable device list). Puts the gateways of
    // QMV_PORTS.INI and a port given as a path in use for the port
    // resolver, as the desktop program does at start-up.
    static MonitorPlan make(const MonitorSettings &settings, const QString &folder, QStringList *errors);

    QString historyPath() const;
    // What --check prints, one thing a line; the password only as "from
    // FILE".
    QString describe() const;
};
