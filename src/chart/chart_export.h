// The chart's export and data loading without windows: the bitmap file, the
// rule for the names that go into a loading statement, the statements
// themselves, and the texts the chart's error text takes.
#pragma once

#include "chart_gcalc.h"

#include <QLatin1String>
#include <QString>

class QIODevice;

// The texts the operator may meet after saving or printing are marked for
// translation and shown translated; the error text itself stays English.
namespace ChartErrors {
inline constexpr QLatin1String kNoImage(QT_TRANSLATE_NOOP("ChartErrors", "The chart has no image"));
inline constexpr QLatin1String kCanceledByUser("Canceled by user");

inline constexpr QLatin1String kCannotCreateFile(QT_TRANSLATE_NOOP("ChartErrors", "Cannot create file"));
inline constexpr QLatin1String kCannotWriteToFile(QT_TRANSLATE_NOOP("ChartErrors", "Cannot write to file"));
inline constexpr QLatin1String kCannotCloseFile(QT_TRANSLATE_NOOP("ChartErrors", "Cannot close file"));

inline constexpr QLatin1String kCannotStartPrinting(QT_TRANSLATE_NOOP("ChartErrors", "Cannot start printing"));
inline constexpr QLatin1String kPrintingFailed(QT_TRANSLATE_NOOP("ChartErrors", "Printing failed"));

inline constexpr QLatin1String kTableNotIdentifier("The table name is not a plain identifier");
inline constexpr QLatin1String kLabelColumnNotIdentifier("The label column is not a plain identifier");
inline constexpr QLatin1String kValueColumnNotIdentifier("The value column is not a plain identifier");
inline constexpr QLatin1String kProcedureNotIdentifier("The procedure name is not a plain identifier");

// In the order the loading runs into them.
inline constexpr QLatin1String kAllocatingEnvironment("Error in Allocating Environment.");
inline constexpr QLatin1String kSettingOdbcVersion("Error in Setting ODBC Version.");
inline constexpr QLatin1String kAllocatingConnection("Error in Allocating Connection.");
inline constexpr QLatin1String kSettingLoginTimeout("Error in Setting Login Timeout.");
inline constexpr QLatin1String kConnecting("Error in SQLConnect");
inline constexpr QLatin1String kAllocatingStatement("Error in allocating statement");
inline constexpr QLatin1String kExecutingStatement("Error executing statement");
inline constexpr QLatin1String kBindingFirstColumn("Error in Binding first column");
inline constexpr QLatin1String kBindingSecondColumn("Error in Binding second column");
} // namespace ChartErrors

// Writes a bitmap file of the bitmap to the device: the file header, then
// the bitmap's block. False as soon as a write fails.
bool WriteBitmapFile(QIODevice &device, const DeviceIndependentBitmap &dib);

// Saves the image as a bitmap file at the path, through a QSaveFile: an
// older file of that name stays as it was unless the new one has been
// written whole. Returns the error text, empty when the file was saved.
QString SaveBitmapFile(const QImage &image, const QString &path);

// A name that may go into a statement as it stands: letters, digits and
// underscores, in one part or several joined by single dots
// ("readings", "site.readings"). Nothing that could quote, comment or end
// anything.
bool IsPlainIdentifier(const QString &name);

// "SELECT label, value FROM table filter", without blanks at either end.
QString TableStatement(const QString &labelColumn, const QString &valueColumn, const QString &table,
                       const QString &filter);
// "{call procedure (parameters)}".
QString ProcedureStatement(const QString &procedure, const QString &parameters);
