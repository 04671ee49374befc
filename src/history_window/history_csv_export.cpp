/*
 * Builds one CSV file out of several devices' files. Each device with rows in the range is written
 * to a temporary folder, read back and appended in memory, and the joined bytes are saved at the
 * end. Any failure on the way returns before the target file is opened.
 */
#include "history_csv_export.h"

#include "local_day.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

// Starts from a fresh result, so rows and names gathered before the failure are not passed on.
HistoryCsvExportResult failed(const QString &error)
{
    HistoryCsvExportResult result;
    result.error = error;
    return result;
}

// The file's bytes after its header line.
QByteArray withoutHeader(const QByteArray &csv)
{
    // Cuts after the first line end: "a,b\r\n1,2\r\n" leaves "1,2\r\n". Without a line end there
    // are no data rows to keep.
    const qsizetype end = csv.indexOf("\r\n");
    return end < 0 ? QByteArray() : csv.mid(end + 2);
}

} // namespace

HistoryCsvExportResult ExportHistoryCsv(const HistoryReader &reader, const HistoryCsvExport &request)
{
    if (!reader.isOpen())
        return failed(reader.errorString());
    if (request.devices.isEmpty())
        return failed(QCoreApplication::translate("HistoryWindow", "no device is checked"));
    const UtcSpan span = LocalDaysSpan(request.first, request.last, request.zone);
    if (span.isEmpty())
        return failed(QCoreApplication::translate("HistoryWindow", "the range holds no day"));

    // Each device's file from the library's writer, one after the other
    // in a folder of their own; then one file of them all.
    QTemporaryDir parts;
    if (!parts.isValid())
        return failed(QCoreApplication::translate("HistoryWindow", "no folder for the export's parts: %1").arg(parts.errorString()));
    HistoryCsvExportResult result;
    QByteArray joined;
    for (const HistoryDevice &device : request.devices) {
        if (reader.rowCount(device.id, span.fromMs, span.toMs) == 0) {
            result.withoutSamples << device.name;
            continue;
        }
        HistoryCsvRequest part;
        // Named by id rather than by device name, so two devices sharing a name do not overwrite
        // each other's part.
        part.filePath = parts.filePath(QStringLiteral("%1.csv").arg(device.id));
        part.deviceId = device.id;
        part.first = request.first;
        part.last = request.last;
        part.zone = request.zone;
        part.daily = request.daily;
        const HistoryCsvResult written = WriteHistoryCsv(reader, part);
        if (!written.ok)
            return failed(written.error);
        QFile file(part.filePath);
        if (!file.open(QIODevice::ReadOnly))
            return failed(QCoreApplication::translate("HistoryWindow", "the export's part %1 cannot be read: %2").arg(part.filePath, file.errorString()));
        const QByteArray csv = file.readAll();
        // The test is on what was joined so far, not on the device's place in the list: if the
        // first device was skipped for having no rows, the second one still brings the header.
        joined += joined.isEmpty() ? csv : withoutHeader(csv);
        result.rows += written.rows;
        result.written << device.name;
    }
    if (result.written.isEmpty()) {
        return failed(QCoreApplication::translate("HistoryWindow", "the history holds no samples of %1 from %2 to %3")
                          .arg(result.withoutSamples.join(QStringLiteral(", ")), request.first.toString(Qt::ISODate),
                               request.last.toString(Qt::ISODate)));
    }

    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed or short
    // write leaves a file already at that path as it was.
    QSaveFile file(request.filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(joined) != joined.size() || !file.commit())
        return failed(QCoreApplication::translate("HistoryWindow", "%1 cannot be written: %2").arg(request.filePath, file.errorString()));
    result.ok = true;
    return result;
}
