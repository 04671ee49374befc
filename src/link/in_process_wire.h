#pragma once

#include "serial_backend.h"

#include <QPointer>

class InProcessWireBackend;

// A serial line inside the process, for tests: the program's CMSComm sits at
// one end, the test plays the device at the other. Bytes the program sends
// come out of hostSent(); bytes given to deliverToHost() arrive at the
// program as if received from the line, at once.
//
// install() makes port number n lead to this wire for every CMSComm opened
// afterwards; other port numbers keep their real ports.
class InProcessWire : public QObject
{
    Q_OBJECT
public:
    explicit InProcessWire(QObject *parent = nullptr);
    ~InProcessWire() override;

    void install(quint16 portNumber);
    static void uninstallAll();

    // The device's side.
    void deliverToHost(const QByteArray &bytes);
    // Every byte the program has sent so far, since the last clearSent().
    QByteArray sent() const { return m_sent; }
    void clearSent() { m_sent.clear(); }

    // Another process holds the port: opening fails.
    void setBusy(bool busy) { m_busy = busy; }
    // The port is there, but the user may not open it.
    void setPermissionDenied(bool denied) { m_permissionDenied = denied; }
    // The adapter is pulled out: an open line fails at once.
    void unplug();

    bool hostIsOpen() const;
    bool hostRequestToSend() const { return m_requestToSend; }
    int openCount() const { return m_openCount; }
    LineSettings hostSettings() const { return m_settings; }

signals:
    void hostSent(const QByteArray &bytes);

private:
    friend class InProcessWireBackend;
    QPointer<InProcessWireBackend> m_host;
    QByteArray m_sent;
    LineSettings m_settings;
    bool m_busy = false;
    bool m_permissionDenied = false;
    bool m_requestToSend = false;
    int m_openCount = 0;
};

class InProcessWireBackend : public SerialBackend
{
    Q_OBJECT
public:
    explicit InProcessWireBackend(InProcessWire *wire);
    ~InProcessWireBackend() override;

    OpenFailure open(const LineSettings &settings, QString *error) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    bool write(const QByteArray &bytes) override;
    QByteArray readAll() override;
    void discardOutput() override {}
    void setRequestToSend(bool on) override;

private:
    friend class InProcessWire;
    void receive(const QByteArray &bytes);
    void fail();

    QPointer<InProcessWire> m_wire;
    QByteArray m_received;
    bool m_open = false;
};
