/*
 * Turns the text of fault options into per-station FaultPlan entries, and looks up a plan's clamp
 * for a register. apply splits the text at colons, resolves the stations, parses the parameters
 * into a scratch plan and only then writes to the plans of the named stations. Options given one
 * after another therefore combine, each touching only the fields of its own fault, and a malformed
 * option changes no plan.
 */
#include "fault_plan.h"

#include <QStringList>

const FaultPlan::Clamp *FaultPlan::clampFor(int registerNumber) const
{
    for (const Clamp &clamp : clamps) {
        if (clamp.registerNumber == registerNumber)
            return &clamp;
    }
    return nullptr;
}

namespace FaultOptions {

const QList<Named> &all()
{
    static const QList<Named> options = {
        {Kind::Silent, "silent"},     {Kind::CorruptCrc, "corrupt-crc"},
        {Kind::Exception, "exception"}, {Kind::Delay, "delay"},
        {Kind::Clamp, "clamp"},       {Kind::Split, "split"},
        {Kind::Pace, "pace"},
    };
    return options;
}

namespace {

// "all" must stand alone: "1,all" fails, and so does an empty text, since split then returns one
// empty part. A repeated station is kept once. On failure *out may already hold the stations
// before the bad one; apply discards it.
bool parseStations(const QString &text, const QList<int> &served, QList<int> *out, QString *error)
{
    if (text == QLatin1String("all")) {
        *out = served;
        return true;
    }
    for (const QString &part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int station = part.toInt(&ok);
        if (!ok || !served.contains(station)) {
            *error = QStringLiteral("\"%1\" is not one of the simulated stations").arg(part);
            return false;
        }
        if (!out->contains(station))
            out->append(station);
    }
    return true;
}

// Both limits are allowed values. On failure *out keeps what it held.
bool parseInt(const QString &text, int low, int high, const char *what, int *out, QString *error)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < low || value > high) {
        *error = QStringLiteral("%1 must be a whole number from %2 to %3, not \"%4\"")
                     .arg(QLatin1String(what)).arg(low).arg(high).arg(text);
        return false;
    }
    *out = value;
    return true;
}

bool parseShare(const QString &text, double *out, QString *error)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || value < 0 || value > 1) {
        *error = QStringLiteral("a share must be a number from 0 to 1, not \"%1\"").arg(text);
        return false;
    }
    *out = value;
    return true;
}

// Adds a default plan for a station met for the first time. The reference points into the list, so
// it holds only until the next append; apply fetches it anew for each station.
FaultPlan &planFor(int station, QList<QPair<int, FaultPlan>> *plans)
{
    for (auto &entry : *plans) {
        if (entry.first == station)
            return entry.second;
    }
    plans->append({station, FaultPlan{}});
    return plans->last().second;
}

} // namespace

bool apply(Kind kind, const QString &text, const QList<int> &stations,
           QList<QPair<int, FaultPlan>> *plans, QString *error)
{
    const QStringList fields = text.split(QLatin1Char(':'));
    QList<int> targets;
    if (!parseStations(fields.first(), stations, &targets, error))
        return false;

    // Counts the fields after the stations. It runs before any parameter is parsed, so a mandatory
    // field is known to exist when it is indexed; optional ones have their own size check.
    auto fieldCount = [&](int low, int high) {
        if (fields.size() - 1 < low || fields.size() - 1 > high) {
            *error = QStringLiteral("\"%1\" has the wrong number of fields").arg(text);
            return false;
        }
        return true;
    };

    FaultPlan change;
    switch (kind) {
    case Kind::Silent:
    case Kind::Pace:
        if (!fieldCount(0, 0))
            return false;
        break;
    case Kind::CorruptCrc:
        change.corruptCrcShare = 1.0;
        if (!fieldCount(0, 1) || (fields.size() > 1 && !parseShare(fields[1], &change.corruptCrcShare, error)))
            return false;
        break;
    // An omitted share keeps the fresh plan's 1.0, so 1:2 given after 1:2:0.5 brings the share
    // back to 1. The code starts at 1 because 0 in a plan means no exception.
    case Kind::Exception: {
        int code = 4;
        if (!fieldCount(0, 2) || (fields.size() > 1 && !parseInt(fields[1], 1, 255, "an exception code", &code, error))
            || (fields.size() > 2 && !parseShare(fields[2], &change.exceptionShare, error)))
            return false;
        change.exceptionCode = quint8(code);
        break;
    }
    case Kind::Delay:
        if (!fieldCount(1, 1) || !parseInt(fields[1], 0, 60000, "a delay in ms", &change.delayMs, error))
            return false;
        break;
    // low is parsed before it serves as the minimum for high, so 1:100:50:40 is refused while
    // 1:100:50:50 is accepted.
    case Kind::Clamp: {
        int reg = 0, low = 0, high = 0;
        if (!fieldCount(3, 3) || !parseInt(fields[1], 0, 65535, "a register", &reg, error)
            || !parseInt(fields[2], 0, 65535, "the lower limit", &low, error)
            || !parseInt(fields[3], low, 65535, "the upper limit", &high, error))
            return false;
        change.clamps.append({reg, quint16(low), quint16(high)});
        break;
    }
    case Kind::Split:
        change.splitPieces = 3;
        if (!fieldCount(0, 2) || (fields.size() > 1 && !parseInt(fields[1], 2, 64, "the number of pieces", &change.splitPieces, error))
            || (fields.size() > 2 && !parseInt(fields[2], 0, 10000, "the gap in ms", &change.splitGapMs, error)))
            return false;
        break;
    }

    for (int station : targets) {
        FaultPlan &plan = planFor(station, plans);
        switch (kind) {
        case Kind::Silent: plan.silent = true; break;
        case Kind::Pace: plan.linePaced = true; break;
        case Kind::CorruptCrc: plan.corruptCrcShare = change.corruptCrcShare; break;
        case Kind::Exception:
            plan.exceptionCode = change.exceptionCode;
            plan.exceptionShare = change.exceptionShare;
            break;
        case Kind::Delay: plan.delayMs = change.delayMs; break;
        case Kind::Clamp:
            // A new clamp replaces the one its register had. clampFor returns the first match, so
            // an older entry left in front would win over the new one.
            for (auto it = plan.clamps.begin(); it != plan.clamps.end();) {
                it = it->registerNumber == change.clamps.first().registerNumber ? plan.clamps.erase(it) : it + 1;
            }
            plan.clamps.append(change.clamps.first());
            break;
        case Kind::Split:
            plan.splitPieces = change.splitPieces;
            plan.splitGapMs = change.splitGapMs;
            break;
        }
    }
    return true;
}

} // namespace FaultOptions
