/*
 * Works through a queue of stations with one request on the bus at a time. request() fills
 * m_waiting, startNext() moves the front station to m_station, and askStep() and onCompletion()
 * then alternate until the last register is in or a step fails. Either end emits its signal and
 * starts the next station; m_station at 0 means idle.
 */
#include "device_information_reader.h"

#include "bus_client.h"
#include "device_identity.h"

#include <algorithm>

DeviceInformationReader::DeviceInformationReader(std::shared_ptr<ModbusBus> bus, QObject *parent)
    : QObject(parent)
    , m_client(std::make_unique<BusClient>(std::move(bus), BusPriority::Background))
{
    m_client->setCompletion([this](const BusRequest &asked, const BusResult &result) { onCompletion(asked, result); });
}

DeviceInformationReader::~DeviceInformationReader()
{
    m_client->withdraw();
}

void DeviceInformationReader::request(qint16 station)
{
    if ((m_station == station && busy()) || std::find(m_waiting.begin(), m_waiting.end(), station) != m_waiting.end())
        return;
    m_waiting.push_back(station);
    if (!busy())
        startNext();
}

void DeviceInformationReader::clear()
{
    m_waiting.clear();
    m_client->withdraw();
    m_station = 0;
}

bool DeviceInformationReader::busy() const
{
    return m_station != 0;
}

void DeviceInformationReader::startNext()
{
    m_station = 0;
    if (m_waiting.empty())
        return;
    m_station = m_waiting.front();
    m_waiting.pop_front();
    m_step = -1;
    askStep();
}

void DeviceInformationReader::askStep()
{
    const BusRequest request = m_step < 0
        ? BusRequest::identify(m_station, InformationBlock::kIdentityObjectId)
        : BusRequest::read(m_station, InformationRegisters()[std::size_t(m_step)], 1);
    m_client->ask(request);
}

void DeviceInformationReader::onCompletion(const BusRequest &, const BusResult &result)
{
    const qint16 station = m_station;
    if (station == 0)
        return;
    const bool ok = m_step < 0 ? result.answered() && result.status == ReplyStatus::IdentityMatched : result.success();
    if (!ok) {
        // Emitted while m_station is still set: a request() made from a connected slot for another
        // station is only queued, and startNext() picks it up; one for this station is ignored.
        emit failed(station);
        startNext();
        return;
    }
    if (m_step >= 0)
        m_values[std::size_t(m_step)] = static_cast<qint16>(result.registerAt(0));
    // Step -1 advances to 0, the first register; after position 15 the count reaches 16 and the
    // values are complete.
    if (++m_step < InformationBlock::kRegisterCount) {
        askStep();
        return;
    }
    DeviceInformation information;
    ApplyInformation(information.fields, m_values);
    information.manufacturer = QString::fromLatin1(DeviceIdentity::kVendorText);
    emit read(station, information);
    startNext();
}
