/*
 * Drives libmosquitto without blocking from Qt's event loop, as a small state machine. attempt()
 * resets the library, resolves the host if needed and goes on to connectTo(); from then on the
 * socket notifiers and the housekeeping timer call the library, and each result passes through
 * afterLoop(). Errors end in fail(), which returns to Idle and schedules the next attempt. The
 * library's callbacks run inside those calls, so they only record state and defer signals to the
 * event loop.
 */
#include "mqtt_client.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>

#include <mosquitto.h>

#include <cerrno>
#include <cstring>

namespace {

// The library's global state (its TLS setup among it), made once for the
// process and released at its end.
class MosquittoLibrary
{
public:
    MosquittoLibrary() { mosquitto_lib_init(); }
    ~MosquittoLibrary() { mosquitto_lib_cleanup(); }

    // Built on the first call, which the client makes before it creates its library handle.
    static void ensure() { static MosquittoLibrary library; }
};

// The broker's answer to a login it turned down, in plain words (MQTT
// 3.1.1 CONNACK codes).
QString refusal(int code, const MqttConnectOptions &options)
{
    const QString who = options.username.isEmpty() ? QStringLiteral("without a user name")
                                                    : QStringLiteral("as user \"%1\"").arg(options.username);
    switch (code) {
    case 2:
        return QStringLiteral("the broker refused the client id \"%1\"").arg(options.clientId);
    case 4:
        return QStringLiteral("the broker refused the login %1: wrong user name or password").arg(who);
    case 5:
        return QStringLiteral("the broker refused the login %1: not authorised (a wrong user name or password, or a "
                              "user it does not let in)").arg(who);
    default:
        return QStringLiteral("the broker refused the connection: %1")
            .arg(QString::fromUtf8(mosquitto_connack_string(code)));
    }
}

} // namespace

MqttClient::MqttClient(MqttConnectOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    MosquittoLibrary::ensure();
    // The true asks for a clean session; this is what the static callbacks get back as self.
    m_mosquitto = mosquitto_new(m_options.clientId.toUtf8().constData(), true, this);
    configure();

    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &MqttClient::attempt);
    m_attemptTimeout.setSingleShot(true);
    connect(&m_attemptTimeout, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("the broker at %1 did not answer within %2 s")
                 .arg(m_options.broker.displayName())
                 .arg(kAttemptTimeoutMs / 1000));
    });
    // Keep-alive pings and the check that the broker still answers them.
    m_housekeeping.setInterval(1000);
    connect(&m_housekeeping, &QTimer::timeout, this, &MqttClient::onHousekeeping);
}

// Runs in the constructor and again in each attempt, because mosquitto_reinitialise() discards
// callbacks, login, will and TLS settings. All of it has to be in place before connecting: login
// and will travel in the CONNECT packet.
void MqttClient::configure()
{
    mosquitto_int_option(m_mosquitto, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(m_mosquitto, &MqttClient::onConnect);
    mosquitto_message_callback_set(m_mosquitto, &MqttClient::onMessage);
    mosquitto_log_callback_set(m_mosquitto, &MqttClient::onLog);
    // A null password is passed on as no password at all, which differs from an empty one.
    if (!m_options.username.isEmpty())
        mosquitto_username_pw_set(m_mosquitto, m_options.username.toUtf8().constData(),
                                  m_options.password.isNull() ? nullptr : m_options.password.constData());
    // Sent with QoS 1 and retained, so those who subscribe after the loss see it too.
    if (!m_options.willTopic.isEmpty())
        mosquitto_will_set(m_mosquitto, m_options.willTopic.toUtf8().constData(), int(m_options.willPayload.size()),
                           m_options.willPayload.constData(), 1, true);
    if (m_options.broker.tls) {
        if (m_options.caFile.isEmpty())
            mosquitto_int_option(m_mosquitto, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        else
            mosquitto_tls_set(m_mosquitto, m_options.caFile.toLocal8Bit().constData(), nullptr, nullptr, nullptr,
                              nullptr);
    }
}

MqttClient::~MqttClient()
{
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    // The notifiers go first, since destroying the handle closes the socket they watch.
    unwatchSocket();
    mosquitto_destroy(m_mosquitto);
}

void MqttClient::start()
{
    // Does nothing while an attempt runs, a connection stands or a retry is waiting, so calling it
    // twice does not start two attempts.
    if (m_state == State::Idle && !m_retry.isActive())
        attempt();
}

void MqttClient::attempt()
{
    m_refusal.clear();
    m_libraryError.clear();
    // Every attempt from a fresh start: the library keeps state of a failed
    // one (a TLS context made for the system's certificates refuses the
    // next connection).
    unwatchSocket();
    // Closes a socket left from the last connection, so the notifiers had to be gone by now. It
    // also wipes the options, hence configure() right after.
    mosquitto_reinitialise(m_mosquitto, m_options.clientId.toUtf8().constData(), true, this);
    configure();
    const QString &host = m_options.broker.host;
    // A literal address needs no lookup and goes straight to connecting.
    if (!QHostAddress(host).isNull()) {
        connectTo(host);
        return;
    }
    // The library looks names up while the caller waits: the name is looked
    // up here first, on Qt's own thread, so that a missing DNS server never
    // holds the event loop (and with it the polling of the devices).
    m_state = State::Resolving;
    m_lookupId = QHostInfo::lookupHost(host, this, [this](const QHostInfo &info) {
        m_lookupId = -1;
        if (m_state != State::Resolving)
            return;
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            fail(QStringLiteral("the broker's host %1 is not found: %2").arg(m_options.broker.host, info.errorString()));
            return;
        }
        // A TLS broker's certificate is checked against the name.
        connectTo(m_options.broker.tls ? m_options.broker.host : info.addresses().constFirst().toString());
    });
}

void MqttClient::connectTo(const QString &host)
{
    // Set before the library is called, because onLog() keeps an error text only while Connecting.
    m_state = State::Connecting;
    // describe() reads errno for MOSQ_ERR_ERRNO; a value left by an earlier call would give a
    // false reason. The loop calls below clear it likewise.
    errno = 0;
    const int rc = mosquitto_connect_async(m_mosquitto, host.toUtf8().constData(), m_options.broker.port,
                                           m_options.keepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        fail(describe(rc));
        return;
    }
    watchSocket();
    m_attemptTimeout.start(kAttemptTimeoutMs);
    m_housekeeping.start();
    // No loop call has been made yet: this sets the write notifier to what the library wants to
    // send, and fails the attempt if there is no socket.
    afterLoop(MOSQ_ERR_SUCCESS);
}

void MqttClient::watchSocket()
{
    unwatchSocket();
    const int socket = mosquitto_socket(m_mosquitto);
    if (socket < 0)
        return;
    m_readNotifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &MqttClient::onReadable);
    // A socket is writable nearly all the time, so this notifier would fire without pause if left
    // on; afterLoop() enables it only while the library has bytes waiting.
    m_writeNotifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &MqttClient::onWritable);
}

