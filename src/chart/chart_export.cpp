#include "chart_export.h"

#include <QIODevice>
#include <QRegularExpression>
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

bool IsPlainIdentifier(const QString &name)
{
    // Anchored at both ends of the text: "$" alone would let a final line
    // break through.
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral(R"([\p{L}0-9_]+(?:\.[\p{L}0-9_]+)*)")));
    return plain.match(name).hasMatch();
}

QString TableStatement(const QString &labelColumn, const QString &valueColumn, const QString &table,
                       const QString &filter)
{
    return QStringLiteral("SELECT %1, %2 FROM %3 %4").arg(labelColumn, valueColumn, table, filter).trimmed();
}

QString ProcedureStatement(const QString &procedure, const QString &parameters)
{
    return QStringLiteral("{call %1 (%2)}").arg(procedure, parameters);
}
