#pragma once

// One line of the simulator's request log (sim/README.md), read back.

#include <QList>
#include <QString>
#include <QStringList>

// One line of the simulator's request log.
struct SimRequest
{
    qint64 timeUs = 0; // monotonic clock, when the request was complete
    int station = -1;
    int function = -1;
    int start = -1;    // first register
    int count = -1;
    QList<int> values; // returned by a read, sent by a write
    QString answered;  // yes, exception:N, no:silent, ...

    bool answeredRead() const { return function == 3 && answered == QLatin1String("yes"); }
    // A read of one of the main window's three live blocks (100..105,
    // 106..111, 0..9).
    bool liveBlockRead() const
    {
        return function == 3 && ((count == 6 && (start == 100 || start == 106)) || (start == 0 && count == 10));
    }

    static SimRequest parse(const QString &line)
    {
        SimRequest r;
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.isEmpty())
            return r;
        const QStringList seconds = fields.first().split(QLatin1Char('.'));
        r.timeUs = seconds.first().toLongLong() * 1'000'000 + seconds.value(1).leftJustified(6, '0').toLongLong();
        for (const QString &field : fields.mid(1)) {
            const qsizetype eq = field.indexOf(QLatin1Char('='));
            const QString key = field.left(eq);
            const QString value = field.mid(eq + 1);
            if (key == QLatin1String("station"))
                r.station = value.toInt();
            else if (key == QLatin1String("function"))
                r.function = value.toInt();
            else if (key == QLatin1String("register"))
                r.start = value.toInt();
            else if (key == QLatin1String("count"))
                r.count = value.toInt();
            else if (key == QLatin1String("answered"))
                r.answered = value;
            else if (key == QLatin1String("values"))
                for (const QString &v : value.split(QLatin1Char(',')))
                    r.values << v.toInt();
        }
        return r;
    }
};
