// The History window on stores written by the tests: the day view's lines
// hold what was recorded and break where a device did not answer, the
// pointer reads the values under it, a drag zooms and a double-click shows
// the whole day again, the days step by local days across the clock
// changes, the energy bars are the reader's, the fault table names what
// was recorded, the CSV export writes the checked devices, and a store
// that is missing, empty or not ours says so instead of empty charts. The
// keys draw each line as the chart does, whole and distinct for many
// devices; a day opens on its samples; dates carry the year across New
// Year; the fault timeline's bars run from appeared to cleared; and every
// value control has an accessible name.

#include "chart_dialogs.h"
#include "chart_key.h"
#include "fault_timeline_view.h"
#include "history_chart_view.h"
#include "history_plot.h"
#include "history_demo_store.h"
#include "history_reader.h"
#include "history_samples.h"
#include "history_store.h"
#include "history_window.h"
#include "message_box.h"

#include <QAccessible>
#include <QAbstractSpinBox>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QValueAxis>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <cmath>

namespace {

const QString kRoof = QStringLiteral("Roof");
const QString kShed = QStringLiteral("Shed");
constexpr qint64 kSecond = 1000;
constexpr qint64 kInterval = 10 * kSecond;

const QTimeZone &berlin()
{
    static const QTimeZone zone("Europe/Berlin");
    return zone;
}

// Local Berlin time on a date, in UTC milliseconds.
qint64 local(QDate date, int h, int m, int s = 0)
{
    return QDateTime(date, QTime(h, m, s), berlin()).toMSecsSinceEpoch();
}

const QDate kDay(2026, 6, 1);
const QDate kDayBefore(2026, 5, 31);

// Roof's k-th sample on kDay: every value moves with k, so that a point
// in the wrong place or of the wrong device shows.
LiveRegisters roofAt(int k, qint64 t)
{
    LiveRegisters r = RegistersWith({{LiveSlot::MpptCurrent, 100 + k},
                                     {LiveSlot::BatteryVoltage, 500 + k},
                                     {LiveSlot::OutputCurrent, 20 + k},
                                     {LiveSlot::OutputVoltage, 230},
                                     {LiveSlot::GridVoltage, 225 + k % 7}});
    if (t >= local(kDay, 12, 3) && t < local(kDay, 12, 4))
        r[LiveSlot::InverterFault] = 5;
    if (t >= local(kDay, 12, 14))
        r[LiveSlot::MpptWarning] = 3;
    return r;
}

// A store in a fresh folder:
// - Roof on kDay from 12:00:00 to 12:09:50 and from 12:12:00 to 12:14:50,
//   silent in between; inverter fault 5 from 12:03 to 12:04, MPPT warning
//   3 from 12:14 to its last sample;
// - Shed the whole of the day before (steady 100 W solar, 230 W out) and
//   on into kDay until 00:03:00, with inverter warning 12 from 23:58 to
//   00:02.
class WindowStore
{
public:
    WindowStore()
    {
        VirtualUtcClock clock(local(kDay, 23, 0));
        HistorySettings settings;
        settings.nowUtcMs = clock.function();
        HistoryStore store(path(), settings);
        int k = 0;
        for (qint64 t = local(kDay, 12, 0); t < local(kDay, 12, 15); t += kInterval) {
            if (t >= local(kDay, 12, 10) && t < local(kDay, 12, 12)) {
                store.append(SilenceAt(t, kRoof));
                continue;
            }
            const LiveRegisters r = roofAt(k++, t);
            store.append(SampleAt(t, kRoof, r));
            roof.append({t, r});
        }
        for (qint64 t = local(kDay.addDays(-2), 23, 59, 50); t <= local(kDay, 0, 3); t += kInterval) {
            LiveRegisters r = RegistersWith({{LiveSlot::MpptCurrent, 20},
                                             {LiveSlot::BatteryVoltage, 500},
                                             {LiveSlot::OutputCurrent, 10},
                                             {LiveSlot::OutputVoltage, 230},
                                             {LiveSlot::GridVoltage, 231}});
            if (t >= local(kDayBefore, 23, 58) && t < local(kDay, 0, 2))
                r[LiveSlot::InverterWarning] = 12;
            store.append(SampleAt(t, kShed, r, int(kInterval), 2));
        }
        store.flush();
    }

