// What the service tells whoever runs it: one line on standard error per
// event, with its level. Under systemd the line starts with the journal's
// priority ("<4>warning: ...") and the journal adds the time; elsewhere it
// starts with the time in UTC ("2026-05-01T10:00:00.123Z warning: ...").
//
//   MonitorLog::write(LogLevel::Warning, QStringLiteral("broker lost: ..."));
#pragma once

#include <QString>

#include <functional>

enum class LogLevel { Error, Warning, Info };

class MonitorLog
{
public:
    using Sink = std::function<void(LogLevel, const QString &line)>;

    static void write(LogLevel level, const QString &message);
    // The line as written, without its end: text from outside (a topic, a
    // payload) can never begin a line of its own.
    static QString format(LogLevel level, const QString &message, bool forJournal);
    // Tests take the lines instead of standard error; an empty sink gives
    // them back to it.
    static void setSink(Sink sink);
};

inline void LogError(const QString &message) { MonitorLog::write(LogLevel::Error, message); }
inline void LogWarning(const QString &message) { MonitorLog::write(LogLevel::Warning, message); }
inline void LogInfo(const QString &message) { MonitorLog::write(LogLevel::Info, message); }
