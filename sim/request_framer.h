#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Cuts the byte stream a master puts on the bus into request frames, as a
// device's receiver does: a frame whose function code tells its length ends
// when that many bytes are in; any other frame ends at 3.5 character times of
// silence. A frame whose CRC fails is dropped together with everything that
// follows it until the line has been silent, which is how a device finds the
// start of the next frame after noise.
class RequestFramer
{
public:
    struct Frame
    {
        QByteArray bytes;
        qint64 receivedUs = 0;
        bool crcValid = false;
    };

    // Bytes read from the line at nowUs; returns the frames they complete.
    QList<Frame> push(QByteArrayView bytes, qint64 nowUs);
    // Frames that end because the line has been silent up to nowUs.
    QList<Frame> expire(qint64 nowUs);
    // When the silence rule next matters, or -1 when nothing waits for it.
    qint64 silenceDeadlineUs() const;

private:
    void cutFrames(QList<Frame> &out, qint64 nowUs);

    QByteArray m_pending;
    qint64 m_lastByteUs = 0;
    bool m_discarding = false; // after a bad frame, until silence
};
