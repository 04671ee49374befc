#pragma once

// A history store with something to look at: three devices at one site
// (or as many as asked for) over a few days up to a chosen one, every
// 10 s. Each day has a solar
// curve (cloud on some days, the last day sunny), a household's output
// with its morning and evening peaks, a battery that charges by day and
// runs down at night, and the grid's voltage. On the last day Garage does
// not answer for a while (a gap), Roof's solar charger stops on a fault,
// Barn warns of an overload in the evening, and a warning of Garage's is
// still there when the day ends. Devices beyond the first three have the
// same kind of day with panels, loads and batteries of their own, and no
// events.
//
//   WriteHistoryDemoStore(folder.filePath(QLatin1String(kHistoryFileName)), {QDate(2026, 6, 21), 7});

#include "history_sample.h"
#include "history_store.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <vector>

struct HistoryDemo
{
    QDate lastDay;
    int days = 1;
    QTimeZone zone = QTimeZone::systemTimeZone();
    int intervalMs = 10'000;
    // Roof, Garage and Barn first, then the others (HistoryDemoDetail::sites).
    int devices = 3;
    // The last day recorded only from and to these local times, as on a
    // day the program ran a few minutes; the whole day where not valid.
    QTime lastDayFrom;
    QTime lastDayTo;
};

// What the demo's last day holds, in local time of that day, for a test or
// a reader of the screenshots to find.
namespace HistoryDemoEvents {
inline const QString kRoof = QStringLiteral("Roof");
inline const QString kGarage = QStringLiteral("Garage");
inline const QString kBarn = QStringLiteral("Barn");
// Garage does not answer.
inline const QTime kGapFrom(11, 20);
inline const QTime kGapTo(12, 5);
// Roof's MPPT fault 33 ("PV Panel Over Voltage"): no solar power meanwhile.
inline const QTime kRoofFaultFrom(13, 5);
inline const QTime kRoofFaultTo(13, 12);
constexpr qint32 kRoofFaultCode = 33;
// Barn's inverter warning 4 ("Output Over Load").
inline const QTime kBarnWarningFrom(18, 42);
inline const QTime kBarnWarningTo(18, 47);
constexpr qint32 kBarnWarningCode = 4;
// Garage's MPPT warning 35 ("MPPT Over Temperature"), to the end of the day.
inline const QTime kGarageWarningFrom(16, 10);
constexpr qint32 kGarageWarningCode = 35;
} // namespace HistoryDemoEvents

namespace HistoryDemoDetail {

struct Site
{
    QString name;
    qint16 station;
    double solarPeakW;
    double loadScale;
    double gridPhase;
    // Batteries of the same kind, a little apart.
    double batteryOffset;
};

// A repeatable number in [0, 1) for a sample: the demo is the same on
// every run.
inline double noise(quint64 seed)
{
    seed ^= seed >> 33;
    seed *= 0xff51afd7ed558ccdULL;
    seed ^= seed >> 33;
    seed *= 0xc4ceb9fe1a85ec53ULL;
    seed ^= seed >> 33;
    return double(seed >> 11) / double(1ULL << 53);
}

inline double smoothStep(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3 - 2 * x);
}

// Hours since local midnight, by the wall clock.
inline double wallHours(const QDateTime &local)
{
    return local.time().msecsSinceStartOfDay() / 3'600'000.0;
}

inline bool within(const QDateTime &local, QTime from, QTime to)
{
    return local.time() >= from && local.time() < to;
}

// The demo's first `count` devices, at stations 1, 2, 3 and on.
inline std::vector<Site> sites(int count)
{
    namespace E = HistoryDemoEvents;
    std::vector<Site> all{
        {E::kRoof, 1, 4200, 1.0, 0.0, 0.0},
        {E::kGarage, 2, 2600, 0.6, 0.7, 0.7},
        {E::kBarn, 3, 5200, 1.5, 1.9, -0.6},
    };
    const QString more[] = {QStringLiteral("Shed"), QStringLiteral("Workshop"), QStringLiteral("Stable"),
                            QStringLiteral("Cabin"), QStringLiteral("Carport"), QStringLiteral("Mill"),
                            QStringLiteral("Dairy")};
    for (int i = 3; i < count; ++i) {
        const int k = i - 3;
        const QString name = k < int(std::size(more)) ? more[k] : QStringLiteral("Site %1").arg(i + 1);
        all.push_back({name, qint16(i + 1), 3000.0 + 700.0 * ((i * 3) % 5), 0.7 + 0.15 * (i % 4), 0.45 * i,
                       0.3 * (i % 5 - 2)});
    }
    all.resize(std::size_t(std::max(0, count)));
    return all;
}

} // namespace HistoryDemoDetail

