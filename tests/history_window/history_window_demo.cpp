// The History window on the demo store, for a look:
//
//   history_window_demo [--folder DIR] [--days N] [--devices N] [--last YYYY-MM-DD]
//                       [--tab day|energy|faults] [--month] [--empty]
//                       [--zoom HH:mm-HH:mm] [--point HH:mm] [--lang en|zh_CN]
//                       [--last-hours HH:mm-HH:mm]
//   history_window_demo --seed --folder DIR [--days N] [--last YYYY-MM-DD]
//
// The store is written anew into DIR (a temporary folder by default) unless
// --empty asks for the window on a folder without one. --point moves the
// pointer over the power chart at that time of the day, as a hand would.
// --seed only writes the store, and only into a folder that has none
// (scripts/demo.sh gives the demo's History window days to show).

#include "display_language.h"
#include "history_chart_view.h"
#include "history_demo_store.h"
#include "history_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDir>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// The view's x for a time of the shown day.
double xOf(HistoryChartView *view, qint64 utcMs)
{
    // Read when called, since both the plot area and the axis range change with layout and zoom.
    const QRectF plot = view->chart()->plotArea();
    const double from = double(view->timeAxis()->min().toMSecsSinceEpoch());
    const double to = double(view->timeAxis()->max().toMSecsSinceEpoch());
    // Linear from the axis' start to its end: on a whole 24-hour day with the plot starting at x
    // 60 and 960 wide, 12:00 gives 60 + 0.5 * 960 = 540. A time outside the axis lands outside the
    // plot.
    return plot.left() + (double(utcMs) - from) / (to - from) * plot.width();
}

// Taken in the system's local time zone. Text that is not HH:mm gives an invalid time, which
// QDateTime turns into midnight of the day.
qint64 timeOfDay(QDate day, const QString &hhmm)
{
    return QDateTime(day, QTime::fromString(hhmm, QStringLiteral("HH:mm"))).toMSecsSinceEpoch();
}

} // namespace

