// The History window on a demo store of 8 devices with 30 days of 10 s
// samples (written into a temporary folder, or kept in --store):
//
//   day       from setDay() to both day charts painted, all devices
//             checked, a different day each run;
//   energy    from setDay() to the energy chart painted with its thirty
//             days, a different last day each run (the window forgets
//             the energy it read when the day changes);
//   and beside each, the store's reads of that view alone, as the window
//   makes them (a HistoryLoader of the benchmark's own), to tell reading
//   from drawing.
//
//   history_window [--runs N] [--devices N] [--store FILE]
//
// "Painted" is when the event loop has delivered the charts' paint events
// and has nothing more to draw: what someone in front of the window waits
// for, layouts posted by the change included. Times are medians; plain
// lines, one figure each. Beside each wall-clock median, the median of
// the CPU time the process took meanwhile: on a machine busy with other
// work it says more than the wall clock about what changed.

#include "history_chart_view.h"
#include "history_day.h"
#include "history_demo_store.h"
#include "history_energy_table.h"
#include "history_loader.h"
#include "history_reader.h"
#include "history_window.h"

#include <QApplication>
#include <QChartView>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QXYSeries>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr double kDayGoalMs = 100;
constexpr double kEnergyGoalMs = 200;
constexpr int kStoreDays = 30;
const QDate kLastDay(2026, 6, 21);

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// CPU time of the whole process, every thread, in milliseconds.
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Timing
{
    double wallMs = 0;
    double cpuMs = 0;
};

// Which of some widgets have been painted since the last reset.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(const QList<QWidget *> &widgets)
    {
        for (QWidget *w : widgets) {
            w->installEventFilter(this);
            m_painted.insert(w, false);
        }
    }

    void reset()
    {
        for (auto p = m_painted.begin(); p != m_painted.end(); ++p)
            p.value() = false;
    }
    bool allPainted() const
    {
        return std::all_of(m_painted.cbegin(), m_painted.cend(), [](bool painted) { return painted; });
    }
    int paints() const { return m_paints; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++m_paints;
            m_painted[watched] = true;
        }
        return false;
    }

private:
    QHash<QObject *, bool> m_painted;
    int m_paints = 0;
};

// From the change to the last paint it caused: the event loop runs until
// every watched widget has been painted, `done` holds, and a few rounds
// more bring no paint.
Timing untilPainted(PaintWatch &watch, const std::function<void()> &change, const std::function<bool()> &done)
{
    watch.reset();
    const double cpuFrom = processCpuMs();
    QElapsedTimer timer;
    timer.start();
    change();
    Timing last{msSince(timer), processCpuMs() - cpuFrom};
    int quietRounds = 0;
    while (timer.elapsed() < 30'000) {
        const int before = watch.paints();
        // While the window waits for its reads, so does this thread: the
        // reads have the processor to themselves.
        QCoreApplication::processEvents(done() ? QEventLoop::AllEvents : QEventLoop::WaitForMoreEvents);
        if (watch.paints() != before) {
            last = {msSince(timer), processCpuMs() - cpuFrom};
            quietRounds = 0;
        } else if (watch.allPainted() && done() && ++quietRounds >= 5) {
            break;
        }
    }
    return last;
}

