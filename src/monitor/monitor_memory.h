// What the service keeps between runs in QMV_MONITOR_STATE.json beside its
// settings: the id each device of the list got from its serial number, so
// that a device silent at the next start is published under the same id;
// and the retained topics it published, so that what a device taken off the
// list (or an entity no longer offered) left on the broker is removed. A
// missing or unreadable file is an empty memory.
#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <utility>

inline constexpr char kMonitorMemoryFileName[] = "QMV_MONITOR_STATE.json";

class MonitorMemory
{
public:
    explicit MonitorMemory(QString path);

    QString path() const { return m_path; }
    void load();
    // Replaces the file only once the new one is whole; false with *error
    // when it could not be written.
    bool save(QString *error) const;

    // The serial id kept for the device at that station with that name.
    QString idOf(qint16 station, const QString &name) const;
    void rememberId(qint16 station, const QString &name, const QString &id);

    QStringList retainedTopics() const { return m_retained; }
    void setRetainedTopics(QStringList topics) { m_retained = std::move(topics); }

private:
    QString m_path;
    std::map<std::pair<qint16, QString>, QString> m_ids;
    QStringList m_retained;
};