    QString path() const { return m_dir.filePath(QLatin1String(kHistoryFileName)); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    qint64 deviceId(const QString &name) const
    {
        HistoryReader reader(path());
        for (const HistoryDevice &d : reader.devices()) {
            if (d.name == name)
                return d.id;
        }
        return -1;
    }

    // Roof's answered samples in time order.
    QList<std::pair<qint64, LiveRegisters>> roof;

private:
    QTemporaryDir m_dir;
};

template<typename T>
T *child(QWidget &window, const char *name)
{
    T *found = window.findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no %s", name);
    return found;
}

QChart *chartOf(QWidget &window, const char *viewName)
{
    return child<QChartView>(window, viewName)->chart();
}

// The stretches of one line, in the order drawn.
QList<QLineSeries *> seriesNamed(QChart *chart, const QString &name)
{
    QList<QLineSeries *> found;
    for (QAbstractSeries *s : chart->series()) {
        if (s->name() == name)
            found.append(qobject_cast<QLineSeries *>(s));
    }
    return found;
}

QCheckBox *deviceCheck(QWidget &window, const QString &name)
{
    for (QCheckBox *check : window.findChildren<QCheckBox *>(QStringLiteral("deviceCheck"))) {
        if (check->text().startsWith(name + QLatin1Char(' ')))
            return check;
    }
    return nullptr;
}

void showTab(QWidget &window, HistoryWindow::Tab tab)
{
    child<QTabWidget>(window, "historyTabs")->setCurrentIndex(tab);
}

// What the window reads, read and shown, and the charts laid out for it
// (their axes' labels take the room they need for the values read).
bool loaded(HistoryWindow &window)
{
    if (!QTest::qWaitFor([&] { return !window.isLoading(); }, 20'000))
        return false;
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return true;
}

// Shown, its charts laid out and filled.
bool showLaidOut(HistoryWindow &window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    auto *view = child<HistoryChartView>(window, "powerChartView");
    return QTest::qWaitFor([&] { return view->chart()->plotArea().width() > 100; }) && loaded(window);
}

// Where a time of the shown stretch is on the view, half way down.
QPoint pointAt(HistoryChartView *view, qint64 utcMs)
{
    const QRectF plot = view->chart()->plotArea();
    const double from = double(view->timeAxis()->min().toMSecsSinceEpoch());
    const double to = double(view->timeAxis()->max().toMSecsSinceEpoch());
    return QPointF(plot.left() + (double(utcMs) - from) / (to - from) * plot.width(), plot.center().y()).toPoint();
}

void sendMouse(HistoryChartView *view, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease || button == Qt::NoButton ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &event);
}

UtcSpan axisSpan(HistoryChartView *view)
{
    return {view->timeAxis()->min().toMSecsSinceEpoch(), view->timeAxis()->max().toMSecsSinceEpoch()};
}

QStringList keyLabels(QWidget &window, const char *keyName)
{
    QStringList labels;
    for (const ChartKey::Entry &entry : child<ChartKey>(window, keyName)->entries())
        labels << entry.label;
    return labels;
}

// A store of the demo's devices over a day, or over `days` up to it.
QString writeDemo(const QTemporaryDir &dir, int devices, QDate last = QDate(2026, 6, 21), int days = 1)
{
    const QString path = dir.filePath(QLatin1String(kHistoryFileName));
    HistoryDemo demo;
    demo.lastDay = last;
    demo.days = days;
    demo.devices = devices;
    demo.zone = berlin();
    WriteHistoryDemoStore(path, demo);
    return path;
}

// How many pixels of the key's drawing along its sample's middle are
// drawn, and how many are the background, from left to right.
std::pair<int, int> sampleCoverage(const QImage &image, const QRect &sample)
{
    const QRgb background = image.pixel(sample.left(), sample.top());
    int drawn = 0;
    int blank = 0;
    for (int x = sample.left(); x <= sample.right(); ++x)
        (image.pixel(x, sample.center().y()) == background ? blank : drawn)++;
    return {drawn, blank};
}

QStringList csvLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestHistoryWindow : public QObject
{
    Q_OBJECT

private slots:
    // Each line holds Roof's recorded values at their times, nothing
    // else; silence is no point at all.
    void dayViewHoldsRecordedValues_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QByteArray>("view");
        QTest::addColumn<QString>("key");
        QTest::newRow("solar") << QStringLiteral("Roof solar") << QByteArray("powerChartView") << QStringLiteral("solar_power");
        QTest::newRow("output") << QStringLiteral("Roof output") << QByteArray("powerChartView") << QStringLiteral("output_power");
        QTest::newRow("battery") << kRoof << QByteArray("batteryChartView") << QStringLiteral("battery_voltage");
        QTest::newRow("grid") << kRoof << QByteArray("gridChartView") << QStringLiteral("grid_voltage");
    }

    void dayViewHoldsRecordedValues()
    {
        QFETCH(QString, line);
        QFETCH(QByteArray, view);
        QFETCH(QString, key);
        WindowStore store;
        HistoryWindow window(store.path(), nullptr, berlin());
        QCOMPARE(window.day(), kDay);
        QVERIFY(loaded(window));

        PlotPoints drawn;
        for (QLineSeries *s : seriesNamed(chartOf(window, view.constData()), line))
            drawn += s->points();
        PlotPoints recorded;
        const LiveQuantity *quantity = FindLiveQuantity(key);
        for (const auto &[t, registers] : store.roof)
            recorded.append(QPointF(double(t), registers.value(*quantity)));
        QCOMPARE(drawn, recorded);
    }

    void gapBreaksTheLine()
    {
        WindowStore store;
        HistoryWindow window(store.path(), nullptr, berlin());
        QVERIFY(showLaidOut(window));
        QChart *power = chartOf(window, "powerChartView");
        const QList<QLineSeries *> roof = seriesNamed(power, QStringLiteral("Roof solar"));
        QCOMPARE(roof.size(), 2);
        QCOMPARE(qint64(roof[0]->points().back().x()), local(kDay, 12, 9, 50));
        QCOMPARE(qint64(roof[1]->points().front().x()), local(kDay, 12, 12));
        QCOMPARE(seriesNamed(power, QStringLiteral("Shed solar")).size(), 1);
        // One key entry for a line however many stretches it has.
        QCOMPARE(keyLabels(window, "powerKey").count(QStringLiteral("Roof solar")), 1);
    }

    void uncheckedDeviceLeavesTheCharts()
    {
        WindowStore store;
        HistoryWindow window(store.path(), nullptr, berlin());
        QCheckBox *shed = deviceCheck(window, kShed);
        QVERIFY(shed && shed->isChecked());
        shed->setChecked(false);
        QVERIFY(loaded(window));
        for (const char *view : {"powerChartView", "batteryChartView", "gridChartView"}) {
            for (QAbstractSeries *s : chartOf(window, view)->series())
                QVERIFY2(!s->name().startsWith(kShed), qPrintable(s->name()));
        }
        shed->setChecked(true);
        QVERIFY(loaded(window));
        QCOMPARE(seriesNamed(chartOf(window, "batteryChartView"), kShed).size(), 1);
    }

    // The pointer's time, each device's values then, and a dash where the
    // device was silent.
    void readoutFollowsThePointer_data()
    {
        // Zoomed in first, for a second or two a pixel.
        QTest::addColumn<QTime>("from");
        QTest::addColumn<QTime>("to");
        QTest::addColumn<QTime>("at");
        QTest::addColumn<QString>("roof");
        QTest::addColumn<QString>("shed");
        // k = 30 at 12:05:00: 13.0 A x 53.0 V, 5.0 A x 230 V.
        QTest::newRow("recorded")
            << QTime(11, 55) << QTime(12, 20) << QTime(12, 5, 5) << QStringLiteral("Roof: solar 689 W · output 1150 W · battery 53.0 V · grid 227 V")
            << QStringLiteral("Shed: solar – · output – · battery – · grid –");
        QTest::newRow("in the gap") << QTime(11, 55) << QTime(12, 20) << QTime(12, 11) << QStringLiteral("Roof: solar – · output – · battery – · grid –")
                                    << QStringLiteral("Shed: solar –");
        QTest::newRow("shed after midnight")
            << QTime(0, 0) << QTime(0, 20) << QTime(0, 1) << QStringLiteral("Roof: solar –") << QStringLiteral("Shed: solar 100 W · output 230 W · battery 50.0 V · grid 231 V");
    }

    void readoutFollowsThePointer()
    {
        QFETCH(QTime, from);
        QFETCH(QTime, to);
        QFETCH(QTime, at);
        QFETCH(QString, roof);
        QFETCH(QString, shed);
        WindowStore store;
        HistoryWindow window(store.path(), nullptr, berlin());
        QVERIFY(showLaidOut(window));
        auto *view = child<HistoryChartView>(window, "powerChartView");
        emit view->zoomRequested(QDateTime(kDay, from, berlin()).toMSecsSinceEpoch(), QDateTime(kDay, to, berlin()).toMSecsSinceEpoch());
        const qint64 t = QDateTime(kDay, at, berlin()).toMSecsSinceEpoch();
        // Where the pointer is, to the pixel, is the time the readout tells.
        const QPoint where = pointAt(view, t);
        sendMouse(view, QEvent::MouseMove, where);
        const QString text = child<QLabel>(window, "readoutText")->text();
        QVERIFY2(text.contains(LocalTimeText(*view->timeAt(where), berlin(), false)), qPrintable(text));
        QVERIFY2(text.contains(roof), qPrintable(text));
        QVERIFY2(text.contains(shed), qPrintable(text));
    }

    // A drag over the power chart zooms both charts to the stretch dragged
    // across, and the lines are drawn for it; a double-click shows the
    // whole day again.
    void dragZoomsDoubleClickResets()
    {
        WindowStore store;
        HistoryWindow window(store.path(), nullptr, berlin());
        QVERIFY(showLaidOut(window));
        auto *power = child<HistoryChartView>(window, "powerChartView");
        auto *voltage = child<HistoryChartView>(window, "batteryChartView");
        const UtcSpan day{local(kDay, 0, 0), local(kDay.addDays(1), 0, 0)};

        const QPoint start = pointAt(power, local(kDay, 12, 1));
        const QPoint end = pointAt(power, local(kDay, 12, 6));
        const UtcSpan dragged{*power->timeAt(start), *power->timeAt(end)};
        sendMouse(power, QEvent::MouseButtonPress, start, Qt::LeftButton);
        sendMouse(power, QEvent::MouseMove, end, Qt::LeftButton);
        sendMouse(power, QEvent::MouseButtonRelease, end, Qt::LeftButton);
        // Out to round times around the drag, for round ticks: five
        // minutes take steps of half a minute at least.
        const UtcSpan shown = window.shownSpan();
        QVERIFY(shown.fromMs <= dragged.fromMs && shown.fromMs > dragged.fromMs - 5 * 60 * kSecond);
        QVERIFY(shown.toMs >= dragged.toMs && shown.toMs < dragged.toMs + 5 * 60 * kSecond);
        QCOMPARE(shown.fromMs % (30 * kSecond), 0);
        QCOMPARE(shown.toMs % (30 * kSecond), 0);
        QCOMPARE(axisSpan(power), shown);
        QCOMPARE(axisSpan(voltage), shown);
        // Only the stretch and one sample either side of it.
        for (QLineSeries *s : seriesNamed(power->chart(), QStringLiteral("Roof solar"))) {
            for (const QPointF &p : s->points()) {
                QVERIFY(qint64(p.x()) >= shown.fromMs - kInterval);
                QVERIFY(qint64(p.x()) <= shown.toMs + kInterval);
            }
        }

        sendMouse(voltage, QEvent::MouseButtonDblClick, pointAt(voltage, local(kDay, 12, 3)), Qt::LeftButton);
        QCOMPARE(window.shownSpan(), day);
        QCOMPARE(axisSpan(power), day);
        QCOMPARE(axisSpan(voltage), day);
    }

    // Next and previous step by one local day, 23 or 25 hours long where
    // the clocks change.
    void previousNextStepByLocalDays_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<qint64>("nextFrom");
        QTest::addColumn<qint64>("nextTo");
        QTest::addColumn<qint64>("beforeFrom");
        QTest::addColumn<qint64>("beforeTo");
        QTest::newRow("into the day the clocks go forward")
            << QDate(2026, 3, 28) << UtcMs("2026-03-28T23:00:00Z") << UtcMs("2026-03-29T22:00:00Z")
            << UtcMs("2026-03-26T23:00:00Z") << UtcMs("2026-03-27T23:00:00Z");
        QTest::newRow("into the day the clocks go back")
            << QDate(2026, 10, 24) << UtcMs("2026-10-24T22:00:00Z") << UtcMs("2026-10-25T23:00:00Z")
            << UtcMs("2026-10-22T22:00:00Z") << UtcMs("2026-10-23T22:00:00Z");
        QTest::newRow("back over the day the clocks go back")
            << QDate(2026, 10, 26) << UtcMs("2026-10-26T23:00:00Z") << UtcMs("2026-10-27T23:00:00Z")
            << UtcMs("2026-10-24T22:00:00Z") << UtcMs("2026-10-25T23:00:00Z");
    }

