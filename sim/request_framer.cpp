#include "request_framer.h"

#include "line_timing.h"
#include "rtu_frame.h"

namespace {
// No request is longer than a write-multiple of 123 registers; anything
// longer is noise.
constexpr int kLongestFrame = 256;
} // namespace

QList<RequestFramer::Frame> RequestFramer::push(QByteArrayView bytes, qint64 nowUs)
{
    QList<Frame> out = expire(nowUs);
    if (bytes.isEmpty())
        return out;
    m_lastByteUs = nowUs;
    if (m_discarding)
        return out;
    m_pending.append(bytes.data(), bytes.size());
    cutFrames(out, nowUs);
    return out;
}

QList<RequestFramer::Frame> RequestFramer::expire(qint64 nowUs)
{
    QList<Frame> out;
    if (nowUs - m_lastByteUs < LineTiming::kFrameSilenceUs)
        return out;
    m_discarding = false;
    if (!m_pending.isEmpty()) {
        // A frame of unknown length ends here; so does a truncated one,
        // which then fails its CRC and is reported as bad.
        Frame frame{m_pending, m_lastByteUs, SimRtu::hasValidCrc(m_pending)};
        m_pending.clear();
        out.append(frame);
    }
    return out;
}

qint64 RequestFramer::silenceDeadlineUs() const
{
    if (m_pending.isEmpty() && !m_discarding)
        return -1;
    return m_lastByteUs + LineTiming::kFrameSilenceUs;
}

void RequestFramer::cutFrames(QList<Frame> &out, qint64 nowUs)
{
    while (!m_pending.isEmpty()) {
        const std::optional<int> length = SimRtu::requestLength(m_pending);
        if (!length) {
            if (m_pending.size() > kLongestFrame) {
                out.append(Frame{m_pending, nowUs, false});
                m_pending.clear();
                m_discarding = true;
            }
            return;
        }
        if (m_pending.size() < *length)
            return;
        Frame frame{m_pending.left(*length), nowUs, false};
        frame.crcValid = SimRtu::hasValidCrc(frame.bytes);
        if (!frame.crcValid) {
            // Where the next frame starts is unknown now: wait for silence.
            frame.bytes = m_pending;
            m_pending.clear();
            m_discarding = true;
            out.append(frame);
            return;
        }
        m_pending.remove(0, *length);
        out.append(frame);
    }
}
