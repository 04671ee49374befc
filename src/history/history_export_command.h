// The history export from the command line, without a window:
//
//   qmv_user --export-history FILE --device NAME --from YYYY-MM-DD --to YYYY-MM-DD [--daily]
//
// main() hands these arguments over before any window exists; the store
// read is the one in the working folder.
#pragma once

#include <QString>
#include <QStringList>
#include <QTimeZone>

class QTextStream;

// Runs the export; messages go to err. 0 when the file is written, 1 when
// the export failed, 2 when the arguments are wrong.
int RunHistoryExportCommand(const QStringList &arguments, const QString &storePath, QTextStream &err,
                            const QTimeZone &zone = QTimeZone::systemTimeZone());