void printFigure(const QString &what, const std::vector<Timing> &runs, double goal)
{
    std::vector<double> wall;
    std::vector<double> cpu;
    for (const Timing &t : runs) {
        wall.push_back(t.wallMs);
        cpu.push_back(t.cpuMs);
    }
    const double m = median(wall);
    std::printf("%s: median %.1f ms (min %.1f, max %.1f; CPU median %.1f ms); goal under %.0f ms: %s\n",
                qPrintable(what), m, *std::min_element(wall.cbegin(), wall.cend()),
                *std::max_element(wall.cbegin(), wall.cend()), median(cpu), goal, m < goal ? "met" : "missed");
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"runs", "Timed runs of each view (default 11).", "N", "11"});
    parser.addOption({"devices", "Devices in the store (default 8).", "N", "8"});
    parser.addOption({"store", "The store to use, written first if it is not there.", "file"});
    parser.addOption({"view", "day, energy or both (default), one alone to profile it.", "view", "both"});
    parser.process(app);
    const int runs = std::max(1, parser.value("runs").toInt());
    const int deviceCount = std::max(1, parser.value("devices").toInt());
    const QTimeZone zone("Europe/Berlin");

    QTemporaryDir dir;
    const QString path =
        parser.isSet("store") ? parser.value("store") : dir.filePath(QLatin1String(kHistoryFileName));
    if (!QFileInfo::exists(path)) {
        QElapsedTimer timer;
        timer.start();
        HistoryDemo demo;
        demo.lastDay = kLastDay;
        demo.days = kStoreDays;
        demo.zone = zone;
        demo.devices = deviceCount;
        WriteHistoryDemoStore(path, demo);
        std::printf("store: %d devices, %d days of 10 s samples, written in %.0f s\n", deviceCount, kStoreDays,
                    msSince(timer) / 1000);
    }

    HistoryWindow window(path, nullptr, zone);
    window.show();
    auto *power = window.findChild<HistoryChartView *>(QStringLiteral("powerChartView"));
    auto *voltage = window.findChild<HistoryChartView *>(QStringLiteral("batteryChartView"));
    auto *grid = window.findChild<HistoryChartView *>(QStringLiteral("gridChartView"));
    auto *energy = window.findChild<QChartView *>(QStringLiteral("solarEnergyChartView"));
    auto *output = window.findChild<QChartView *>(QStringLiteral("outputEnergyChartView"));
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("historyTabs"));
    if (!power || !voltage || !grid || !energy || !output || !tabs) {
        std::fprintf(stderr, "history_window: the window has no charts; is %s a store?\n", qPrintable(path));
        return 1;
    }
    // Laid out and painted once before anything is timed.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2000 || power->chart()->plotArea().width() < 100 || window.isLoading()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (settle.elapsed() > 30'000) {
            std::fprintf(stderr, "history_window: the window shows no day of %s\n", qPrintable(path));
            return 1;
        }
    }
    std::printf("window: %s platform, %dx%d, day plot %.0f px wide\n", qPrintable(QGuiApplication::platformName()),
                window.width(), window.height(), power->chart()->plotArea().width());

    HistoryReader reader(path);
    const QList<HistoryDevice> devices = reader.devices();
    const auto shown = [&window] { return !window.isLoading(); };
    const auto settled = [&window] {
        while (window.isLoading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    HistoryLoader loader(path);
    // The loader's reads from the call to the results, with the event loop
    // running as in the window.
    const auto readMs = [](const std::function<void(bool &)> &load) {
        bool done = false;
        QElapsedTimer timer;
        timer.start();
        load(done);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return msSince(timer);
    };

    const QString view = parser.value("view");

    // Day: the days before the last, a different one each run (the window
    // opened on the last); the first run only warms the file's pages.
    if (view != QLatin1String("energy")) {
        PaintWatch watch({power->viewport(), voltage->viewport(), grid->viewport()});
        std::vector<Timing> drawn;
        std::vector<double> read;
        for (int run = 0; run <= runs; ++run) {
            const QDate day = kLastDay.addDays(-1 - run % (kStoreDays - 1));
            const UtcSpan span = LocalDaySpan(day, zone);
            const Timing ms = untilPainted(watch, [&] { window.setDay(day); }, shown);
            const double readingMs = readMs([&](bool &done) {
                loader.load<DeviceDay>(
                    HistoryLoader::Day, devices,
                    [all = devices, span](const HistoryReader &r, const HistoryDevice &d) { return LoadDay(r, {d}, all, span).front(); },
                    [&done](const QList<DeviceDay> &) { done = true; });
            });
            if (run > 0) {
                drawn.push_back(ms);
                read.push_back(readingMs);
            }
        }
        printFigure(QStringLiteral("day view, %1 devices, one day loaded and drawn").arg(devices.size()), drawn, kDayGoalMs);
        qsizetype points = 0;
        qsizetype lines = 0;
        for (const HistoryChartView *chart : {power, voltage}) {
            for (const QAbstractSeries *series : chart->chart()->series()) {
                ++lines;
                points += static_cast<const QXYSeries *>(series)->count();
            }
        }
        std::printf("day view: the last day drawn as %lld points in %lld series\n", qlonglong(points), qlonglong(lines));
        // The goal is a series' day; the view draws a device's quantities
        // for every checked device.
        const double quantities = double(devices.size()) * double(int(DayPlots::Count));
        std::vector<double> wall;
        for (const Timing &t : drawn)
            wall.push_back(t.wallMs);
        const double perQuantity = median(wall) / quantities;
        std::printf("day view: per quantity of a device, median %.1f ms; goal a series' day under %.0f ms: %s\n",
                    perQuantity, kDayGoalMs, perQuantity < kDayGoalMs ? "met" : "missed");
        std::printf("day view: the store's reads alone, as the window makes them: median %.1f ms\n", median(read));
    }

    // Energy: thirty days ending with the last day or the one before, in
    // turn, so that each run is of thirty days with samples (but one).
    if (view != QLatin1String("day")) {
        tabs->setCurrentIndex(HistoryWindow::EnergyTab);
        settled();
        PaintWatch watch({energy->viewport(), output->viewport()});
        std::vector<Timing> drawn;
        std::vector<double> read;
        for (int run = 0; run <= runs; ++run) {
            const QDate day = kLastDay.addDays(-(run % 2));
            if (window.day() == day) {
                window.setDay(day.addDays(-2));
                settled();
            }
            const Timing ms = untilPainted(watch, [&] { window.setDay(day); }, shown);
            const QDate first = day.addDays(1 - kEnergyDays);
            const double readingMs = readMs([&](bool &done) {
                loader.load<QList<DeviceDayEnergy>>(
                    HistoryLoader::Energy, devices,
                    [first, day, zone](const HistoryReader &r, const HistoryDevice &d) { return r.dailyEnergy(d.id, first, day, zone); },
                    [&done](const QList<QList<DeviceDayEnergy>> &) { done = true; });
            });
            if (run > 0) {
                drawn.push_back(ms);
                read.push_back(readingMs);
            }
        }
        printFigure(QStringLiteral("energy view, %1 devices, %2 days loaded and drawn").arg(devices.size()).arg(kEnergyDays),
                    drawn, kEnergyGoalMs);
        std::printf("energy view: the store's reads alone, as the window makes them: median %.1f ms\n", median(read));
    }
    return 0;
}
