// The history as a program runs it: the store beside QMV_USE.INI and the
// recorder that feeds it, with the settings the user may give in the
// [History] group of QMV_PORTS.INI (never in QMV_USE.INI, whose format is
// the devices'):
//
//   [History]
//   Record=true          ; false: nothing is recorded, no file is made
//   IntervalSeconds=10   ; 2..300
//   RawDays=31           ; samples kept as taken
//   Years=5              ; minute averages kept after that
#pragma once

#include "history_recorder.h"
#include "history_store.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

struct HistoryOptions
{
    bool record = true;
    int intervalSeconds = HistoryRecorder::kDefaultIntervalMs / 1000;
    int rawDays = 31;
    int aggregateYears = 5;

    // What the [History] group of the file says; defaults for what it does
    // not, or says out of range.
    static HistoryOptions load(const QString &iniPath);
};

class HistoryRecording : public QObject
{
    Q_OBJECT
public:
    // Records the devices of the bus into the store in the folder.
    HistoryRecording(std::shared_ptr<ModbusBus> bus, const QString &folder, const HistoryOptions &options,
                     QObject *parent = nullptr);
    ~HistoryRecording() override;

    void setDevices(const QList<RecordedDevice> &devices);
    // Hands every sample to the listener too, as the store gets it: a
    // publisher takes the same samples instead of polling on its own. With
    // the history off the recorder runs for its listeners alone, and
    // nothing is stored.
    void addListener(HistoryRecorder::Sink listener);
    int intervalMs() const { return m_options.intervalSeconds * 1000; }
    QString storePath() const { return m_storePath; }
    bool recording() const;
    // Empty while recording goes well; else a short text for the status
    // line.
    QString status() const;
    // Writes what is still queued, as at the end of the program.
    void flush();

signals:
    void statusChanged(const QString &status);
    // Said once: a damaged store moved aside, recording off.
    void notice(const QString &text);

private:
    void startRecorder();
    void deliver(const HistorySample &sample);

    std::shared_ptr<ModbusBus> m_bus;
    HistoryOptions m_options;
    QString m_storePath;
    QList<RecordedDevice> m_devices;
    std::vector<HistoryRecorder::Sink> m_listeners;
    std::unique_ptr<HistoryStore> m_store;
    std::unique_ptr<HistoryRecorder> m_recorder;
};