// Exits with 2 on an option value it cannot use, otherwise with 0 or the event loop's result.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("folder"), QStringLiteral("Where the store is written."), QStringLiteral("dir")},
        {QStringLiteral("days"), QStringLiteral("Days recorded (default 7)."), QStringLiteral("n"), QStringLiteral("7")},
        {QStringLiteral("devices"), QStringLiteral("Devices recorded (default 3)."), QStringLiteral("n"), QStringLiteral("3")},
        {QStringLiteral("last"), QStringLiteral("The last day recorded (default today)."), QStringLiteral("date")},
        {QStringLiteral("tab"), QStringLiteral("day, energy or faults."), QStringLiteral("tab"), QStringLiteral("day")},
        {QStringLiteral("month"), QStringLiteral("The fault timeline of 30 days.")},
        {QStringLiteral("empty"), QStringLiteral("No store at all.")},
        {QStringLiteral("zoom"), QStringLiteral("Zoom the day view."), QStringLiteral("HH:mm-HH:mm")},
        {QStringLiteral("point"), QStringLiteral("Point at the power chart."), QStringLiteral("HH:mm")},
        {QStringLiteral("seed"), QStringLiteral("Write the store where there is none, and show nothing.")},
        {QStringLiteral("last-hours"), QStringLiteral("Record the last day only between these times."), QStringLiteral("HH:mm-HH:mm")},
    });
    parser.addOption({QStringLiteral("lang"), QStringLiteral("The windows' language: en or zh_CN."), QStringLiteral("code")});
    // Ends the program itself on --help or an unknown option, before any folder or store is
    // touched.
    parser.process(app);
    // Declared outside the block so that it lives as long as the window, and filled before the
    // window is built.
    UiTranslation translation;
    if (parser.isSet(QStringLiteral("lang"))) {
        const std::optional<UiLanguage> language = UiLanguageFromCode(parser.value(QStringLiteral("lang")));
        if (!language || !translation.install(*language)) {
            qCritical("--lang: en or zh_CN");
            return 2;
        }
    }

    // Deletes its folder when main returns, so a store written there lasts only as long as the
    // program.
    QTemporaryDir temporary;
    const QString folder = parser.isSet(QStringLiteral("folder")) ? parser.value(QStringLiteral("folder")) : temporary.path();
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QLatin1String(kHistoryFileName));
    const bool seed = parser.isSet(QStringLiteral("seed"));
    // Must stay ahead of the removal below, which would delete the store that --seed has to leave
    // alone. An existing store counts as success (0); --seed without --folder gives 2, as its
    // store would vanish with the temporary folder.
    if (seed && (!parser.isSet(QStringLiteral("folder")) || QFile::exists(path))) {
        std::printf("%s\n", qPrintable(path));
        return parser.isSet(QStringLiteral("folder")) ? 0 : 2;
    }
    // SQLite keeps its write-ahead log and shared memory beside the database; left behind, they
    // would not belong to the new one. Runs with --empty too, so that the folder really has no
    // store.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);

    HistoryDemo demo;
    demo.lastDay = parser.isSet(QStringLiteral("last")) ? QDate::fromString(parser.value(QStringLiteral("last")), Qt::ISODate)
                                                        : QDate::currentDate();
    // toInt() gives 0 for text that is no number, which the check for less than 1 below catches.
    demo.days = parser.value(QStringLiteral("days")).toInt();
    demo.devices = parser.value(QStringLiteral("devices")).toInt();
    if (parser.isSet(QStringLiteral("last-hours"))) {
        // "09:00-17:30" gives both ends. With "09:00" alone, value(1) is an empty string instead
        // of an index out of range, so the time is invalid and the program ends with 2.
        const QStringList ends = parser.value(QStringLiteral("last-hours")).split(QLatin1Char('-'));
        demo.lastDayFrom = QTime::fromString(ends.value(0), QStringLiteral("HH:mm"));
        demo.lastDayTo = QTime::fromString(ends.value(1), QStringLiteral("HH:mm"));
        if (!demo.lastDayFrom.isValid() || !demo.lastDayTo.isValid()) {
            std::fprintf(stderr, "history_window_demo: --last-hours wants HH:mm-HH:mm\n");
            return 2;
        }
    }
    if (!demo.lastDay.isValid() || demo.days < 1 || demo.devices < 1) {
        std::fprintf(stderr, "history_window_demo: --last wants YYYY-MM-DD, --days and --devices a number from 1\n");
        return 2;
    }
    if (!parser.isSet(QStringLiteral("empty")))
        WriteHistoryDemoStore(path, demo);
    std::printf("%s\n", qPrintable(path));
    // Piped output is buffered, and the event loop may run for long: without the flush a script
    // would wait for the path.
    std::fflush(stdout);
    if (seed)
        return 0;

    // On the heap because the window deletes itself when closed.
    auto *window = new HistoryWindow(path);
    window->move(0, 0);
    window->show();
    const QString tab = parser.value(QStringLiteral("tab"));
    // Any other name falls back to the day tab.
    if (auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("historyTabs")))
        tabs->setCurrentIndex(tab == QLatin1String("energy") ? HistoryWindow::EnergyTab
                              : tab == QLatin1String("faults") ? HistoryWindow::FaultTab
                                                               : HistoryWindow::DayTab);
    // Index 1 is the range of thirty days, 0 the single day.
    if (parser.isSet(QStringLiteral("month")))
        window->findChild<QComboBox *>(QStringLiteral("faultRangeCombo"))->setCurrentIndex(1);

    // Once the charts are laid out.
    QTimer::singleShot(500, window, [&parser, window] {
        // Runs inside app.exec(), while main's parser is still alive, so capturing it by reference
        // holds.
        auto *view = window->findChild<HistoryChartView *>(QStringLiteral("powerChartView"));
        const QDate day = window->day();
        if (parser.isSet(QStringLiteral("zoom"))) {
            const QStringList ends = parser.value(QStringLiteral("zoom")).split(QLatin1Char('-'));
            // Sends the signal a drag over the chart would; text without exactly one dash leaves
            // the view as it is.
            if (ends.size() == 2)
                emit view->zoomRequested(timeOfDay(day, ends[0]), timeOfDay(day, ends[1]));
        }
        if (parser.isSet(QStringLiteral("point"))) {
            // The position is worked out only when this second timer fires, so it fits the axis
            // after any zoom. The text is copied into the lambda, and the timer is dropped if the
            // view goes first.
            QTimer::singleShot(300, view, [view, day, at = parser.value(QStringLiteral("point"))] {
                const QRectF plot = view->chart()->plotArea();
                const QPointF where(xOf(view, timeOfDay(day, at)), plot.center().y());
                // A scroll area gets its mouse events through its viewport, hence the target.
                // sendEvent() delivers before it returns and takes no ownership, so the event can
                // live on the stack.
                QMouseEvent move(QEvent::MouseMove, where, view->viewport()->mapToGlobal(where), Qt::NoButton,
                                 Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(view->viewport(), &move);
            });
        }
    });
    return app.exec();
}
