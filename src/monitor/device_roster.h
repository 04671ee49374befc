// The devices the service watches, each with what it has learnt of it: its
// id for topics and Home Assistant, its information, whether it answers,
// its energy of the day, its last state and fault codes. Pure logic: the
// service hands it the samples and the information read, and publishes and
// logs what it says changed.
//
// A device's id is stable: "sn<serial>-<station>" once its serial number
// has been read (kept in the service's memory for later runs, so that a
// device silent at start keeps it), "<name>-<station>" from its name in
// the list while its information cannot be read. It changes at most once,
// from the name to the serial number, and the caller then removes what was
// published under the name.
#pragma once

#include "device_information_reader.h"
#include "history_recorder.h"
#include "today_energy.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <optional>

struct MonitoredDevice
{
    RecordedDevice entry;
    // Empty until decided.
    QString id;
    bool idFromSerial = false;
    std::optional<DeviceInformation> information;
    // Nothing until its first sample.
    std::optional<bool> answering;
    // What the log last said of it.
    std::optional<bool> toldAnswering;
    TodayEnergy energy;
    bool energySeeded = false;
    // The last sample that held registers.
    std::optional<HistorySample> lastState;
    // The fault topic's content last published; empty before the first.
    QJsonObject fault;
    // An information read failed this many times in a row.
    int informationFailures = 0;
    qint64 nextInformationAtMs = 0;
};

// What one sample changed.
struct SampleOutcome
{
    bool known = false;            // a device of the list
    bool answeringChanged = false; // it began or stopped answering (its first sample counts)
    bool faultChanged = false;
    bool readInformation = false;  // its information is unknown, and it began to answer or a retry is due
};

class DeviceRoster
{
public:
    // A failed information read is tried again when the device begins to
    // answer, and else after this long.
    static constexpr qint64 kInformationRetryMs = 5 * 60 * 1000;

    // The serial ids kept from earlier runs, by station and name; empty for
    // none.
    using RememberedId = std::function<QString(qint16 station, const QString &name)>;
    explicit DeviceRoster(RememberedId remembered = {});

    // The devices of the list; those already there keep what was learnt.
    // Returns the devices that left, as they were.
    QList<MonitoredDevice> setDevices(const QList<RecordedDevice> &devices);

    SampleOutcome takeSample(const HistorySample &sample, qint64 nowMs);
    // The information read. Returns the id the device had before, when it
    // had one and it changed.
    std::optional<QString> takeInformation(qint16 station, const DeviceInformation &information);
    // A read failed: a device without an id is known by its name from now
    // on. True when its id was decided by this.
    bool informationFailed(qint16 station, qint64 nowMs);

    MonitoredDevice *find(qint16 station);
    MonitoredDevice *findById(const QString &id);
    std::map<qint16, MonitoredDevice> &devices() { return m_devices; }
    const std::map<qint16, MonitoredDevice> &devices() const { return m_devices; }

    static QString serialId(const QString &serialNumber, qint16 station);
    static QString nameId(const QString &name, qint16 station);

private:
    RememberedId m_remembered;
    std::map<qint16, MonitoredDevice> m_devices;
};