    void previousNextStepByLocalDays()
    {
        QFETCH(QDate, start);
        QFETCH(qint64, nextFrom);
        QFETCH(qint64, nextTo);
        QFETCH(qint64, beforeFrom);
        QFETCH(qint64, beforeTo);
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(kHistoryFileName));
        {
            // Samples far enough apart for the days asked to be offered.
            HistorySettings settings;
            settings.nowUtcMs = [] { return UtcMs("2026-11-10T00:00:00Z"); };
            HistoryStore store(path, settings);
            store.append(SampleAt(UtcMs("2026-03-01T12:00:00Z"), kRoof, RegistersWith({})));
            store.append(SampleAt(UtcMs("2026-11-05T12:00:00Z"), kRoof, RegistersWith({})));
            store.flush();
        }
        HistoryWindow window(path, nullptr, berlin());
        window.setDay(start);
        QCOMPARE(window.day(), start);
        auto *view = child<HistoryChartView>(window, "powerChartView");

        QTest::mouseClick(child<QPushButton>(window, "nextDayButton"), Qt::LeftButton);
        QCOMPARE(window.day(), start.addDays(1));
        QCOMPARE(axisSpan(view), (UtcSpan{nextFrom, nextTo}));
        QCOMPARE(axisSpan(child<HistoryChartView>(window, "gridChartView")), (UtcSpan{nextFrom, nextTo}));

