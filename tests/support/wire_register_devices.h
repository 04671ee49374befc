#pragma once

// Devices on the in-process wire that answer register reads: register r of
// station s holds values[s][r] (0 when not set). Each request is logged as
// "s:r<start>x<count>"; every frame must be a well-formed 8-byte request.

#include "in_process_wire.h"
#include "rtu_frames.h"

#include <QMap>
#include <QSet>
#include <QStringList>
#include <QTest>

class WireRegisterDevices : public QObject
{
public:
    explicit WireRegisterDevices(InProcessWire &wire)
        : m_wire(wire)
    {
        connect(&wire, &InProcessWire::hostSent, this, [this](const QByteArray &f) { onRequest(f); });
    }

    QMap<int, QMap<int, int>> values;
    bool silent = false;
    QSet<int> silentStations;
    QStringList requests;

private:
    void onRequest(const QByteArray &frame)
    {
        const auto byte = [&frame](int i) { return static_cast<quint8>(frame.at(i)); };
        QCOMPARE(frame.size(), 8);
        QCOMPARE(TestFrames::withCrc(frame.left(6)), frame);
        const int station = byte(0);
        const int start = (byte(2) << 8) | byte(3);
        const int count = (byte(4) << 8) | byte(5);
        requests << QStringLiteral("%1:r%2x%3").arg(station).arg(start).arg(count);
        if (silent || silentStations.contains(station) || byte(1) != 3)
            return;
        QByteArray reply = TestFrames::bytes({station, 3, 2 * count});
        for (int k = 0; k < count; ++k) {
            const int v = values.value(station).value(start + k);
            reply += TestFrames::bytes({v >> 8, v});
        }
        m_wire.deliverToHost(TestFrames::withCrc(reply));
    }

    InProcessWire &m_wire;
};
