// The chart's export without windows: the bitmap file, and the texts the
// chart's error text takes.
#pragma once

#include "chart_gcalc.h"

#include <QLatin1String>
#include <QString>

class QIODevice;

namespace ChartErrors {
inline constexpr QLatin1String kNoImage("The chart has no image");
inline constexpr QLatin1String kCanceledByUser("Canceled by user");

inline constexpr QLatin1String kCannotCreateFile("Cannot create file");
inline constexpr QLatin1String kCannotWriteToFile("Cannot write to file");
inline constexpr QLatin1String kCannotCloseFile("Cannot close file");

inline constexpr QLatin1String kCannotStartPrinting("Cannot start printing");
inline constexpr QLatin1String kPrintingFailed("Printing failed");
} // namespace ChartErrors

// Writes a bitmap file of the bitmap to the device: the file header, then
// the bitmap's block. False as soon as a write fails.
bool WriteBitmapFile(QIODevice &device, const DeviceIndependentBitmap &dib);

// Saves the image as a bitmap file at the path, through a QSaveFile: an
// older file of that name stays as it was unless the new one has been
// written whole. Returns the error text, empty when the file was saved.
QString SaveBitmapFile(const QImage &image, const QString &path);
