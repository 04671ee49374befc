#pragma once

#include "serial_backend.h"

#include <QSerialPort>

// A real serial port, found through SerialPortResolver.
class QSerialPortBackend : public SerialBackend
{
    Q_OBJECT
public:
    explicit QSerialPortBackend(quint16 portNumber, QObject *parent = nullptr);

    OpenFailure open(const LineSettings &settings, QString *error) override;
    void close() override;
    bool isOpen() const override;
    bool write(const QByteArray &bytes) override;
    QByteArray readAll() override;
    void discardOutput() override;
    void setRequestToSend(bool on) override;

private:
    void onError(QSerialPort::SerialPortError error);

    quint16 m_portNumber;
    QSerialPort m_port;
};