        QTest::mouseClick(child<QPushButton>(window, "previousDayButton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(window, "previousDayButton"), Qt::LeftButton);
        QCOMPARE(window.day(), start.addDays(-1));
        QCOMPARE(axisSpan(view), (UtcSpan{beforeFrom, beforeTo}));
        QCOMPARE(child<QDateEdit>(window, "dayEdit")->date(), start.addDays(-1));
    }

    // Each bar is the reader's energy of that device and day; a day not
    // recorded whole is marked on its bars and its date.
    void energyBarsAreTheReadersDailyEnergy()
    {
        WindowStore store;
        HistoryWindow window(store.path(), nullptr, berlin());
        showTab(window, HistoryWindow::EnergyTab);
        QVERIFY(loaded(window));
        // Solar in one chart, output in the other.
        QList<QBarSet *> sets;
        QAbstractBarSeries *bars = nullptr;
        for (const char *view : {"solarEnergyChartView", "outputEnergyChartView"}) {
            QCOMPARE(chartOf(window, view)->series().size(), 1);
            bars = qobject_cast<QAbstractBarSeries *>(chartOf(window, view)->series().front());
            QVERIFY(bars);
            sets += bars->barSets();
        }
        QChart *chart = chartOf(window, "solarEnergyChartView");

        HistoryReader reader(store.path());
        const QDate first = kDay.addDays(-29);
        int checkedSets = 0;
        for (const QString &device : {kRoof, kShed}) {
            const QList<DeviceDayEnergy> days = reader.dailyEnergy(store.deviceId(device), first, kDay, berlin());
            QCOMPARE(days.size(), 30);
            for (QBarSet *set : std::as_const(sets)) {
                const bool solar = set->label() == device + QStringLiteral(" solar");
                if (!solar && set->label() != device + QStringLiteral(" output"))
                    continue;
                ++checkedSets;
                QCOMPARE(set->count(), 30);
                for (int i = 0; i < 30; ++i) {
                    QCOMPARE(set->at(i), solar ? days[i].solarKWh : days[i].outputKWh);
                    QCOMPARE(set->isBarSelected(i), !days[i].complete);
                }
            }
        }
        QCOMPARE(checkedSets, 4);
        // Shed's day before was recorded whole: 100 W and 230 W all day.
        QCOMPARE(reader.dailyEnergy(store.deviceId(kShed), kDayBefore, kDayBefore, berlin()).front().solarKWh, 2.4);

        auto *dates = qobject_cast<QBarCategoryAxis *>(chart->axes(Qt::Horizontal).front());
        QVERIFY(dates);
        QCOMPARE(dates->count(), 30);
        // Roof has nothing the day before: incomplete.
        QCOMPARE(dates->at(28), QStringLiteral("05-31*"));
        // The year on the first date.
        QCOMPARE(dates->at(0), QStringLiteral("2026-05-03*"));
        QVERIFY(!child<QLabel>(window, "energyNote")->text().isEmpty());
        // Pointing at any bar of a day reads that day of every device.
        emit bars->hovered(true, 28, bars->barSets().back());
        QCOMPARE(child<QLabel>(window, "energyReadout")->text(),
                 QStringLiteral("%1: Roof solar 0.00 kWh, output 0.00 kWh (not recorded whole) · Shed solar 2.40 kWh, "
                                "output 5.52 kWh")
                     .arg(kDayBefore.toString(QStringLiteral("ddd yyyy-MM-dd"))));
        // Shed alone: that day was recorded whole.
        deviceCheck(window, kRoof)->setChecked(false);
        QVERIFY(loaded(window));
        dates = qobject_cast<QBarCategoryAxis *>(chart->axes(Qt::Horizontal).front());
        QCOMPARE(dates->at(28), QStringLiteral("05-31"));
        QCOMPARE(dates->at(29), QStringLiteral("06-01*"));
    }

    // Every event of the range with its text and local times; one that
    // began the evening before shows when it really began.
    void faultTableListsEvents()
    {
        WindowStore store;
        HistoryWindow window(store.path(), nullptr, berlin());
        showTab(window, HistoryWindow::FaultTab);
        QVERIFY(loaded(window));
        auto *table = child<QTableWidget>(window, "faultTable");
        const auto row = [table](int r) {
            QStringList cells;
            for (int c = 0; c < table->columnCount(); ++c)
                cells << table->item(r, c)->text();
            return cells;
        };
        const QStringList shedWarning{kShed, QStringLiteral("Inverter warning"), QStringLiteral("12"),
                                      QStringLiteral("Synchronization Failure"), QStringLiteral("2026-05-31 23:58:00"),
                                      QStringLiteral("2026-06-01 00:02:00")};
        const QStringList roofFault{kRoof, QStringLiteral("Inverter fault"), QStringLiteral("5"),
                                    QStringLiteral("Output Current Limited"), QStringLiteral("2026-06-01 12:03:00"),
                                    QStringLiteral("2026-06-01 12:04:00")};
        const QStringList roofWarning{kRoof, QStringLiteral("MPPT warning"), QStringLiteral("3"),
                                      QStringLiteral("Output Over Current"), QStringLiteral("2026-06-01 12:14:00"),
                                      QStringLiteral("still present")};
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(row(0), shedWarning);
        QCOMPARE(row(1), roofFault);
        QCOMPARE(row(2), roofWarning);

        // The thirty days hold the same; without Roof, Shed's alone.
        child<QComboBox>(window, "faultRangeCombo")->setCurrentIndex(1);
        QVERIFY(loaded(window));
        QCOMPARE(table->rowCount(), 3);
        deviceCheck(window, kRoof)->setChecked(false);
        QVERIFY(loaded(window));
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(row(0), shedWarning);

        // The day before: Shed's warning was still there when it ended.
        child<QComboBox>(window, "faultRangeCombo")->setCurrentIndex(0);
        window.setDay(kDayBefore);
        QVERIFY(loaded(window));
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(row(0).back(), QStringLiteral("still present at the end of the range"));
    }

    // The checked devices' rows under one header, of what the tab shows.
    void exportWritesCheckedDevices_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("month");
        QTest::addColumn<QStringList>("unchecked");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<int>("daysBack");
        QTest::newRow("day, both") << int(HistoryWindow::DayTab) << false << QStringList{} << QStringLiteral("device,time,")
                                   << QStringList{kRoof, kShed} << 0;
        QTest::newRow("day, Roof alone") << int(HistoryWindow::DayTab) << false << QStringList{kShed}
                                         << QStringLiteral("device,time,") << QStringList{kRoof} << 0;
        QTest::newRow("energy: a row a day") << int(HistoryWindow::EnergyTab) << false << QStringList{}
                                             << QStringLiteral("device,date,solar_energy (kWh),") << QStringList{kRoof, kShed} << 29;
        QTest::newRow("faults of thirty days") << int(HistoryWindow::FaultTab) << true << QStringList{kRoof}
                                               << QStringLiteral("device,time,") << QStringList{kShed} << 29;
    }

    void exportWritesCheckedDevices()
    {
        QFETCH(int, tab);
        QFETCH(bool, month);
        QFETCH(QStringList, unchecked);
        QFETCH(QString, header);
        QFETCH(QStringList, devices);
        QFETCH(int, daysBack);
        WindowStore store;
        HistoryWindow window(store.path(), nullptr, berlin());
        for (const QString &name : unchecked)
            deviceCheck(window, name)->setChecked(false);
        showTab(window, HistoryWindow::Tab(tab));
        child<QComboBox>(window, "faultRangeCombo")->setCurrentIndex(month ? 1 : 0);

        const QString path = store.filePath(QStringLiteral("export.csv"));
        ChartDialogDriver dialogs;
        int asked = 0;
        dialogs.saveFile = [&](const SaveFileRequest &request) {
            ++asked;
            return request.defaultSuffix == QLatin1String("csv") ? path : QString();
        };
        MessageRecorder messages;
        QTest::mouseClick(child<QPushButton>(window, "exportButton"), Qt::LeftButton);
        QCOMPARE(asked, 1);
        // Written away from the GUI thread: the button waits meanwhile.
        QVERIFY(window.isExporting());
        QVERIFY(!child<QPushButton>(window, "exportButton")->isEnabled());
        QTRY_VERIFY(!window.isExporting());
        QVERIFY(child<QPushButton>(window, "exportButton")->isEnabled());
        QCOMPARE(messages.texts(), QStringList());

        const QStringList lines = csvLines(path);
        QVERIFY(!lines.isEmpty());
        QVERIFY2(lines.front().startsWith(header), qPrintable(lines.front()));
        QSet<QString> inFile;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QVERIFY2(!lines[i].startsWith(QLatin1String("device,")), "one header only");
            inFile.insert(lines[i].section(QLatin1Char(','), 0, 0));
        }
        QCOMPARE(inFile, QSet<QString>(devices.cbegin(), devices.cend()));

        HistoryReader reader(store.path());
        qsizetype expected = 0;
        const UtcSpan span = LocalDaysSpan(kDay.addDays(-daysBack), kDay, berlin());
        for (const QString &name : devices)
            expected += tab == HistoryWindow::EnergyTab ? 30 : reader.rowCount(store.deviceId(name), span.fromMs, span.toMs);
        QCOMPARE(lines.size() - 1, expected);
        const QString status = child<QLabel>(window, "statusText")->text();
        QVERIFY2(status.contains(QString::number(expected)) && status.contains(QStringLiteral("export.csv")), qPrintable(status));
    }

