// One connection to an MQTT broker through libmosquitto, run by the Qt
// event loop: the library's socket is watched by socket notifiers and its
// keep-alive by a timer, so that publishing never needs a thread of its own
// and never waits on the network.
//
// Once started, the client keeps trying: an attempt that fails (no broker,
// refused login, TLS failure) and a connection lost later are tried again
// after ReconnectBackoff's wait, 1 s doubling to 60 s. Each failed attempt
// is told once, in plain words. Nothing is queued while there is no
// connection: whoever publishes republishes what matters on connected().
//
//   MqttClient client(options);
//   connect(&client, &MqttClient::connected, [&] { client.publish("qmv/x/state", json, true); });
//   client.start();
#pragma once

#include "broker_address.h"
#include "reconnect_backoff.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

struct mosquitto;
struct mosquitto_message;
class QSocketNotifier;

struct MqttConnectOptions
{
    BrokerAddress broker;
    QString clientId;
    // Empty for an anonymous connection.
    QString username;
    // Handed to the broker and nowhere else: never logged, never shown.
    QByteArray password;
    // The certificates a TLS broker is checked against; empty for the
    // system's own.
    QString caFile;
    // Published by the broker, retained, when the connection ends without
    // a goodbye (the program killed, the network gone).
    QString willTopic;
    QByteArray willPayload;
    int keepAliveSeconds = 30;
};

class MqttClient : public QObject
{
    Q_OBJECT
public:
    // An attempt without CONNACK by then is given up.
    static constexpr int kAttemptTimeoutMs = 10'000;

    explicit MqttClient(MqttConnectOptions options, QObject *parent = nullptr);
    ~MqttClient() override;
    MqttClient(const MqttClient &) = delete;
    MqttClient &operator=(const MqttClient &) = delete;

    const MqttConnectOptions &options() const { return m_options; }

    // Connects, and again after every failure or loss.
    void start();
    // Sends what is queued and a goodbye (so that the last will is not
    // published), waiting at most timeoutMs for the socket; then tries no
    // more.
    void stop(int timeoutMs = 500);
    bool isConnected() const { return m_state == State::Connected; }

    // false, and nothing sent, without a connection. QoS 1 for what must
    // arrive (discovery, availability), 0 for what the next interval
    // replaces.
    bool publish(const QString &topic, const QByteArray &payload, bool retain, int qos = 0);
    bool subscribe(const QString &pattern);

signals:
    void connected();
    // A connection that was made is gone; the next attempt follows in
    // retryInMs.
    void connectionLost(const QString &reason, int retryInMs);
    // An attempt failed before it was connected; the next follows in
    // retryInMs.
    void attemptFailed(const QString &reason, int retryInMs);
    void messageReceived(const QString &topic, const QByteArray &payload, bool retained);

private:
    enum class State { Idle, Resolving, Connecting, Connected, Stopping };

    void configure();
    void attempt();
    void connectTo(const QString &host);
    void watchSocket();
    void unwatchSocket();
    void onReadable();
    void onWritable();
    void onHousekeeping();
    // After a loop call: an error ends the connection, and the write
    // notifier follows what the library still has to send.
    void afterLoop(int rc);
    void fail(const QString &reason);
    QString describe(int rc) const;

    static void onConnect(mosquitto *, void *self, int rc);
    static void onMessage(mosquitto *, void *self, const mosquitto_message *message);
    static void onLog(mosquitto *, void *self, int level, const char *text);

    MqttConnectOptions m_options;
    mosquitto *m_mosquitto = nullptr;
    State m_state = State::Idle;
    ReconnectBackoff m_backoff;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    QTimer m_retry;
    QTimer m_housekeeping;
    QTimer m_attemptTimeout;
    int m_lookupId = -1;
    // What the broker said of the attempt running: a refused login.
    QString m_refusal;
    // The library's own last error of the attempt running ("certificate
    // verify failed"), for the one message of a TLS failure.
    QString m_libraryError;
};
