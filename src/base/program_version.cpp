/*
 * Builds the version text from the QMV_VERSION macro, fixed at compile time.
 */
#include "program_version.h"

QString ProgramVersion()
{
    return QStringLiteral(QMV_VERSION);
}

QString VersionText(const QString &program)
{
    return program + QLatin1Char(' ') + ProgramVersion() + QLatin1Char('\n');
}