inline void WriteHistoryDemoStore(const QString &path, const HistoryDemo &demo)
{
    using namespace HistoryDemoDetail;
    namespace E = HistoryDemoEvents;
    const std::vector<Site> sites = HistoryDemoDetail::sites(demo.devices);
    const QDate firstDay = demo.lastDay.addDays(1 - demo.days);
    const qint64 from = firstDay.startOfDay(demo.zone).toMSecsSinceEpoch();
    const qint64 to = demo.lastDay.addDays(1).startOfDay(demo.zone).toMSecsSinceEpoch();

    HistorySettings settings;
    // Retention goes by the end of the last day: every day stays raw while
    // the demo covers no more than the raw days.
    settings.nowUtcMs = [to] { return to; };
    // Every day is over by then, and its energy kept, as the recorder's
    // store keeps that of every day before today.
    settings.zone = demo.zone;
    HistoryStore store(path, settings);

    quint64 serial = 0;
    for (qint64 t = from; t < to; t += demo.intervalMs) {
        // The store's queue holds about a day of one device; the recorder
        // never comes near it, a writer of many days at once would.
        if (serial % 9000 < sites.size())
            store.flush();
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(t, demo.zone);
        const QDate date = local.date();
        const bool lastDay = date == demo.lastDay;
        const double h = wallHours(local);
        // Solar noon at 13:20 in summer time, a day of about sixteen hours
        // of light at midsummer.
        const double noon = 12.0 + local.offsetFromUtc() / 3600.0 - 0.7;
        const double doy = date.dayOfYear();
        const double halfDay = 6.0 + 2.0 * std::sin(2 * std::numbers::pi * (doy - 80) / 365.0);
        const double sun = std::max(0.0, std::cos((h - noon) / halfDay * std::numbers::pi / 2));
        // Cloud from the date: the last day is clear.
        const double cloudiness = lastDay ? 0.04 : 0.15 + 0.6 * noise(quint64(date.toJulianDay()));
        const double seconds = double(t / 1000);
        const double cloud = 1.0
            - cloudiness * (0.5 + 0.5 * std::sin(seconds / 1700.0 + doy))
                * (0.5 + 0.5 * std::sin(seconds / 530.0 + 2 * doy));

        if (lastDay && demo.lastDayFrom.isValid() && demo.lastDayTo.isValid()
            && !within(local, demo.lastDayFrom, demo.lastDayTo))
            continue;
        for (const Site &site : sites) {
            ++serial;
            if (lastDay && site.name == E::kGarage && within(local, E::kGapFrom, E::kGapTo)) {
                store.append({t, site.station, site.name, demo.intervalMs, std::nullopt});
                continue;
            }
            const bool roofFault = lastDay && site.name == E::kRoof && within(local, E::kRoofFaultFrom, E::kRoofFaultTo);
            double solar = site.solarPeakW * std::pow(sun, 1.4) * cloud * (0.985 + 0.03 * noise(serial));
            if (roofFault)
                solar = 0;

            // Household: a base, a fridge that cycles, a kettle at breakfast
            // and the evening's cooking and lights.
            double load = 220 + ((t / 60'000) % 40 < 15 ? 120 : 0);
            if (h >= 7.0 && h < 7.4)
                load += 1400;
            if (h >= 18.0 && h < 21.5)
                load += 700 * std::sin((h - 18.0) / 3.5 * std::numbers::pi);
            if (lastDay && site.name == E::kBarn && within(local, E::kBarnWarningFrom, E::kBarnWarningTo))
                load += 2600;
            load = load * site.loadScale * (0.97 + 0.06 * noise(serial * 7 + 1));

            // 48 V battery: charging from sunrise, full after noon as far
            // as the cloud allows, down after sunset and on through the
            // night to the next sunrise.
            const double sunrise = noon - halfDay;
            const double dusk = noon + halfDay - 1.5;
            const double charge = 6.0 * (1.0 - 0.5 * cloudiness);
            const auto night = [&](double hours) { return 52.5 - 2.5 * (hours - (dusk + 3)) / (sunrise + 24 - (dusk + 3)); };
            double battery = 0;
            if (h < sunrise)
                battery = night(h + 24);
            else if (h < dusk + 3)
                battery = 50.0 + charge * smoothStep((h - sunrise) / (noon + 1 - sunrise)) - (charge - 2.5) * smoothStep((h - dusk) / 3);
            else
                battery = night(h);
            battery += site.batteryOffset + 0.25 * solar / site.solarPeakW - 0.2 * load / 2000.0;

            const double grid = 230 + 4 * std::sin(2 * std::numbers::pi * h / 24 + site.gridPhase);
            const double pvVoltage = sun > 0.02 && !roofFault ? 300 + 60 * std::sqrt(sun) : 0;

            LiveRegisters r;
            r[LiveSlot::BatteryVoltage] = qint32(std::lround(battery * 10));
            r[LiveSlot::MpptCurrent] = qint32(std::lround(solar / battery * 10));
            r[LiveSlot::OutputVoltage] = 230;
            r[LiveSlot::OutputCurrent] = qint32(std::lround(load / 230 * 10));
            r[LiveSlot::GridVoltage] = qint32(std::lround(grid));
            r[LiveSlot::DcBusVoltage] = 380;
            r[LiveSlot::PvVoltage] = qint32(std::lround(pvVoltage * 10));
            r[LiveSlot::PvCurrent] = pvVoltage > 0 ? qint32(std::lround(solar / pvVoltage * 10)) : 0;
            r[LiveSlot::InverterTemperature] = qint32(std::lround(31 + 18 * load / 5000));
            r[LiveSlot::MpptTemperature] = qint32(std::lround(29 + 22 * solar / site.solarPeakW));
            r[LiveSlot::LoadPercent] = qint32(std::lround(load / 5000 * 100));
            r[LiveSlot::BatteryLevelRegister] = qint32(std::lround(std::clamp((battery - 48.0) / 8.0, 0.0, 1.0) * 100));
            if (roofFault)
                r[LiveSlot::MpptFault] = E::kRoofFaultCode;
            if (lastDay && site.name == E::kBarn && within(local, E::kBarnWarningFrom, E::kBarnWarningTo))
                r[LiveSlot::InverterWarning] = E::kBarnWarningCode;
            if (lastDay && site.name == E::kGarage && local.time() >= E::kGarageWarningFrom)
                r[LiveSlot::MpptWarning] = E::kGarageWarningCode;
            store.append({t, site.station, site.name, demo.intervalMs, r});
        }
    }
    store.flush();
    store.maintainNow();
}
