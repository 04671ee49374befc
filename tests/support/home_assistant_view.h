#pragma once

// What a Home Assistant-style subscriber makes of the retained discovery
// messages and the state they point at: each entity's value, read through
// its value template as Home Assistant would for the templates the service
// writes ("{{ value_json.a.b }}", "{{ 'ON' if value_json.flags.x else 'OFF' }}").

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QRegularExpression>
#include <QString>

// The value at the path the template reads; undefined when the path leads
// nowhere in the state.
inline QJsonValue TemplateValue(const QString &valueTemplate, const QJsonObject &state)
{
    static const QRegularExpression path(QStringLiteral("value_json\\.([a-z0-9_.]+)"));
    const QRegularExpressionMatch m = path.match(valueTemplate);
    if (!m.hasMatch())
        return QJsonValue(QJsonValue::Undefined);
    QJsonValue at = state;
    for (const QString &level : m.captured(1).split(QLatin1Char('.'))) {
        if (!at.isObject() || !at.toObject().contains(level))
            return QJsonValue(QJsonValue::Undefined);
        at = at.toObject().value(level);
    }
    return at;
}

struct HomeAssistantEntity
{
    QString topic;       // its discovery topic
    QJsonObject config;
    QJsonValue value;    // undefined while its state topic has nothing it can read
};

// Every entity of the retained messages (topic → payload), by unique id,
// with the value its state topic's retained state gives it.
inline QMap<QString, HomeAssistantEntity> HomeAssistantEntities(const QMap<QString, QByteArray> &retained,
                                                                 const QString &discoveryPrefix = QStringLiteral("homeassistant"))
{
    QMap<QString, HomeAssistantEntity> entities;
    for (auto it = retained.cbegin(); it != retained.cend(); ++it) {
        if (!it.key().startsWith(discoveryPrefix + QLatin1Char('/')) || !it.key().endsWith(QLatin1String("/config")))
            continue;
        HomeAssistantEntity entity;
        entity.topic = it.key();
        entity.config = QJsonDocument::fromJson(it.value()).object();
        const QString stateTopic = entity.config.value(QLatin1String("state_topic")).toString();
        const QJsonObject state = QJsonDocument::fromJson(retained.value(stateTopic)).object();
        entity.value = TemplateValue(entity.config.value(QLatin1String("value_template")).toString(), state);
        entities.insert(entity.config.value(QLatin1String("unique_id")).toString(), entity);
    }
    return entities;
}
