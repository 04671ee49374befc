/*
 * Formats one request as a single log line, leaving out register, count and object while they are
 * negative, and an empty value list.
 */
#include "request_record.h"

#include <QStringList>

QString RequestRecord::toLogLine() const
{
    // The fraction is padded to six digits: 12000345 gives 12.000345, where unpadded it would read
    // 12.345.
    QString line = QStringLiteral("%1.%2").arg(timeUs / 1'000'000).arg(timeUs % 1'000'000, 6, 10, QLatin1Char('0'));
    line += QStringLiteral(" station=%1 function=%2").arg(station).arg(function);
    if (registerNumber >= 0)
        line += QStringLiteral(" register=%1").arg(registerNumber);
    if (count >= 0)
        line += QStringLiteral(" count=%1").arg(count);
    if (objectId >= 0)
        line += QStringLiteral(" object=%1").arg(objectId);
    if (!values.isEmpty()) {
        QStringList texts;
        texts.reserve(values.size());
        for (quint16 v : values)
            texts.append(QString::number(v));
        line += QStringLiteral(" values=") + texts.join(QLatin1Char(','));
    }
    line += QStringLiteral(" answered=") + answered;
    return line;
}
