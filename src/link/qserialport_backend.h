#pragma once

#include "serial_backend.h"

#include <QSerialPort>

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
    // Taken on Unix systems, whose terminals hold a read back from poll()
    // until VMIN bytes are in while VTIME is 0.
    void expectBytes(int count) override;

private:
    void onError(QSerialPort::SerialPortError error);
    // Sets the port's VMIN to what the hint and the bytes to skip ask for,
    // when that differs from what it is.
    void applyWakeThreshold();

    QString m_path;
    QSerialPort m_port;
    // VMIN as the port opened; -1 while hints are not taken.
    int m_openMinimum = -1;
    int m_appliedMinimum = -1;
    // Bytes still wanted before a wake-up is worth having.
    int m_expected = 1;
    // Bytes the system held when the input was discarded: the first to be
    // read, and dropped then.
    qint64 m_skip = 0;
};