    // Nothing written, nothing claimed: a message on failure, no dialog
    // without a device, nothing at all when the dialog is cancelled.
    void exportThatCannotHappen()
    {
        WindowStore store;
        HistoryWindow window(store.path(), nullptr, berlin());
        ChartDialogDriver dialogs;
        QString answer = store.filePath(QStringLiteral("no such folder/export.csv"));
        int asked = 0;
        dialogs.saveFile = [&](const SaveFileRequest &) {
            ++asked;
            return answer;
        };
        MessageRecorder messages;
        auto *exportButton = child<QPushButton>(window, "exportButton");
        auto *status = child<QLabel>(window, "statusText");

        QTest::mouseClick(exportButton, Qt::LeftButton);
        QTRY_VERIFY(!window.isExporting());
        QCOMPARE(messages.messages().size(), 1);
        QCOMPARE(messages.messages().front().icon, MessageIcon::Error);
        QVERIFY2(messages.texts().front().contains(QStringLiteral("not exported")), qPrintable(messages.texts().front()));
        QVERIFY(status->text().isEmpty());
        QVERIFY(!QFile::exists(answer));

        messages.clear();
        answer.clear();
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QCOMPARE(asked, 2);
        QVERIFY(messages.texts().isEmpty());
        QVERIFY(status->text().isEmpty());

        deviceCheck(window, kRoof)->setChecked(false);
        deviceCheck(window, kShed)->setChecked(false);
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QCOMPARE(asked, 2);
        QCOMPARE(messages.messages().size(), 1);
    }

