#pragma once

#include "link_statistics.h"
#include "mscomm.h"
#include "reply.h"
#include "station_waiting_times.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

// CRC-16/MODBUS (reflected 0xA001, start 0xFFFF), by the two 256-entry tables
// of the serial-line Modbus protocol documents. Over a frame that ends in its own
// CRC (low byte first) it gives 0.
quint16 Crc16(const std::uint8_t *bytes, int count);

// Computes the CRC of the first count bytes and stores it after them, low
// byte first.
void AppendCrc(int count, std::uint8_t *buffer);

// The Modbus RTU master side of one serial port. Its one owner is the bus of
// the port (ModbusBus), which sets the station and request fields, sends one
// request, and on bytesArrived() or replyNotified() asks ReadReply() what
// came back. No queue, no retries, no timers: those belong to the bus.
//
// One request is on the line at a time. It is in flight from its send until
// a reply to it is taken or its waiting time has passed; a send meanwhile is
// refused (the send returns false and nothing goes out), so a device slower
// than its owner's period is asked more slowly instead of being asked again
// while it answers. A reply is taken only as the answer to the request in
// flight: from its station (any station for requests to 255, which devices
// answer with their own address), for its function or as its exception, and
// exactly as long as that answer is.
//
// A request given up may still be answered late. The same request may then
// go out again (whichever copy's answer comes, it carries the same values),
// but another request to the same station waits until every copy is
// answered or twice the waiting time has passed, and of the answers to
// copies of one request only the first after each send is taken: a late
// answer is never taken for the next request. A request to another station
// may go as soon as the one before is given up: the station byte tells
// their answers apart, so a late answer that meets it on the line can only
// be refused (or damage the frame, which is then asked again), never be
// taken for it. Requests to 255, which whoever hears them answers, keep the
// whole wait on either side. Bytes that came for nobody are flushed before
// every send.
//
// The waiting time is each station's own (StationWaitingTimes): it follows
// how long the station's answers take, so that a device or gateway slower
// than a second is waited for instead of misfiled, up to five seconds.
//
// While an answer is awaited, the link tells the line how many more bytes
// it needs before it can judge a frame: the five of an exception first,
// then the rest of the length the first bytes announce. A serial port then
// wakes the owner once or twice for an answer instead of once a byte; the
// bytes below the count could not have been judged anyway.
//
// A complete answer from the station asked whose CRC is wrong ends the
// wait as well: the device has spoken and nothing more will come for that
// copy, so the same request may go out again at once. Another request still
// waits for any copy that may be answered.
class CModbusLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRequestBufferSize = 20;
    // The longest answer: a read of kMaxReadCount registers, 5 + 250 bytes.
    static constexpr int kReplyBufferSize = 256;
    // Control id of the serial control in every window that owns a link.
    static constexpr int kSerialControlId = 1043;

    // The most registers one read may ask for.
    static constexpr qint16 kMaxReadCount = 125;

    // How long a request may take to be answered before it is given up and
    // may be sent again, for a station whose answers are prompt. A slower
    // station's waiting time rises as its answers show it needs.
    static constexpr qint64 kWaitingTimeMs = 1000;
    // How often a lost port is tried again.
    static constexpr qint64 kReopenIntervalMs = 1000;

    explicit CModbusLink(const QString &name, QObject *parent = nullptr);
    ~CModbusLink() override;

    // 1 when this call opened the port, else 0. Opening a port that is
    // already open closes it and returns 0. A port that leads to an RS485
    // gateway is open (1) while its connection is still being made; sends
    // go out once it is established, and a connection that fails loses the
    // port as an unplugged adapter does.
    int OpenPort();
    void ClosePort();
    bool IsPortOpen() const;
    // Open, and requests reach the line.
    bool IsPortEstablished() const;

    // Each send is true when the frame went on the line; false while an
    // earlier request is in flight, the port is closed or not established
    // yet, or the station is 0,
    // the broadcast address (the owner then sees no reply and asks again
    // later). A read of fewer than 1 or more than kMaxReadCount registers
    // is no request at all: false, and nothing is sent or kept.
    bool SendReadRequest();
    bool SendWriteRequest();
    bool SendClockWrite();
    bool SendClockWrite(const QDateTime &localTime);
    bool SendIdentifyRequest(quint16 objectId);

    // A request is on the line, neither answered nor given up.
    bool RequestInFlight() const;
    // A copy sent has not been answered yet, given up or not.
    bool AwaitingAnswer() const { return m_copiesSent > m_answersTaken; }
    // The line failed and has not come back yet.
    bool PortLost() const { return m_portLost; }
    // A request given up may still be answered: only the same request may go
    // out meanwhile.
    bool LateAnswerPossible() const;
    // Milliseconds until the request on the line is given up, or else until
    // no late answer can come any more; nothing when neither is awaited.
    std::optional<qint64> msUntilLineChanges() const;

    // Takes what has come in for the request on the line. A frame is
    // judged once it is complete by the length rule (expectedReplyLength),
    // whichever notification brought its last byte.
    ReplyStatus ReadReply();
    // The frame ReadReply() last judged ended its copy's wait: an answer,
    // or the asked station's answer with a wrong CRC. A frame from another
    // station, or bytes that answer nothing, leave the wait as it was.
    bool lastReplyEndedCopy() const { return m_lastEndedCopy; }
    // The station of a whole, CRC-valid frame that came while nothing was
    // awaited: the late answer of a request given up and passed over, which
    // tells that its device is there, only slow.
    std::optional<std::uint8_t> UnclaimedAnswerStation() const;
    // The last reply taken.
    ReplyView reply() const;
    QByteArray replyFrame() const;
    QByteArray requestFrame() const;
    // The word at byte positions pos (high) and pos+1 (low) of the last
    // reply taken; positions beyond it give 0. Register k of a read reply
    // is at byte 3 + 2k.
    int ReplyWordAtByte(qint16 pos) const;
    bool MatchIdentity(quint16 objectId) const;

    // Milliseconds on a monotonic clock; tests step their own. The
    // statistics run on the same clock, and owners may read it.
    void setClock(std::function<qint64()> nowMs);
    qint64 nowMs() const { return m_now(); }
    // The waiting time of a station that answers promptly.
    qint64 baseWaitingTimeMs() const { return m_waitingTimes.base(); }
    // The station's waiting time now.
    qint64 waitingTimeFor(qint16 station) const;

    // What the requests to a station met since its last reset: replies,
    // timeouts, CRC or framing errors, exceptions and the median response
    // time. The link only observes; its rules above are the same with or
    // without it. A frame is counted for the station of the request it was
    // judged against.
    const LinkStatistics &statistics(qint16 station) const;
    void resetStatistics(qint16 station);

    // Why the port could not be opened or was lost.
    QString lastError() const;
    // What kind of refusal the last OpenPort() met; None after it opened.
    OpenFailure openFailure() const { return m_openFailure; }
    const std::array<std::uint8_t, kRequestBufferSize> &requestBuffer() const { return m_request; }
    const std::array<std::uint8_t, kReplyBufferSize> &replyBuffer() const { return m_reply; }

    // Set by the owner before sending.
    quint16 portNumber = 1;
    // How long the next request is waited for, when shorter than its
    // station's waiting time; 0 for the station's own. A brief wait asks a
    // device that has gone silent whether it is back without holding the
    // line for a whole waiting time, or lets a background read end before a
    // window's next poll. Only the wait is shortened: the late answer is
    // still watched for as long as the station's waiting time says.
    qint64 requestWaitingMs = 0;
    qint16 stationAddress = 1;
    qint16 readStart = 0;
    qint16 readCount = 0;
    qint16 writeRegister = 0;
    qint16 writeValue = 0;

