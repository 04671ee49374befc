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
    void setRequestToSend(bool on) override;

private:
    void onError(QSerialPort::SerialPortError error);

    QString m_path;
    QSerialPort m_port;
};
