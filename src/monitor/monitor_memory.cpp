/*
 * Keeps device ids and retained topics in memory and moves them to and from one JSON file. load()
 * replaces what is held, save() writes it out; the other methods touch only the memory, so a
 * change lasts beyond the run only after a save().
 */
#include "monitor_memory.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

MonitorMemory::MonitorMemory(QString path)
    : m_path(std::move(path))
{
}

void MonitorMemory::load()
{
    m_ids.clear();
    m_retained.clear();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Text that does not parse gives an empty object, so both loops below run over nothing.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    for (const QJsonValue &entry : root.value(QLatin1StringView("devices")).toArray()) {
        const QJsonObject device = entry.toObject();
        // A station that is missing or no number becomes -1, which the check below refuses.
        const int station = device.value(QLatin1StringView("station")).toInt(-1);
        const QString id = device.value(QLatin1StringView("id")).toString();
        if (station >= 0 && station <= 0xFFFF && !id.isEmpty())
            m_ids[{qint16(station), device.value(QLatin1StringView("name")).toString()}] = id;
    }
    for (const QJsonValue &topic : root.value(QLatin1StringView("retained")).toArray())
        if (!topic.toString().isEmpty())
            m_retained << topic.toString();
}

bool MonitorMemory::save(QString *error) const
{
    QJsonArray devices;
    for (const auto &[key, id] : m_ids)
        devices.append(QJsonObject{{QStringLiteral("station"), key.first}, {QStringLiteral("name"), key.second},
                                   {QStringLiteral("id"), id}});
    const QJsonObject root{{QStringLiteral("devices"), devices},
                           {QStringLiteral("retained"), QJsonArray::fromStringList(m_retained)}};
    QSaveFile file(m_path);
    // commit() is reached only after a successful write. Leaving before it makes QSaveFile drop
    // its temporary file, and the old one stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0 || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

QString MonitorMemory::idOf(qint16 station, const QString &name) const
{
    const auto found = m_ids.find({station, name});
    // An empty string means that no id is kept.
    return found == m_ids.end() ? QString() : found->second;
}

void MonitorMemory::rememberId(qint16 station, const QString &name, const QString &id)
{
    m_ids[{station, name}] = id;
}
