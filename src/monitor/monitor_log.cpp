#include "monitor_log.h"

#include <QDateTime>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

MonitorLog::Sink &sink()
{
    static MonitorLog::Sink s;
    return s;
}

const char *levelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Error: return "error";
    case LogLevel::Warning: return "warning";
    case LogLevel::Info: return "info";
    }
    return "info";
}

// The journal's priorities: 3 error, 4 warning, 6 informational.
int journalPriority(LogLevel level)
{
    switch (level) {
    case LogLevel::Error: return 3;
    case LogLevel::Warning: return 4;
    case LogLevel::Info: return 6;
    }
    return 6;
}

// systemd says which stream goes to the journal as "DEVICE:INODE" in
// JOURNAL_STREAM; standard error may have been sent elsewhere since.
bool stderrIsJournal()
{
#ifdef Q_OS_UNIX
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    if (stream.isEmpty())
        return false;
    struct stat st{};
    if (fstat(fileno(stderr), &st) != 0)
        return false;
    return stream == QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
#else
    return false;
#endif
}

} // namespace

QString MonitorLog::format(LogLevel level, const QString &message, bool forJournal)
{
    QString text = message;
    // Control characters (a newline in a payload above all) would make
    // one event look like two.
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    const QString levelText = QString::fromLatin1(levelName(level));
    if (forJournal)
        return QStringLiteral("<%1>%2: %3").arg(journalPriority(level)).arg(levelText, text);
    const QString time = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
    return QStringLiteral("%1 %2: %3").arg(time, levelText, text);
}

void MonitorLog::write(LogLevel level, const QString &message)
{
    if (sink()) {
        sink()(level, format(level, message, false));
        return;
    }
    static const bool journal = stderrIsJournal();
    const QByteArray line = format(level, message, journal).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
}

void MonitorLog::setSink(Sink s)
{
    sink() = std::move(s);
}
