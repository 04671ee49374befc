#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// The faults one simulated device is ordered to show. Everything off by
// default: a healthy device that answers at once.
struct FaultPlan
{
    struct Clamp
    {
        int registerNumber = 0;
        quint16 low = 0;
        quint16 high = 0xFFFF;
    };

    bool silent = false;          // answers nothing, does nothing
    double corruptCrcShare = 0;   // share of replies sent with a damaged CRC
    quint8 exceptionCode = 0;     // 0: none; else this exception instead of the reply...
    double exceptionShare = 1.0;  // ...on this share of the requests
    int delayMs = 0;              // extra time before the reply starts
    QList<Clamp> clamps;          // values limited on write; the echo keeps the value asked for
    int splitPieces = 0;          // 0 or 1: whole; else the reply in this many pieces...
    int splitGapMs = 20;          // ...this far apart
    bool linePaced = false;       // bytes leave at 9600 baud 8N1 timing

    // The clamp for a register, or nullptr.
    const Clamp *clampFor(int registerNumber) const;
};

// Parses the fault options of qmv_sim. Each option names the stations it is
// for ("all" or a list like "1,3") and its parameters, colon-separated:
//   --silent S   --corrupt-crc S[:SHARE]   --exception S[:CODE[:SHARE]]
//   --delay S:MS   --clamp S:REGISTER:LOW:HIGH   --split S[:PIECES[:GAP_MS]]
//   --pace S
// ApplyFaultOption adds one option's effect to the plans of the stations it
// names (creating them); false with *error set when the text is malformed.
namespace FaultOptions {

enum class Kind { Silent, CorruptCrc, Exception, Delay, Clamp, Split, Pace };

struct Named
{
    Kind kind;
    const char *option; // without the dashes
};

// Every fault option, for the command line parser and --help.
const QList<Named> &all();

// stations: every station the simulator serves, for "all".
bool apply(Kind kind, const QString &text, const QList<int> &stations,
           QList<QPair<int, FaultPlan>> *plans, QString *error);

} // namespace FaultOptions
