#include "chart_export.h"

#include <QIODevice>
#include <QSaveFile>

bool WriteBitmapFile(QIODevice &device, const DeviceIndependentBitmap &dib)
{
    const QByteArray header = CChartGCalc::BitmapFileHeader(dib);
    return device.write(header) == header.size() && device.write(dib.block) == dib.block.size();
}

QString SaveBitmapFile(const QImage &image, const QString &path)
{
    const std::optional<DeviceIndependentBitmap> dib =
        CChartGCalc::BitmapToDib(image, DeviceIndependentBitmap::kUncompressed);
    if (!dib)
        return ChartErrors::kNoImage;

    // Unbuffered, so that a write the disk refuses fails where it is made.
    // A buffered file would meet the failure only in commit(), which in Qt
    // 6.4 notes it and goes on to put the cut-short file in the older one's
    // place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return ChartErrors::kCannotCreateFile;
    if (!WriteBitmapFile(file, *dib)) {
        file.cancelWriting();
        return ChartErrors::kCannotWriteToFile;
    }
    // The older file is replaced only here, once everything is on the disk.
    if (!file.commit())
        return ChartErrors::kCannotCloseFile;
    return {};
}
