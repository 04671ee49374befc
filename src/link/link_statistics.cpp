/*
 * Keeps a queue of the request copies still followed and turns what happens to them into counts
 * and a median response time. requestSent() appends a copy, replyComplete() stamps the front one
 * and checkGiveUp() marks the overdue ones; an answer, a damaged answer or a dropped duplicate
 * takes the front copy off. CModbusLink runs checkGiveUp() before it sends or judges a frame.
 * Times are differences on one clock, so setClock() belongs before the first request.
 */
#include "link_statistics.h"

#include "modbus_link.h"
#include "texts.h"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

LinkStatistics::LinkStatistics()
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    m_now = [clock] { return clock->elapsed(); };
}

void LinkStatistics::setClock(std::function<qint64()> nowMs)
{
    m_now = std::move(nowMs);
}

void LinkStatistics::requestSent(qint64 waitingTimeMs)
{
    m_copies.push_back(Copy{m_now(), waitingTimeMs, std::nullopt, false});
}

void LinkStatistics::replyComplete()
{
    // A second notification for the same copy leaves the first time standing.
    if (!m_copies.empty() && !m_copies.front().completeAtMs)
        m_copies.front().completeAtMs = m_now();
}

void LinkStatistics::checkGiveUp(bool requestAwaited)
{
    if (!requestAwaited) {
        m_copies.clear();
        return;
    }
    const qint64 now = m_now();
    for (Copy &c : m_copies) {
        // A wait of 1000 ms is over at 1000, not 1001; givenUp keeps later calls from counting the
        // copy again.
        if (c.givenUp || now - c.sentAtMs < c.waitingTimeMs)
            continue;
        // An answer complete in time but not taken yet is no give-up.
        if (c.completeAtMs && *c.completeAtMs - c.sentAtMs < c.waitingTimeMs)
            continue;
        c.givenUp = true;
        ++m_counts.timeouts;
    }
}

void LinkStatistics::frameTaken(ReplyStatus status, bool answersRequest, bool endsCopy)
{
    if (m_copies.empty())
        return;
    if (!answersRequest) {
        ++m_counts.rejectedFrames;
        if (endsCopy)
            m_copies.pop_front();
        else
            // The notification, if any, was for this frame: a later answer
            // is timed by its own.
            m_copies.front().completeAtMs.reset();
        return;
    }
    const Copy c = m_copies.front();
    m_copies.pop_front();
    const qint64 completeAtMs = c.completeAtMs.value_or(m_now());
    const qint64 responseMs = completeAtMs - c.sentAtMs;
    const bool late = responseMs >= c.waitingTimeMs;
    // No check saw this copy overdue, so its timeout is counted here. Sent at 0 with 1000 ms to
    // wait and complete at 1200, a valid answer adds one timeout, one reply, one late reply and a
    // 1200 ms sample.
    if (late && !c.givenUp)
        ++m_counts.timeouts;
    // An answer that is Invalid is a foreign identity: it ends the copy's wait but gives no
    // sample.
    if (status == ReplyStatus::Invalid) {
        ++m_counts.rejectedFrames;
    } else if (status == ReplyStatus::OtherFunction) {
        ++m_counts.exceptions;
    } else {
        ++m_counts.replies;
        if (late)
            ++m_counts.lateReplies;
        addSample(completeAtMs, responseMs);
    }
}

void LinkStatistics::duplicateDropped()
{
    if (m_copies.empty())
        return;
    // Its give-up, if it had one, is counted already.
    m_copies.pop_front();
}

void LinkStatistics::reset()
{
    m_counts = LinkCounts();
    m_copies.clear();
    m_samples.clear();
}

void LinkStatistics::addSample(qint64 atMs, qint64 responseMs)
{
    const qint64 now = m_now();
    while (!m_samples.empty() && (!inWindow(m_samples.front(), now) || m_samples.size() >= std::size_t{kMaxSamples}))
        m_samples.pop_front();
    m_samples.push_back({atMs, responseMs});
}

std::optional<qint64> LinkStatistics::medianResponseMs() const
{
    const qint64 now = m_now();
    std::vector<qint64> times;
    times.reserve(m_samples.size());
    // Expired samples stay queued until another is added, so they are filtered out here too.
    for (const Sample &s : m_samples)
        if (inWindow(s, now))
            times.push_back(s.responseMs);
    if (times.empty())
        return std::nullopt;
    const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    if (times.size() % 2 == 1)
        return *middle;
    // Even count: the mean of the two middle samples, the lower one being
    // the largest of the lower half.
    const qint64 lower = *std::max_element(times.begin(), middle);
    // Of 40, 10, 30 and 20, middle is 30 and lower 20, giving 25; the integer division drops a
    // half.
    return (lower + *middle) / 2;
}

LinkCounts LinkStatistics::counts() const
{
    LinkCounts c = m_counts;
    c.medianResponseMs = medianResponseMs();
    return c;
}

QString LinkStatusText(const LinkCounts &counts, qint64 waitingTimeMs)
{
    const TextSet &t = Texts();
    const QString median = counts.medianResponseMs ? t.linkMedianMs.arg(*counts.medianResponseMs) : t.linkNoMedian;
    // One pass over the template: no filled-in text is read as a placeholder.
    QString line = t.linkStatusLine.arg(QString::number(counts.replies), QString::number(counts.timeouts),
                                        QString::number(counts.rejectedFrames), QString::number(counts.exceptions),
                                        median);
    // The default of 0 leaves this part out; 1500 ms is written as 1.5.
    if (waitingTimeMs > CModbusLink::kWaitingTimeMs)
        line += t.linkWaitingTime.arg(double(waitingTimeMs) / 1000.0, 0, 'f', 1);
    return line;
}