    // A store that is not there or holds nothing is no error; one that
    // cannot be read says why. Either way, no charts.
    void withoutHistory_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("asStore");
        QTest::addColumn<QString>("message");
        QTest::newRow("no file") << QByteArray() << false << QStringLiteral("No history recorded yet.");
        QTest::newRow("empty file") << QByteArray("") << false << QStringLiteral("No history recorded yet.");
        QTest::newRow("store without samples") << QByteArray() << true << QStringLiteral("No history recorded yet.");
        QTest::newRow("not a store") << QByteArray("these are not the bytes of an SQLite file, not by a long way")
                                     << false << QStringLiteral("The history cannot be shown: ");
    }

    void withoutHistory()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, asStore);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(kHistoryFileName));
        if (asStore) {
            HistoryStore store(path, {});
            store.flush();
        } else if (!content.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        HistoryWindow window(path, nullptr, berlin());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *label = child<QLabel>(window, "historyMessage");
        QVERIFY2(label->text().startsWith(message), qPrintable(label->text()));
        QVERIFY(label->isVisible());
        QVERIFY(!child<QTabWidget>(window, "historyTabs")->isVisible());
        QVERIFY(!child<QPushButton>(window, "exportButton")->isEnabled());
    }

    // Opened before anything was recorded, Refresh finds what came since.
    void refreshReadsWhatCameSince()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(kHistoryFileName));
        HistoryWindow window(path, nullptr, berlin());
        QVERIFY(window.findChildren<QCheckBox *>(QStringLiteral("deviceCheck")).isEmpty());
        {
            HistorySettings settings;
            settings.nowUtcMs = [] { return UtcMs("2026-06-01T12:00:00Z"); };
            HistoryStore store(path, settings);
            store.append(SampleAt(UtcMs("2026-06-01T10:00:00Z"), kRoof, RegistersWith({{LiveSlot::BatteryVoltage, 512}})));
            store.flush();
        }
        QTest::mouseClick(child<QPushButton>(window, "refreshButton"), Qt::LeftButton);
        QCOMPARE(window.findChildren<QCheckBox *>(QStringLiteral("deviceCheck")).size(), 1);
        QCOMPARE(child<QStackedWidget>(window, "historyPages")->currentWidget(), child<QTabWidget>(window, "historyTabs"));
        QCOMPARE(window.day(), kDay);
    }

    // The lines keep their series from day to day: what a day without a
    // gap, or without a device's samples, shows holds nothing of the day
    // before, and coming back shows that day as it was.
    void linesFollowTheDayShown()
    {
        WindowStore store;
        HistoryWindow window(store.path(), nullptr, berlin());
        QVERIFY(showLaidOut(window));
        QChart *power = chartOf(window, "powerChartView");
        QCOMPARE(seriesNamed(power, QStringLiteral("Roof solar")).size(), 2);

        window.setDay(kDayBefore);
        QVERIFY(loaded(window));
        // Roof recorded nothing that day: no points, no key entry.
        for (QLineSeries *s : seriesNamed(power, QStringLiteral("Roof solar")))
            QCOMPARE(s->count(), 0);
        QVERIFY(!keyLabels(window, "powerKey").contains(QStringLiteral("Roof solar")));
        QVERIFY(keyLabels(window, "powerKey").contains(QStringLiteral("Shed solar")));
        const QList<QLineSeries *> shed = seriesNamed(power, QStringLiteral("Shed solar"));
        QCOMPARE(shed.size(), 1);
        QVERIFY(shed.front()->count() > 0);
        for (const QPointF &p : shed.front()->points()) {
            QVERIFY(qint64(p.x()) >= local(kDayBefore, 0, 0) - kInterval);
            QVERIFY(qint64(p.x()) <= local(kDay, 0, 0) + kInterval);
        }

        window.setDay(kDay);
        QVERIFY(loaded(window));
        const QList<QLineSeries *> roof = seriesNamed(power, QStringLiteral("Roof solar"));
        QCOMPARE(roof.size(), 2);
        PlotPoints drawn;
        for (QLineSeries *s : roof)
            drawn += s->points();
        PlotPoints recorded;
        for (const auto &[t, registers] : store.roof)
            recorded.append(QPointF(double(t), registers.value(*FindLiveQuantity(QStringLiteral("solar_power")))));
        QCOMPARE(drawn, recorded);
    }

    // While a day is read the charts show that day's axes and nothing of
    // the day before, the readout and the pointer say it is loading, and
    // whoever listens hears once that it began and once that it ended.
    void loadingIsShownMeanwhile()
    {
        WindowStore store;
        HistoryWindow window(store.path(), nullptr, berlin());
        QVERIFY(showLaidOut(window));
        QSignalSpy loading(&window, &HistoryWindow::loadingChanged);
        auto *power = child<HistoryChartView>(window, "powerChartView");
        auto *readout = child<QLabel>(window, "readoutText");

        window.setDay(kDayBefore);
        QVERIFY(window.isLoading());
        QCOMPARE(axisSpan(power), (UtcSpan{local(kDayBefore, 0, 0), local(kDay, 0, 0)}));
        for (QAbstractSeries *s : power->chart()->series())
            QCOMPARE(qobject_cast<QLineSeries *>(s)->count(), 0);
        QCOMPARE(readout->text(), QStringLiteral("Loading…"));
        QCOMPARE(window.cursor().shape(), Qt::BusyCursor);

        QVERIFY(loaded(window));
        QVERIFY(!readout->text().contains(QStringLiteral("Loading")));
        QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
        QVERIFY(seriesNamed(power->chart(), QStringLiteral("Shed solar")).front()->count() > 0);
        QCOMPARE(loading.size(), 2);
        QCOMPARE(loading[0][0].toBool(), true);
        QCOMPARE(loading[1][0].toBool(), false);
    }

    // A day chosen and left again before it was read: the day shown is
    // the last one chosen, although the read of the one before takes
    // longer (Shed's whole day against a few minutes) and ends later.
    void dayReadOfAnotherDayIsNeverShown()
    {
        WindowStore store;
        HistoryWindow window(store.path(), nullptr, berlin());
        QVERIFY(showLaidOut(window));
        window.setDay(kDayBefore);
        window.setDay(kDay);
        QVERIFY(loaded(window));
        QChart *power = chartOf(window, "powerChartView");
        for (QAbstractSeries *s : power->series()) {
            for (const QPointF &p : qobject_cast<QLineSeries *>(s)->points())
                QVERIFY2(qint64(p.x()) >= local(kDay, 0, 0) - kInterval, qPrintable(s->name()));
        }
        QCOMPARE(seriesNamed(power, QStringLiteral("Roof solar")).size(), 2);
    }

    // Thirty days of energy asked for on the energy tab, then another day
    // chosen on the day tab before they were read: what comes back is not
    // taken for the new day's energy.
    void energyReadOfAnotherDayIsNeverShown()
    {
        WindowStore store;
        HistoryWindow window(store.path(), nullptr, berlin());
        showTab(window, HistoryWindow::EnergyTab);
        QVERIFY(window.isLoading());
        showTab(window, HistoryWindow::DayTab);
        window.setDay(kDayBefore);
        QVERIFY(loaded(window));
        showTab(window, HistoryWindow::EnergyTab);
        QVERIFY(loaded(window));

        auto *bars = qobject_cast<QAbstractBarSeries *>(chartOf(window, "solarEnergyChartView")->series().front());
        QVERIFY(bars);
        HistoryReader reader(store.path());
        const QList<DeviceDayEnergy> days =
            reader.dailyEnergy(store.deviceId(kShed), kDayBefore.addDays(-29), kDayBefore, berlin());
        for (QBarSet *set : bars->barSets()) {
            if (set->label() != QStringLiteral("Shed solar"))
                continue;
            QCOMPARE(set->count(), 30);
            for (int i = 0; i < 30; ++i)
                QCOMPARE(set->at(i), days[i].solarKWh);
            // The last bar is the whole day before, not the few minutes
            // after midnight.
            QCOMPARE(set->at(29), 2.4);
        }
    }

    // Closed while thirty days of faults are read: it goes at once, and
    // the reads under way end before what they would report to does.
    void closedWhileReading()
    {
        WindowStore store;
        auto *window = new HistoryWindow(store.path(), nullptr, berlin());
        showTab(*window, HistoryWindow::FaultTab);
        child<QComboBox>(*window, "faultRangeCombo")->setCurrentIndex(1);
        QVERIFY(window->isLoading());
        QPointer<HistoryWindow> guard(window);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
        QCoreApplication::processEvents();
    }

    // Closed while the file is written: the file is still written whole.
    void closedWhileExporting()
    {
        WindowStore store;
        auto *window = new HistoryWindow(store.path(), nullptr, berlin());
        const QString path = store.filePath(QStringLiteral("export.csv"));
        ChartDialogDriver dialogs;
        dialogs.saveFile = [&](const SaveFileRequest &) { return path; };
        MessageRecorder messages;
        window->exportCsv();
        QVERIFY(window->isExporting());
        QPointer<HistoryWindow> guard(window);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
        QThreadPool::globalInstance()->waitForDone();
        const QStringList lines = csvLines(path);
        QVERIFY(lines.size() > 1);
        QVERIFY(messages.texts().isEmpty());
    }

    // Every line in each day chart's key, as it is drawn: solar solid and
    // output dashed in the device's colours, one entry a line, every label
    // whole and none like another, for a few devices as for many. The
    // energy key names each device once, and a day's bars stay wide. The
    // check boxes stay within a common screen's width.
    void keysShowEachLine_data()
    {
        QTest::addColumn<int>("devices");
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
        QTest::newRow("eight") << 8;
    }

    void keysShowEachLine()
    {
        QFETCH(int, devices);
        QTemporaryDir dir;
        HistoryWindow window(writeDemo(dir, devices), nullptr, berlin());
        QVERIFY(showLaidOut(window));
        const HistoryReader reader(dir.filePath(QLatin1String(kHistoryFileName)));
        QStringList names;
        for (const HistoryDevice &d : reader.devices())
            names << d.name;
        QCOMPARE(names.size(), devices);

        struct Expected
        {
            const char *key;
            const char *view;
            QStringList labels;
        };
        QStringList power;
        for (const QString &name : std::as_const(names))
            power << name + QStringLiteral(" solar") << name + QStringLiteral(" output");
        for (const Expected &expected : {Expected{"powerKey", "powerChartView", power}, Expected{"batteryKey", "batteryChartView", names},
                                        Expected{"gridKey", "gridChartView", names}}) {
            auto *key = child<ChartKey>(window, expected.key);
            QCOMPARE(keyLabels(window, expected.key), expected.labels);
            QCOMPARE(QSet<QString>(expected.labels.cbegin(), expected.labels.cend()).size(), expected.labels.size());
            const QList<ChartKey::Placed> placed = key->placed();
            const QImage image = key->grab().toImage();
            QCOMPARE(image.width(), key->width());
            for (qsizetype i = 0; i < placed.size(); ++i) {
                const ChartKey::Entry &entry = key->entries()[i];
                const QString what = QStringLiteral("%1 %2").arg(QLatin1String(expected.key), entry.label);
                // Whole, and within the key.
                QVERIFY2(placed[i].label.width() > key->fontMetrics().horizontalAdvance(entry.label), qPrintable(what));
                QVERIFY2(placed[i].label.right() < key->width() && placed[i].label.bottom() < key->height(), qPrintable(what));
                // The sample as the chart draws the line: output dashed,
                // with gaps, the others unbroken.
                const bool dashed = entry.label.endsWith(QStringLiteral(" output"));
                QCOMPARE(entry.pen.style(), dashed ? Qt::DashLine : Qt::SolidLine);
                const auto [drawn, blank] = sampleCoverage(image, placed[i].sample);
                QVERIFY2(drawn > placed[i].sample.width() / 2, qPrintable(what));
                QVERIFY2(dashed ? blank >= 4 : blank == 0, qPrintable(QStringLiteral("%1: %2 blank").arg(what).arg(blank)));
                // In the colour of the device's line.
                const QList<QLineSeries *> series = seriesNamed(chartOf(window, expected.view), entry.label);
                QVERIFY2(!series.isEmpty(), qPrintable(what));
                QCOMPARE(entry.pen.color(), series.front()->pen().color());
                QCOMPARE(entry.pen.style(), series.front()->pen().style());
            }
        }
        QVERIFY2(child<QGroupBox>(window, "deviceGroup")->sizeHint().width() < 1280,
                 qPrintable(QString::number(child<QGroupBox>(window, "deviceGroup")->sizeHint().width())));

        showTab(window, HistoryWindow::EnergyTab);
        QVERIFY(loaded(window));
        QCOMPARE(keyLabels(window, "energyKey"), names);
        for (const char *view : {"solarEnergyChartView", "outputEnergyChartView"}) {
            QChart *chart = chartOf(window, view);
            auto *bars = qobject_cast<QAbstractBarSeries *>(chart->series().front());
            QCOMPARE(bars->count(), devices);
            // A day's bar holds every device; thirty of them share the plot.
            const double barPx = chart->plotArea().width() / 30 * bars->barWidth();
            QVERIFY2(barPx >= 12, qPrintable(QString::number(barPx)));
        }
    }

    // On a low screen each value axis has room for a label at every tick
    // (Qt Charts cuts one without to "..."), its ticks still on round
    // numbers, and the values within its range.
    void valueLabelsHaveRoom()
    {
        QTemporaryDir dir;
        HistoryWindow window(writeDemo(dir, 8), nullptr, berlin());
        window.setMinimumSize(0, 0);
        window.resize(1100, 640);
        QVERIFY(showLaidOut(window));
        const char *const views[] = {"powerChartView", "batteryChartView", "gridChartView"};
        const auto spacing = [&](const char *view) {
            QChart *chart = chartOf(window, view);
            auto *axis = qobject_cast<QValueAxis *>(chart->axes(Qt::Vertical).front());
            return chart->plotArea().height() / (axis->tickCount() - 1) / QFontMetrics(axis->labelsFont()).height();
        };
        // Laid out at this height, and drawn for it once the layout settled.
        QTRY_VERIFY(child<HistoryChartView>(window, "batteryChartView")->chart()->plotArea().height() < 140);
        QTRY_VERIFY(std::all_of(std::begin(views), std::end(views), [&](const char *view) { return spacing(view) >= 1.5; }));
        for (const char *view : views) {
            QChart *chart = chartOf(window, view);
            auto *axis = qobject_cast<QValueAxis *>(chart->axes(Qt::Vertical).front());
            const double step = (axis->max() - axis->min()) / (axis->tickCount() - 1);
            QCOMPARE(std::remainder(axis->min(), step), 0.0);
            for (QAbstractSeries *s : chart->series()) {
                for (const QPointF &p : qobject_cast<QLineSeries *>(s)->points())
                    QVERIFY(p.y() >= axis->min() && p.y() <= axis->max());
            }
        }
    }

    // A day opens from its first sample to its last, out to round times,
    // on the last day recorded though today has nothing; a day recorded
    // from start to end shows whole.
    void opensOnTheLastDayZoomedToItsSamples_data()
    {
        QTest::addColumn<QTime>("from");
        QTest::addColumn<QTime>("to");
        QTest::addColumn<qint64>("longestMs");
        QTest::newRow("five minutes") << QTime(14, 2) << QTime(14, 7) << qint64(10 * 60 * kSecond);
        QTest::newRow("an afternoon") << QTime(13, 0) << QTime(18, 30) << qint64(7 * 3600 * kSecond);
        QTest::newRow("the whole day") << QTime(0, 0) << QTime(23, 59, 50) << qint64(24 * 3600 * kSecond);
    }

    void opensOnTheLastDayZoomedToItsSamples()
    {
        QFETCH(QTime, from);
        QFETCH(QTime, to);
        QFETCH(qint64, longestMs);
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(kHistoryFileName));
        const qint64 first = QDateTime(kDay, from, berlin()).toMSecsSinceEpoch();
        const qint64 last = QDateTime(kDay, to, berlin()).toMSecsSinceEpoch();
        {
            HistorySettings settings;
            settings.nowUtcMs = [last] { return last + kInterval; };
            HistoryStore store(path, settings);
            // A few days earlier as well.
            store.append(SampleAt(local(kDay.addDays(-3), 9, 0), kRoof, RegistersWith({{LiveSlot::BatteryVoltage, 500}})));
            for (qint64 t = first; t <= last; t += kInterval)
                store.append(SampleAt(t, kRoof, RegistersWith({{LiveSlot::BatteryVoltage, 500}, {LiveSlot::GridVoltage, 230}})));
            store.flush();
        }
        QVERIFY(QDate::currentDate() > kDay);
        HistoryWindow window(path, nullptr, berlin());
        QCOMPARE(window.day(), kDay);
        QVERIFY(showLaidOut(window));
        const UtcSpan shown = window.shownSpan();
        QVERIFY(shown.fromMs <= first && shown.toMs >= last);
        QVERIFY2(shown.length() <= longestMs, qPrintable(QString::number(shown.length())));
        for (const char *view : {"powerChartView", "batteryChartView", "gridChartView"})
            QCOMPARE(axisSpan(child<HistoryChartView>(window, view)), shown);

        // The whole day a double-click away; the day before again shown
        // from its sample.
        auto *power = child<HistoryChartView>(window, "powerChartView");
        sendMouse(power, QEvent::MouseButtonDblClick, pointAt(power, first), Qt::LeftButton);
        QCOMPARE(window.shownSpan(), LocalDaySpan(kDay, berlin()));
        window.setDay(kDay.addDays(-3));
        QVERIFY(loaded(window));
        QVERIFY(window.shownSpan().length() <= 10 * 60 * kSecond);
        QVERIFY(window.shownSpan().fromMs <= local(kDay.addDays(-3), 9, 0));
    }

    // Thirty days across New Year: the year where it changes, so that
    // December is not taken for the December after January.
    void yearShownAcrossNewYear()
    {
        QTemporaryDir dir;
        const QDate last(2027, 1, 5);
        HistoryWindow window(writeDemo(dir, 1, last, 8), nullptr, berlin());
        showTab(window, HistoryWindow::EnergyTab);
        QVERIFY(loaded(window));
        for (const char *view : {"solarEnergyChartView", "outputEnergyChartView"}) {
            auto *dates = qobject_cast<QBarCategoryAxis *>(chartOf(window, view)->axes(Qt::Horizontal).front());
            QCOMPARE(dates->count(), 30);
            QCOMPARE(dates->at(0), QStringLiteral("2026-12-07*"));
            QCOMPARE(dates->at(24), QStringLiteral("12-31"));
            QCOMPARE(dates->at(25), QStringLiteral("2027-01-01"));
            QCOMPARE(dates->at(26), QStringLiteral("01-02"));
        }
        // And the day view's axis names the day with its year.
        showTab(window, HistoryWindow::DayTab);
        QVERIFY(loaded(window));
        QVERIFY(child<HistoryChartView>(window, "gridChartView")->timeAxis()->titleText().contains(QStringLiteral("2027-01-05")));
    }

    // The fault timeline: a bar a row, in the table's order, from when the
    // event appeared to when it cleared on the range's time axis, to its
    // end while still there, from its start when it began before; drawn
    // in the device's colour. A click on a bar shows its row.
    void faultTimelineDrawsEachEvent()
    {
        WindowStore store;
        HistoryWindow window(store.path(), nullptr, berlin());
        showTab(window, HistoryWindow::FaultTab);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(loaded(window));
        auto *timeline = child<FaultTimelineView>(window, "faultTimeline");
        auto *table = child<QTableWidget>(window, "faultTable");
        QVERIFY(timeline->isVisible() && table->isVisible());
        QCOMPARE(timeline->rowCount(), 3);
        QCOMPARE(timeline->range(), LocalDaySpan(kDay, berlin()));
        const QRectF plot = timeline->plotRect();
        QVERIFY(plot.width() > 300);
        const auto x = [&](qint64 t) {
            return plot.left() + double(t - local(kDay, 0, 0)) / double(24 * 3600 * kSecond) * plot.width();
        };
        struct Bar
        {
            QString label;
            double left;
            double right;
        };
        const Bar bars[] = {
            // Shed's warning from 23:58 the day before to 00:02: from the
            // day's start, and a few pixels wide.
            {QStringLiteral("Shed · Inverter warning 12"), plot.left(), std::max(x(local(kDay, 0, 2)), plot.left() + 3)},
            // Roof's fault of a minute, 12:03 to 12:04, a few pixels wide.
            {QStringLiteral("Roof · Inverter fault 5"), x(local(kDay, 12, 3)), x(local(kDay, 12, 3)) + 3},
            // Roof's warning from 12:14, still there.
            {QStringLiteral("Roof · MPPT warning 3"), x(local(kDay, 12, 14)), plot.right()},
        };
        const QImage image = timeline->grab().toImage();
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(timeline->rowLabel(row), bars[row].label);
            QVERIFY(table->item(row, 0)->text() == bars[row].label.section(QStringLiteral(" · "), 0, 0));
            const QRectF bar = timeline->barRect(row);
            QVERIFY2(std::abs(bar.left() - bars[row].left) < 1, qPrintable(QString::number(bar.left())));
            QVERIFY2(std::abs(bar.right() - bars[row].right) < 1, qPrintable(QString::number(bar.right())));
            // One row under the other.
            QVERIFY(bar.top() >= plot.top() + row * bar.height());
            const QColor colour = DeviceColour(row == 0 ? 1 : 0);
            QCOMPARE(QColor(image.pixel(bar.center().toPoint())), colour);
        }
        // Nothing drawn after the fault cleared.
        const QRectF fault = timeline->barRect(1);
        QVERIFY(QColor(image.pixel(QPoint(int(fault.right() + 20), int(fault.center().y())))) != DeviceColour(0));

        QTest::mouseClick(timeline, Qt::LeftButton, Qt::NoModifier, timeline->barRect(2).center().toPoint());
        QCOMPARE(table->currentRow(), 2);

        // Thirty days: the same events on the axis of thirty days.
        child<QComboBox>(window, "faultRangeCombo")->setCurrentIndex(1);
        QVERIFY(loaded(window));
        QCOMPARE(timeline->range(), LocalDaysSpan(kDay.addDays(-29), kDay, berlin()));
        QCOMPARE(timeline->rowCount(), 3);
    }

    // Every control that shows a value or takes one has a name for
    // assistive tools, on every tab: charts, keys, the date field, the
    // range, the timeline and the table; and the window a title.
    void everyValueControlIsNamed()
    {
        QTemporaryDir dir;
        HistoryWindow window(writeDemo(dir, 3), nullptr, berlin());
        QVERIFY(showLaidOut(window));
        QVERIFY(!window.windowTitle().isEmpty());
        QStringList checked;
        for (const HistoryWindow::Tab tab : {HistoryWindow::DayTab, HistoryWindow::EnergyTab, HistoryWindow::FaultTab}) {
            showTab(window, tab);
            QVERIFY(loaded(window));
            for (QWidget *widget : window.findChildren<QWidget *>()) {
                if (!widget->isVisible())
                    continue;
                const bool showsValue = qobject_cast<QAbstractScrollArea *>(widget) || qobject_cast<QAbstractSpinBox *>(widget)
                                        || qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractButton *>(widget)
                                        || qobject_cast<ChartKey *>(widget) || qobject_cast<FaultTimelineView *>(widget);
                if (!showsValue)
                    continue;
                QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
                QVERIFY(face);
                const QString what = QStringLiteral("%1 (%2)").arg(widget->objectName(), QLatin1String(widget->metaObject()->className()));
                QVERIFY2(!face->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(what));
                checked << widget->objectName();
            }
        }
        for (const char *name : {"powerChartView", "batteryChartView", "gridChartView", "powerKey", "dayEdit",
                                 "solarEnergyChartView", "outputEnergyChartView", "energyKey", "faultRangeCombo",
                                 "faultTimeline", "faultTable"})
            QVERIFY2(checked.contains(QLatin1String(name)), name);
    }

    // A day of 10 s samples of three devices: no line has more than two
    // points a pixel, a peak is still drawn, and Garage's gap breaks its
    // line.
    void demoDayIsCutDownAndBroken()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(kHistoryFileName));
        HistoryDemo demo;
        demo.lastDay = QDate(2026, 6, 21);
        demo.zone = berlin();
        WriteHistoryDemoStore(path, demo);
        HistoryWindow window(path, nullptr, berlin());
        QVERIFY(showLaidOut(window));
        QChart *power = chartOf(window, "powerChartView");
        const double pixels = power->plotArea().width();

        QHash<QString, qsizetype> points;
        for (QAbstractSeries *s : power->series())
            points[s->name()] += qobject_cast<QLineSeries *>(s)->count();
        QCOMPARE(points.size(), 6);
        for (auto p = points.cbegin(); p != points.cend(); ++p)
            QVERIFY2(p.value() <= 2 * pixels + 4, qPrintable(p.key()));

        QCOMPARE(seriesNamed(power, QStringLiteral("Garage solar")).size(), 2);
        QCOMPARE(seriesNamed(power, QStringLiteral("Roof solar")).size(), 1);

        HistoryReader reader(path);
        qint64 barn = -1;
        for (const HistoryDevice &d : reader.devices())
            barn = d.name == HistoryDemoEvents::kBarn ? d.id : barn;
        const UtcSpan day = LocalDaySpan(demo.lastDay, berlin());
        const HistorySeries recorded = reader.series(barn, u"solar_power", day.fromMs, day.toMs);
        QCOMPARE(recorded.values.size(), 8640);
        double peak = 0;
        for (const QLineSeries *s : seriesNamed(power, QStringLiteral("Barn solar"))) {
            for (const QPointF &p : s->points())
                peak = std::max(peak, p.y());
        }
        QCOMPARE(peak, *std::max_element(recorded.values.cbegin(), recorded.values.cend()));
    }
};

QTEST_MAIN(TestHistoryWindow)
#include "tst_history_window.moc"