void MqttClient::unwatchSocket()
{
    m_readNotifier.reset();
    m_writeNotifier.reset();
}

void MqttClient::onReadable()
{
    errno = 0;
    afterLoop(mosquitto_loop_read(m_mosquitto, 1));
}

void MqttClient::onWritable()
{
    errno = 0;
    afterLoop(mosquitto_loop_write(m_mosquitto, 1));
}

void MqttClient::onHousekeeping()
{
    errno = 0;
    afterLoop(mosquitto_loop_misc(m_mosquitto));
}

// The one place where library results turn into failures. Once fail() has set Idle, or stop() has
// set Stopping, later results are ignored, so one loss is not told twice.
void MqttClient::afterLoop(int rc)
{
    if (m_state != State::Connecting && m_state != State::Connected)
        return;
    if (rc != MOSQ_ERR_SUCCESS) {
        // The broker's refusal goes before the library's code, which would only tell of a failed
        // connection. For code 5, onConnect() stores the text, the loop call returns, and the text
        // is used here.
        fail(m_refusal.isEmpty() ? describe(rc) : m_refusal);
        return;
    }
    // The library may have closed its socket although the call itself reported success.
    if (mosquitto_socket(m_mosquitto) < 0) {
        fail(m_refusal.isEmpty() ? describe(MOSQ_ERR_CONN_LOST) : m_refusal);
        return;
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(mosquitto_want_write(m_mosquitto));
}

void MqttClient::fail(const QString &reason)
{
    // Read before the state is overwritten, as it decides which of the two signals is sent.
    const bool wasConnected = m_state == State::Connected;
    unwatchSocket();
    m_attemptTimeout.stop();
    m_housekeeping.stop();
    m_state = State::Idle;
    const int delay = m_backoff.nextDelayMs();
    // Started before the signal goes out, so a listener that calls stop() cancels this retry as
    // well.
    m_retry.start(delay);
    if (wasConnected)
        emit connectionLost(reason, delay);
    else
        emit attemptFailed(reason, delay);
}

// Blocks the caller for about timeoutMs at most, and only if there was a connection. No signal is
// sent. The client ends in Idle with no retry waiting, so start() can be called again.
void MqttClient::stop(int timeoutMs)
{
    m_retry.stop();
    m_attemptTimeout.stop();
    m_housekeeping.stop();
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    const bool wasConnected = m_state == State::Connected;
    // Keeps callbacks that run during the loop below from changing the state or passing on
    // messages.
    m_state = State::Stopping;
    unwatchSocket();
    if (wasConnected && mosquitto_disconnect(m_mosquitto) == MOSQ_ERR_SUCCESS) {
        // What was published last (offline, say) and the goodbye behind
        // it leave in order; the library closes the socket once the
        // goodbye is out.
        QElapsedTimer waited;
        waited.start();
        while (mosquitto_socket(m_mosquitto) >= 0 && waited.elapsed() < timeoutMs) {
            const int left = int(timeoutMs - waited.elapsed());
            // Waits in slices of 1 to 50 ms: with 20 ms left it waits 20, with 300 left it waits
            // 50. The lower bound matters if time runs out after the check above, as a negative
            // wait means the library's default of one second.
            if (mosquitto_loop(m_mosquitto, std::max(1, std::min(left, 50)), 1) != MOSQ_ERR_SUCCESS)
                break;
        }
    }
    m_state = State::Idle;
}

// True means the library took the message, not that the broker has confirmed it. A broken
// connection found here goes through fail(), so connectionLost may be emitted before this returns.
bool MqttClient::publish(const QString &topic, const QByteArray &payload, bool retain, int qos)
{
    if (m_state != State::Connected)
        return false;
    const int rc = mosquitto_publish(m_mosquitto, nullptr, topic.toUtf8().constData(), int(payload.size()),
                                     payload.constData(), qos, retain);
    // Only these two codes end the connection. Others, such as an invalid topic, concern this
    // message alone: the caller gets false and the connection stays. Passing success on also
    // switches the write notifier on for bytes not yet sent.
    afterLoop(rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_ERRNO ? rc : MOSQ_ERR_SUCCESS);
    return rc == MOSQ_ERR_SUCCESS;
}

bool MqttClient::subscribe(const QString &pattern)
{
    if (m_state != State::Connected)
        return false;
    // The 1 is the highest QoS at which the broker may deliver matching messages.
    const int rc = mosquitto_subscribe(m_mosquitto, nullptr, pattern.toUtf8().constData(), 1);
    afterLoop(rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_ERRNO ? rc : MOSQ_ERR_SUCCESS);
    return rc == MOSQ_ERR_SUCCESS;
}

// Must be called before anything else can change errno, which the first case reads.
QString MqttClient::describe(int rc) const
{
    switch (rc) {
    case MOSQ_ERR_ERRNO:
        if (errno != 0)
            return QStringLiteral("the broker at %1 cannot be reached: %2")
                .arg(m_options.broker.displayName(), QString::fromLocal8Bit(std::strerror(errno)));
        return QStringLiteral("the connection to the broker at %1 failed").arg(m_options.broker.displayName());
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_NO_CONN:
        return QStringLiteral("the broker at %1 closed the connection").arg(m_options.broker.displayName());
    case MOSQ_ERR_KEEPALIVE:
        return QStringLiteral("the broker at %1 stopped answering").arg(m_options.broker.displayName());
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE:
        return QStringLiteral("TLS with the broker at %1 failed%2 (is ca_file the broker's authority, and the host "
                              "the name in its certificate?)")
            .arg(m_options.broker.displayName(),
                 m_libraryError.isEmpty() ? QString() : QStringLiteral(": ") + m_libraryError);
    case MOSQ_ERR_EAI:
    case MOSQ_ERR_LOOKUP:
        return QStringLiteral("the broker's host %1 is not found").arg(m_options.broker.host);
    default:
        return QStringLiteral("the connection to the broker at %1 failed: %2")
            .arg(m_options.broker.displayName(), QString::fromUtf8(mosquitto_strerror(rc)));
    }
}

// Called by the library when the CONNACK arrives. A refusal is only stored: fail() waits until the
// library's call has returned to afterLoop().
void MqttClient::onConnect(mosquitto *, void *self, int rc)
{
    auto *client = static_cast<MqttClient *>(self);
    if (client->m_state != State::Connecting)
        return;
    if (rc != 0) {
        client->m_refusal = refusal(rc, client->m_options);
        return;
    }
    client->m_state = State::Connected;
    client->m_attemptTimeout.stop();
    // Reset only after an accepted login, so a broker that can be reached but refuses it still
    // gets growing waits.
    client->m_backoff.reset();
    // Told once the library's call has returned: a listener may publish
    // at once.
    QMetaObject::invokeMethod(client, [client] {
        // The connection may be gone again by the time the queued call runs.
        if (client->isConnected())
            emit client->connected();
    }, Qt::QueuedConnection);
}

// Topic and payload are copied, because the library frees the message when this callback returns
// while the signal is sent later. Queued calls keep their order, so messages are told as they
// came.
void MqttClient::onMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    auto *client = static_cast<MqttClient *>(self);
    if (client->m_state != State::Connected)
        return;
    const QString topic = QString::fromUtf8(message->topic);
    const QByteArray payload(static_cast<const char *>(message->payload), message->payloadlen);
    const bool retained = message->retain;
    QMetaObject::invokeMethod(client, [client, topic, payload, retained] {
        emit client->messageReceived(topic, payload, retained);
    }, Qt::QueuedConnection);
}

void MqttClient::onLog(mosquitto *, void *self, int level, const char *text)
{
    // The library tells why TLS failed only here ("certificate verify
    // failed"): kept for the attempt's one message.
    auto *client = static_cast<MqttClient *>(self);
    // The first error of an attempt is kept and later ones are ignored; attempt() clears it for
    // the next.
    if ((level & MOSQ_LOG_ERR) && client->m_libraryError.isEmpty() && client->m_state == State::Connecting)
        client->m_libraryError = QString::fromUtf8(text);
}
