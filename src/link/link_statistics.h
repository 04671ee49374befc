// What the requests of one link met: answers, give-ups, rejected frames,
// exceptions and how long answers took. The link feeds it as it sends and
// judges frames; any owner of a link (the main window, the diagnostic page,
// the multi-site overview) can show it, so nothing here knows a window.
//
// The rules, in the link's own terms (see CModbusLink):
// - A reply is an answer the link hands to its owner (the first answer
//   taken after a send), other than an exception or a foreign identity:
//   valid reads and acknowledged writes, and also answers with another byte
//   count or echo, which the device did give. Further answers to copies of
//   the same request are dropped by the link and not counted.
// - A timeout is one copy of a request given up: no answer was complete
//   within the waiting time it was sent with. Each copy counts once; an
//   identical repeat after a give-up is a copy of its own.
// - A copy given up may still be answered late and the link takes that
//   answer: it then counts as a timeout (the owner was free to ask again)
//   and as a reply, and the reply is also counted as late. An answer that
//   was complete within the waiting time is never a timeout, however late
//   the owner takes it.
// - A CRC or framing error is a frame the link judged Invalid: CRC, station,
//   function or length not that of the answer, input longer than any
//   answer, and an identification reply with another identity (those carry
//   no CRC check, so a damaged one looks foreign). A rejected frame does not
//   end the wait, except the station's own answer with a wrong CRC: that
//   copy is over, neither answered nor timed out.
// - Copies are answered in the order they were sent: an answer, or the end
//   of a wait, belongs to the oldest copy still followed.
// - The response time runs from the send of the copy to the moment its
//   answer was complete: the receive notification when the answer reached
//   the receive threshold, else (replies shorter than the threshold raise
//   none) the moment the link took it. Only replies give samples.
// - Whatever concerns a copy sent before the last reset (or before the port
//   was closed or lost) is left out: it belongs to the device asked before.
#pragma once

#include "reply.h"

#include <QString>
#include <QtGlobal>

#include <deque>
#include <functional>
#include <optional>

// The numbers since the last reset, as shown.
struct LinkCounts
{
    qint64 replies = 0;
    qint64 timeouts = 0;
    qint64 rejectedFrames = 0; // CRC or framing
    qint64 exceptions = 0;
    qint64 lateReplies = 0;    // replies to copies given up; each also a timeout
    // Median response time over the last minute; none without a sample.
    std::optional<qint64> medianResponseMs;

    bool operator==(const LinkCounts &) const = default;
};

class LinkStatistics
{
public:
    // Samples count for the median while younger than this.
    static constexpr qint64 kMedianWindowMs = 60000;
    // At 9600 baud the shortest exchange (an 8-byte request, a 7-byte reply
    // of one register: 150 bits) takes 15.6 ms on the line, so no owner gets
    // more than about 3850 replies a minute; beyond this the oldest samples
    // go first.
    static constexpr int kMaxSamples = 4096;

    LinkStatistics();

    // Milliseconds on the link's monotonic clock.
    void setClock(std::function<qint64()> nowMs);

    // A copy of a request went on the line now, to be answered within the
    // waiting time.
    void requestSent(qint64 waitingTimeMs);
    // The answer to the oldest copy followed has reached the receive
    // threshold.
    void replyComplete();
    // A complete frame judged: the status the link gives it, and whether it
    // answers the request (the copy's wait ends). A frame that answers
    // nothing but still ends its copy's wait (a damaged answer) has
    // endsCopy.
    void frameTaken(ReplyStatus status, bool answersRequest, bool endsCopy = false);
    // The answer to a copy whose request has its answer already: dropped by
    // the link, and no reply of its own.
    void duplicateDropped();
    // Called whenever the link looks at the line: the copy on the line is
    // given up once its waiting time has passed unanswered. requestAwaited:
    // the link still awaits an answer (false once the port closed or was
    // lost, which drops the copy uncounted).
    void checkGiveUp(bool requestAwaited);

    // Counts and samples to zero; the copy on the line is no longer followed.
    void reset();

    LinkCounts counts() const;
    std::optional<qint64> medianResponseMs() const;
    // Samples kept, including those no longer inside the median's minute.
    int storedSamples() const { return static_cast<int>(m_samples.size()); }

private:
    struct Copy
    {
        qint64 sentAtMs = 0;
        qint64 waitingTimeMs = 0;
        std::optional<qint64> completeAtMs;
        bool givenUp = false;
    };
    struct Sample
    {
        qint64 atMs;
        qint64 responseMs;
    };

    void addSample(qint64 atMs, qint64 responseMs);
    bool inWindow(const Sample &s, qint64 nowMs) const { return nowMs - s.atMs < kMedianWindowMs; }

    std::function<qint64()> m_now;
    LinkCounts m_counts;
    // The copies sent and not answered, while an answer may still be taken;
    // oldest first.
    std::deque<Copy> m_copies;
    // Oldest first.
    std::deque<Sample> m_samples;
};

// The one-line summary the windows show, from the text set; with the
// waiting time of the device asked when it is above the usual second.
QString LinkStatusText(const LinkCounts &counts, qint64 waitingTimeMs = 0);
