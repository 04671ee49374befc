// Reads what the information dialog shows of a device (ratings, serial
// number, software and hardware versions) the way that dialog does: the
// identification with object 1 first, then the sixteen registers one a
// request, decoded by the dialog's own decoding. As a background client of
// the bus it only takes idle line time; one device at a time.
//
//   DeviceInformationReader reader(bus);
//   connect(&reader, &DeviceInformationReader::read, [](qint16 station, const DeviceInformation &info) { ... });
//   reader.request(1);
#pragma once

#include "bus_request.h"
#include "information_decoding.h"

#include <QObject>
#include <QString>

#include <array>
#include <deque>
#include <memory>

class BusClient;
class ModbusBus;

struct DeviceInformation
{
    ManufacturerInformation fields;
    // The vendor the identification names.
    QString manufacturer;
};

class DeviceInformationReader : public QObject
{
    Q_OBJECT
public:
    explicit DeviceInformationReader(std::shared_ptr<ModbusBus> bus, QObject *parent = nullptr);
    ~DeviceInformationReader() override;

    // Reads the station's information after those asked before; a station
    // already waiting is not asked twice.
    void request(qint16 station);
    // Forgets what is still to be read.
    void clear();
    bool busy() const;

signals:
    void read(qint16 station, const DeviceInformation &information);
    // The device did not answer one of the requests, answered with another
    // identity, or refused one.
    void failed(qint16 station);

private:
    void startNext();
    void askStep();
    void onCompletion(const BusRequest &asked, const BusResult &result);

    std::unique_ptr<BusClient> m_client;
    std::deque<qint16> m_waiting;
    qint16 m_station = 0;
    // -1: the identification; 0..15: the register of that position.
    int m_step = -1;
    std::array<qint16, InformationBlock::kRegisterCount> m_values{};
};