signals:
    // The receive threshold was reached: the expected number of bytes is in.
    void replyNotified();
    // Bytes came in, at most once per turn of the event loop: a reply
    // shorter than the threshold (an exception) is complete on one of these.
    void bytesArrived();
    // The serial line failed while open; the port is closed now. Every send
    // from then on tries to open it again, once a second, until it is back.
    // Said once, however often the attempts fail.
    void portLost(const QString &reason);
    // The lost port is open again and established.
    void portRestored();

private:
    struct Verdict
    {
        ReplyStatus status;
        bool answered; // an answer to the request: the device has spoken
        bool garbled = false; // the station's answer with a wrong CRC: it has spoken
    };

    // A copy has its answer, readable or not: its wait is over, and its
    // response time tells the station's waiting time.
    void copyAnswered();
    // The waiting time that covers every copy on the line.
    qint64 lateLimitMs() const;
    // The numbers of the station of the request in the request buffer.
    LinkStatistics &currentStatistics();

    bool send(std::array<std::uint8_t, kRequestBufferSize> frame, int frameLength, qint16 receiveThreshold);
    void reopenLostPort();
    void restoreIfEstablished();
    // Bytes the answer to the request in flight has, once its first bytes
    // are in (an exception is shorter than the answer asked for).
    int expectedReplyLength() const;
    // Tells the line how many more bytes are needed before ReadReply() can
    // judge a frame, so that it wakes the owner once for them rather than
    // for every byte.
    void expectNextBytes();
    // What a complete frame is to the request in the request buffer.
    Verdict check(const QByteArray &frame) const;

    QString m_name;
    CMSComm *m_comm = nullptr;   // created at the first open, lives with the link
    std::array<std::uint8_t, kRequestBufferSize> m_request{};
    int m_requestLength = 0;
    std::array<std::uint8_t, kReplyBufferSize> m_reply{};
    int m_replyLength = 0;
    bool m_replyIsRead = false;
    // Bytes of the answer to the request in flight taken so far: an owner
    // polling on its timer may find a reply half received.
    QByteArray m_incoming;
    // Copies of the request in the request buffer sent, and answers to them
    // taken, since it was last asked afresh.
    int m_copiesSent = 0;
    int m_answersTaken = 0;
    // An answer was taken since the last copy went out.
    bool m_answeredSinceSend = false;
    qint64 m_lastSentAtMs = 0;
    // The waiting time the last copy went out with.
    qint64 m_sentWaitingMs = kWaitingTimeMs;
    // When the answer on its way reached the receive threshold.
    std::optional<qint64> m_replyCompleteAtMs;
    StationWaitingTimes m_waitingTimes{kWaitingTimeMs};
    bool m_portLost = false;
    qint64 m_lastReopenMs = 0;
    std::function<qint64()> m_now;
    mutable std::map<std::uint8_t, LinkStatistics> m_statistics;
    bool m_lastEndedCopy = false;
    QString m_lastError;
    OpenFailure m_openFailure = OpenFailure::None;
};

// What every window tells the user when OpenPort() failed: the port message,
// and for a port this user may not open, or a gateway address that cannot
// be read, a second line with the cause and the remedy (it is not "used by
// other processes").
QString PortNotOpenedMessage(const CModbusLink &link);
