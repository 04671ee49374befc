#pragma once

#include "fault_plan.h"
#include "sim_inverter.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The command line of qmv_sim, parsed.
struct SimOptions
{
    QString linkPath;
    QList<int> stations = {1};
    quint64 seed = 1;
    double daySpeed = 1;
    QDateTime start = QDateTime(QDate(2024, 6, 15), QTime(9, 0), Qt::UTC);
    GridMode grid = GridMode::Auto;
    QString logPath;
    QList<QPair<int, FaultPlan>> faults; // by station
    bool helpRequested = false;
    bool versionRequested = false;

    // arguments: as QCoreApplication::arguments(), program name first.
    // False with *error set when something is missing or malformed.
    static bool parse(const QStringList &arguments, SimOptions *out, QString *error);
    static QString helpText();
};
