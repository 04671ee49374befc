#pragma once

#include "serial_backend.h"

#include <QPointer>
#include <QSerialPort>
#include <QTimer>

class QSocketNotifier;

// A real serial port, at the system path its port number resolved to.
class QSerialPortBackend : public SerialBackend
{
    Q_OBJECT
public:
    explicit QSerialPortBackend(QString systemPath, QObject *parent = nullptr);

    OpenFailure open(const LineSettings &settings, QString *error) override;
    void close() override;
    bool isOpen() const override;
    bool write(const QByteArray &bytes) override;
    QByteArray readAll() override;
    void discardOutput() override;
    void discardInput() override;
    void setRequestToSend(bool on) override;
    // Once a frame has begun to come in, the port stops watching the line
    // for as long as the bytes hinted at take at the line's rate, and then
    // takes whatever came meanwhile in one read.
    void expectBytes(int count) override;

    // The port watches the line for input: no hint holds it back. For tests.
    bool watchingInput() const;

private:
    void onError(QSerialPort::SerialPortError error);
    // The notifier QSerialPort reads the line on; null when it has none
    // that this Qt makes known (hints are then ignored).
    QSocketNotifier *readNotifier();
    void watchInput();

    QString m_path;
    QSerialPort m_port;
    // What a byte takes on the line, start and stop bits included, in
    // microseconds.
    qint64 m_byteMicros = 0;
    // The last read took bytes: a frame is coming in, and the time its rest
    // takes can be known.
    bool m_frameComing = false;
    QPointer<QSocketNotifier> m_readNotifier;
    QTimer m_resumeWatching;
    // Bytes the system held when the input was discarded: the first to be
    // read, and dropped then.
    qint64 m_skip = 0;
};
