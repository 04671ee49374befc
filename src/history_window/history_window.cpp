#include "history_window.h"

#include "chart_dialogs.h"
#include "chart_key.h"
#include "day_chart_lines.h"
#include "fault_timeline_view.h"
#include "history_chart_view.h"
#include "history_csv_export.h"
#include "history_fault_timeline.h"
#include "history_loader.h"
#include "history_plot.h"
#include "history_reader.h"
#include "message_box.h"
#include "plot_area_aligner.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QDir>
#include <QFutureWatcher>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

// Translated where they are shown: the translators are installed after
// these are made.
const char *const kNoHistory = QT_TRANSLATE_NOOP("HistoryWindow", "No history recorded yet.");
const char *const kNoHistoryHint = QT_TRANSLATE_NOOP("HistoryWindow",
    "\n\nThe program records every device of its list while it runs. Refresh reads what it has recorded since.");
const char *const kNoDeviceChecked = QT_TRANSLATE_NOOP("HistoryWindow", "Check a device above to see its history.");
const char *const kDayHint = QT_TRANSLATE_NOOP("HistoryWindow",
    "Point at a chart to read the values at that time; drag across it to zoom in, double-click to see the whole day.");
const char *const kEnergyHint = QT_TRANSLATE_NOOP("HistoryWindow", "Point at a bar to read the energy of its day.");
const char *const kLoading = QT_TRANSLATE_NOOP("HistoryWindow", "Loading…");

// A zoom never narrows below a minute: a few samples stay in sight.
constexpr qint64 kLeastZoomMs = 60'000;
// How far before its range the fault timeline looks for the start of a
// code that was already there when the range began.
constexpr qint64 kFaultLookBackMs = 24 * 3600 * 1000;
// The plot width changed by more than this share before the series are cut
// down again for it.
constexpr double kRedrawWidthChange = 0.1;
// Space beside the charts' plot areas, besides their axes.
constexpr int kChartSideMargin = 6;

// Device check boxes per row: eight devices side by side would make the
// window wider than most screens.
constexpr int kDeviceColumns = 4;
// Samples over more of the day than this share: the day is shown whole,
// not a few minutes short of it at either end.
constexpr double kWholeDayShare = 0.8;

// The wait cursor while the store is read.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

QIcon colourIcon(const QColor &colour)
{
    QPixmap swatch(12, 12);
    swatch.fill(Qt::transparent);
    QPainter painter(&swatch);
    painter.setPen(colour.darker(130));
    painter.setBrush(colour);
    painter.drawRect(0, 0, 11, 11);
    return QIcon(swatch);
}

QChart *newChart()
{
    auto *chart = new QChart;
    chart->setMargins(QMargins(kChartSideMargin, 4, kChartSideMargin, 4));
    chart->setBackgroundRoundness(0);
    // The chart's white to the view's edges, without a frame of the
    // window's grey around it.
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    // Each chart's key is a ChartKey above it: Qt's legend draws a line
    // as a square of its colour, without its dashes, and cuts the labels
    // that do not fit to the same "Cabin ...".
    chart->legend()->setVisible(false);
    return chart;
}

QDateTimeAxis *newTimeAxis(QChart *chart)
{
    auto *axis = new QDateTimeAxis;
    axis->setFormat(QStringLiteral("HH:mm"));
    chart->addAxis(axis, Qt::AlignBottom);
    return axis;
}

QValueAxis *newValueAxis(QChart *chart, const QString &title, Qt::Alignment side)
{
    auto *axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setLabelFormat(QStringLiteral("%g"));
    chart->addAxis(axis, side);
    return axis;
}

// The lowest and highest value of some series; nothing when none has one.
std::optional<std::pair<double, double>> valueRange(const QList<DeviceDay> &days, std::initializer_list<int> plots)
{
    std::optional<std::pair<double, double>> range;
    for (const DeviceDay &d : days) {
        for (const int p : plots) {
            for (const double v : d.series[std::size_t(p)].values) {
                if (std::isnan(v))
                    continue;
                range = range ? std::pair(std::min(range->first, v), std::max(range->second, v)) : std::pair(v, v);
            }
        }
    }
    return range;
}

// A range with room around its values, on round numbers.
void setPaddedRange(QValueAxis *axis, std::optional<std::pair<double, double>> range, double least, double fallbackLow,
                    double fallbackHigh, bool fromZero)
{
    double low = range ? range->first : fallbackLow;
    double high = range ? range->second : fallbackHigh;
    if (fromZero)
        low = std::min(0.0, low);
    const double pad = std::max(least, (high - low) * 0.05);
    if (!fromZero || low < 0)
        low -= pad;
    high += pad;
    axis->setRange(low, high);
    axis->applyNiceNumbers();
}

QString valueText(std::optional<double> value, const DayPlot &plot)
{
    if (!value)
        return QStringLiteral("–");
    return QStringLiteral("%1 %2").arg(QString::number(*value, 'f', plot.decimals), UnitOf(plot));
}

// Devices a row of the readout: beyond four, two.
int readoutColumns(qsizetype devices)
{
    return devices > 4 ? 2 : 1;
}

// Fewer ticks where the plot is too low for a label at each: Qt Charts
// cuts a label taller than its room to "...". Each step doubles, so that
// the labels stay on round numbers; the top moves up a step where the
// steps do not halve evenly.
void ThinTicks(QValueAxis *axis, double plotHeight, int labelHeight)
{
    const double leastSpacing = 1.6 * labelHeight;
    while (axis->tickCount() > 3 && plotHeight > 0 && plotHeight / (axis->tickCount() - 1) < leastSpacing) {
        const int intervals = axis->tickCount() - 1;
        const double step = (axis->max() - axis->min()) / intervals;
        if (intervals % 2 == 1)
            axis->setMax(axis->max() + step);
        axis->setTickCount((intervals + 1) / 2 + 1);
    }
}

// The same devices in the same order.
bool sameDevices(const QList<HistoryDevice> &a, const QList<HistoryDevice> &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const HistoryDevice &x, const HistoryDevice &y) { return x.id == y.id; });
}

QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

HistoryWindow::HistoryWindow(const QString &storePath, QWidget *parent, const QTimeZone &zone)
    : QWidget(parent)
    , m_storePath(storePath)
    , m_zone(zone)
    , m_loader(std::make_unique<HistoryLoader>(storePath))
{
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("historyWindow"));
    setWindowTitle(tr("History"));
    m_redrawTimer.setSingleShot(true);
    m_redrawTimer.setInterval(50);
    connect(&m_redrawTimer, &QTimer::timeout, this, &HistoryWindow::drawDaySeries);
    connect(m_loader.get(), &HistoryLoader::loadingChanged, this, [this](bool loading) {
        // The window can still be used meanwhile: a busy pointer, not a
        // wait cursor over the whole program.
        if (loading)
            setCursor(Qt::BusyCursor);
        else
            unsetCursor();
        emit loadingChanged(loading);
    });
    buildLayout();
    // Three day charts and the readout of eight devices want the height;
    // no more than the screen has.
    QSize size(1120, 920);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize());
    resize(size);
    reload();
}

HistoryWindow::~HistoryWindow() = default;

bool HistoryWindow::isLoading() const
{
    return m_loader->isLoading();
}

bool HistoryWindow::isExporting() const
{
    return m_exporting != nullptr;
}

// --- Layout -------------------------------------------------------------------

void HistoryWindow::buildLayout()
{
    auto *devices = new QGroupBox(tr("Devices"));
    devices->setObjectName(QStringLiteral("deviceGroup"));
    m_deviceGrid = new QGridLayout(devices);

    m_previousDay = new QPushButton(tr("◀ Previous day"));
    m_previousDay->setObjectName(QStringLiteral("previousDayButton"));
    m_previousDay->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    m_dayEdit = new QDateEdit;
    m_dayEdit->setObjectName(QStringLiteral("dayEdit"));
    m_dayEdit->setCalendarPopup(true);
    m_dayEdit->setDisplayFormat(QStringLiteral("ddd yyyy-MM-dd"));
    m_dayEdit->setAccessibleName(tr("Day"));
    m_nextDay = new QPushButton(tr("Next day ▶"));
    m_nextDay->setObjectName(QStringLiteral("nextDayButton"));
    m_nextDay->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    m_refresh = new QPushButton(tr("Refresh"));
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_refresh->setToolTip(tr("Read what was recorded since the window opened"));
    connect(m_previousDay, &QPushButton::clicked, this, [this] { setDay(m_day.addDays(-1)); });
    connect(m_nextDay, &QPushButton::clicked, this, [this] { setDay(m_day.addDays(1)); });
    connect(m_dayEdit, &QDateEdit::dateChanged, this, &HistoryWindow::setDay);
    connect(m_refresh, &QPushButton::clicked, this, &HistoryWindow::reload);

    auto *dayBox = new QGroupBox(tr("Day"));
    auto *dayRow = new QHBoxLayout(dayBox);
    dayRow->addWidget(m_previousDay);
    dayRow->addWidget(m_dayEdit);
    dayRow->addWidget(m_nextDay);

    m_topBar = new QWidget;
    auto *top = new QHBoxLayout(m_topBar);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(devices, 1);
    top->addWidget(dayBox);

    m_message = new QLabel;
    m_message->setObjectName(QStringLiteral("historyMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    QFont large = m_message->font();
    large.setPointSizeF(large.pointSizeF() * 1.3);
    m_message->setFont(large);

    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("historyTabs"));
    m_tabs->addTab(buildDayTab(), tr("Day"));
    m_tabs->addTab(buildEnergyTab(), tr("Energy"));
    m_tabs->addTab(buildFaultTab(), tr("Faults"));
    connect(m_tabs, &QTabWidget::currentChanged, this, &HistoryWindow::refreshCurrentTab);

    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("historyPages"));
    m_pages->addWidget(m_message);
    m_pages->addWidget(m_tabs);

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("statusText"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_export = new QPushButton(tr("Export CSV…"));
    m_export->setObjectName(QStringLiteral("exportButton"));
    m_export->setToolTip(tr("Save the checked devices' samples of what this tab shows, or their daily energy"));
    auto *close = new QPushButton(tr("Close"));
    close->setObjectName(QStringLiteral("closeButton"));
    connect(m_export, &QPushButton::clicked, this, &HistoryWindow::exportCsv);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_refresh);
    bottom->addWidget(m_export);
    bottom->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_topBar);
    layout->addWidget(m_pages, 1);
    layout->addLayout(bottom);
}

QWidget *HistoryWindow::buildDayTab()
{
    auto *page = new QWidget;
    m_dayNote = new QLabel;
    m_dayNote->setObjectName(QStringLiteral("dayNote"));
    m_dayNote->setAlignment(Qt::AlignCenter);
    m_dayNote->hide();

    struct DayChart
    {
        const char *objectName;
        const char *keyName;
        QString axisTitle;
        QString accessibleName;
    };
    const DayChart charts[kDayCharts] = {
        {"powerChartView", "powerKey", tr("Power (W)"), tr("Solar and output power")},
        {"batteryChartView", "batteryKey", tr("Battery (V)"), tr("Battery voltage")},
        {"gridChartView", "gridKey", tr("Grid (V)"), tr("Grid voltage")},
    };
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_dayNote);
    QList<QChart *> chartList;
    for (int c = 0; c < kDayCharts; ++c) {
        QChart *chart = newChart();
        auto *view = new HistoryChartView(chart, newTimeAxis(chart));
        view->setObjectName(QLatin1String(charts[c].objectName));
        view->setAccessibleName(charts[c].accessibleName);
        view->setMinimumHeight(120);
        m_dayAxes[std::size_t(c)] = newValueAxis(chart, charts[c].axisTitle, Qt::AlignLeft);
        m_dayLines[std::size_t(c)] = std::make_unique<DayChartLines>(chart, view->timeAxis());
        auto *key = new ChartKey;
        key->setObjectName(QLatin1String(charts[c].keyName));
        key->setAccessibleName(tr("Key of %1").arg(charts[c].accessibleName));
        key->setContentsMargins(kChartSideMargin, 0, 0, 0);
        m_dayViews[std::size_t(c)] = view;
        m_dayKeys[std::size_t(c)] = key;
        chartList.append(chart);
        connect(view, &HistoryChartView::pointerAt, this, [this](qint64 t) { showReadout(t); });
        connect(view, &HistoryChartView::pointerLeft, this, [this] { showReadout(std::nullopt); });
        connect(view, &HistoryChartView::zoomRequested, this, &HistoryWindow::zoomTo);
        connect(view, &HistoryChartView::resetRequested, this, &HistoryWindow::showWholeDay);
        layout->addWidget(key);
        layout->addWidget(view, 1);
    }
    m_dayAligner = new PlotAreaAligner(chartList, kChartSideMargin, this);
    connect(m_dayAligner, &PlotAreaAligner::plotAreaChanged, this, &HistoryWindow::plotAreaResized);

    m_readout = new QLabel(tr(kDayHint));
    m_readout->setObjectName(QStringLiteral("readoutText"));
    m_readout->setTextFormat(Qt::RichText);
    m_readout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_readout);
    return page;
}

QWidget *HistoryWindow::buildEnergyTab()
{
    auto *page = new QWidget;
    m_energyKey = new ChartKey;
    m_energyKey->setObjectName(QStringLiteral("energyKey"));
    m_energyKey->setAccessibleName(tr("Key of the energy charts"));
    m_energyKey->setContentsMargins(kChartSideMargin, 0, 0, 0);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_energyKey);
    const struct
    {
        const char *objectName;
        QString axisTitle;
        QString accessibleName;
    } charts[2] = {
        {"solarEnergyChartView", tr("Solar (kWh)"), tr("Daily solar energy")},
        {"outputEnergyChartView", tr("Output (kWh)"), tr("Daily output energy")},
    };
    QList<QChart *> chartList;
    for (int c = 0; c < 2; ++c) {
        QChart *chart = newChart();
        auto *dates = new QBarCategoryAxis;
        dates->setLabelsAngle(-90);
        chart->addAxis(dates, Qt::AlignBottom);
        m_energyDates[std::size_t(c)] = dates;
        m_energyAxes[std::size_t(c)] = newValueAxis(chart, charts[c].axisTitle, Qt::AlignLeft);
        auto *view = new QChartView(chart);
        view->setObjectName(QLatin1String(charts[c].objectName));
        view->setAccessibleName(charts[c].accessibleName);
        view->setRenderHint(QPainter::Antialiasing);
        view->setFrameShape(QFrame::NoFrame);
        view->setMinimumHeight(160);
        m_energyViews[std::size_t(c)] = view;
        chartList.append(chart);
        layout->addWidget(view, 1);
    }
    // The days one above the other in both.
    new PlotAreaAligner(chartList, kChartSideMargin, this);

    m_energyNote = new QLabel;
    m_energyNote->setObjectName(QStringLiteral("energyNote"));
    m_energyNote->setWordWrap(true);
    m_energyReadout = new QLabel(tr(kEnergyHint));
    m_energyReadout->setObjectName(QStringLiteral("energyReadout"));
    m_energyReadout->setWordWrap(true);
    layout->addWidget(m_energyNote);
    layout->addWidget(m_energyReadout);
    return page;
}

QWidget *HistoryWindow::buildFaultTab()
{
    auto *page = new QWidget;
    auto *rangeLabel = new QLabel(tr("Faults and warnings of"));
    m_faultRange = new QComboBox;
    m_faultRange->setObjectName(QStringLiteral("faultRangeCombo"));
    m_faultRange->setAccessibleName(rangeLabel->text());
    rangeLabel->setBuddy(m_faultRange);
    m_faultRange->addItem(tr("The chosen day"));
    m_faultRange->addItem(tr("The %1 days up to the chosen day").arg(kEnergyDays));
    connect(m_faultRange, &QComboBox::currentIndexChanged, this, [this] {
        m_faultsStale = true;
        refreshCurrentTab();
    });

    m_faultTimeline = new FaultTimelineView;
    m_faultTimeline->setObjectName(QStringLiteral("faultTimeline"));
    m_faultTimeline->setAccessibleName(tr("Fault timeline"));
    auto *timelineScroll = new QScrollArea;
    timelineScroll->setObjectName(QStringLiteral("faultTimelineScroll"));
    timelineScroll->setAccessibleName(tr("Fault timeline"));
    timelineScroll->setWidget(m_faultTimeline);
    timelineScroll->setWidgetResizable(true);
    timelineScroll->setFrameShape(QFrame::NoFrame);
    timelineScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_faultTable = new QTableWidget(0, 6);
    m_faultTable->setObjectName(QStringLiteral("faultTable"));
    m_faultTable->setAccessibleName(tr("Faults and warnings"));
    m_faultTable->setHorizontalHeaderLabels({tr("Device"), tr("Source"), tr("Code"),
                                             tr("Text"), tr("Appeared"), tr("Cleared")});
    m_faultTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_faultTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_faultTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_faultTable->verticalHeader()->hide();
    m_faultTable->horizontalHeader()->setAccessibleName(tr("Columns of the faults and warnings"));
    m_faultTable->setStyleSheet(QStringLiteral("QTableView::item { padding: 0 6px; }"));
    m_faultTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_faultTable->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    // A bar and its row point at each other.
    connect(m_faultTimeline, &FaultTimelineView::rowClicked, m_faultTable, &QTableWidget::selectRow);
    connect(m_faultTable, &QTableWidget::currentCellChanged, m_faultTimeline,
            [this](int row) { m_faultTimeline->setCurrentRow(row); });

    auto *split = new QSplitter(Qt::Vertical);
    split->setObjectName(QStringLiteral("faultSplitter"));
    split->setChildrenCollapsible(false);
    split->addWidget(timelineScroll);
    split->addWidget(m_faultTable);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    m_faultSplit = split;

    m_faultNote = new QLabel;
    m_faultNote->setObjectName(QStringLiteral("faultNote"));

    auto *rangeRow = new QHBoxLayout;
    rangeRow->addWidget(rangeLabel);
    rangeRow->addWidget(m_faultRange);
    rangeRow->addStretch(1);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(rangeRow);
    layout->addWidget(split, 1);
    layout->addWidget(m_faultNote);
    return page;
}

// --- The store and its devices -----------------------------------------------

void HistoryWindow::reload()
{
    WaitCursor wait;
    // Nothing read before is handed over to what is shown after.
    m_loader->cancelAll();
    m_reader = std::make_unique<HistoryReader>(m_storePath);
    m_devices = m_reader->isOpen() ? m_reader->devices() : QList<HistoryDevice>();
    rebuildDeviceChecks();

    if (!m_reader->isOpen()) {
        const QFileInfo file(m_storePath);
        // A store the recorder has not begun is no fault.
        if (!file.exists() || file.size() == 0)
            showMessage(tr(kNoHistory) + tr(kNoHistoryHint));
        else
            showMessage(tr("The history cannot be shown: %1.").arg(m_reader->errorString()));
        return;
    }
    // The days with something recorded; a device whose rows retention has
    // all taken has none.
    std::optional<qint64> first;
    std::optional<qint64> last;
    for (const HistoryDevice &d : std::as_const(m_devices)) {
        if (d.lastUtcMs == 0)
            continue;
        first = std::min(first.value_or(d.firstUtcMs), d.firstUtcMs);
        last = std::max(last.value_or(d.lastUtcMs), d.lastUtcMs);
    }
    if (!first || !last) {
        showMessage(tr(kNoHistory) + tr(kNoHistoryHint));
        return;
    }
    const QDate today = QDateTime::currentDateTime().toTimeZone(m_zone).date();
    const QDate lastDay = LocalDate(*last, m_zone);
    {
        const QSignalBlocker block(m_dayEdit);
        m_dayEdit->setDateRange(LocalDate(*first, m_zone), std::max(lastDay, today));
    }
    m_hasHistory = true;
    m_pages->setCurrentWidget(m_tabs);
    m_topBar->show();
    m_export->setEnabled(!m_exporting);

    const QDate chosen = m_day.isValid() ? m_day : lastDay;
    m_day = QDate();
    setDay(chosen);
}

void HistoryWindow::showMessage(const QString &text)
{
    m_hasHistory = false;
    m_message->setText(text);
    m_pages->setCurrentWidget(m_message);
    m_topBar->hide();
    m_export->setEnabled(false);
}

void HistoryWindow::rebuildDeviceChecks()
{
    QSet<qint64> unchecked;
    for (QCheckBox *check : std::as_const(m_deviceChecks)) {
        if (!check->isChecked())
            unchecked.insert(check->property("deviceId").toLongLong());
        delete check;
    }
    m_deviceChecks.clear();
    for (qsizetype i = 0; i < m_devices.size(); ++i) {
        const HistoryDevice &device = m_devices[i];
        auto *check = new QCheckBox(DeviceCheckText(device));
        check->setObjectName(QStringLiteral("deviceCheck"));
        check->setProperty("deviceId", device.id);
        check->setIcon(colourIcon(DeviceColour(device, m_devices)));
        // A device new to the window shows at once.
        check->setChecked(!unchecked.contains(device.id));
        connect(check, &QCheckBox::toggled, this, [this] {
            markStale(false);
            refreshCurrentTab();
        });
        m_deviceGrid->addWidget(check, int(i) / kDeviceColumns, int(i) % kDeviceColumns);
        m_deviceChecks.append(check);
    }
    // A stretch after the last column keeps a few devices at the left.
    for (int c = 0; c <= kDeviceColumns; ++c)
        m_deviceGrid->setColumnStretch(c, 0);
    m_deviceGrid->setColumnStretch(int(std::min<qsizetype>(m_devices.size(), kDeviceColumns)), 1);
}

QList<HistoryDevice> HistoryWindow::checkedDevices() const
{
    QList<HistoryDevice> checked;
    for (qsizetype i = 0; i < m_deviceChecks.size() && i < m_devices.size(); ++i) {
        if (m_deviceChecks[i]->isChecked())
            checked.append(m_devices[i]);
    }
    return checked;
}

void HistoryWindow::setDay(QDate day)
{
    if (!day.isValid() || !m_hasHistory)
        return;
    day = std::clamp(day, m_dayEdit->minimumDate(), m_dayEdit->maximumDate());
    if (day == m_day)
        return;
    m_day = day;
    m_daySpan = LocalDaySpan(day, m_zone);
    m_shown = m_daySpan;
    m_showDataSpan = true;
    {
        const QSignalBlocker block(m_dayEdit);
        m_dayEdit->setDate(day);
    }
    m_previousDay->setEnabled(day > m_dayEdit->minimumDate());
    m_nextDay->setEnabled(day < m_dayEdit->maximumDate());
    markStale(true);
    refreshCurrentTab();
}

void HistoryWindow::markStale(bool dayChanged)
{
    // What is being read is of the views as they were.
    m_loader->cancelAll();
    if (dayChanged)
        m_energyByDevice.clear();
    m_dayStale = true;
    m_energyStale = true;
    m_faultsStale = true;
}

void HistoryWindow::refreshCurrentTab()
{
    if (!m_hasHistory)
        return;
    // Each view is read when it is looked at: thirty days of samples take
    // a while to add up.
    switch (m_tabs->currentIndex()) {
    case DayTab:
        if (m_dayStale)
            loadDayView();
        break;
    case EnergyTab:
        if (m_energyStale)
            loadEnergyView();
        break;
    case FaultTab:
        if (m_faultsStale)
            loadFaultView();
        break;
    }
}

// --- Day view -----------------------------------------------------------------

void HistoryWindow::loadDayView()
{
    const QList<HistoryDevice> checked = checkedDevices();
    m_dayStale = false;
    // Nothing of another day stays in sight while this one is read; the
    // lines keep their series for it.
    m_dayData.clear();
    for (const auto &lines : m_dayLines)
        lines->clearPoints();
    setTimeAxes();
    m_dayNote->hide();
    // One line of readout per device, so the charts stay put while the
    // pointer moves, and while the day is read.
    const qsizetype rows = (checked.size() + readoutColumns(checked.size()) - 1) / readoutColumns(checked.size());
    m_readout->setMinimumHeight(m_readout->fontMetrics().lineSpacing() * int(std::max<qsizetype>(2, rows + 1)) + 4);
    m_loader->load<DeviceDay>(
        HistoryLoader::Day, checked,
        [all = m_devices, span = m_daySpan](const HistoryReader &reader, const HistoryDevice &device) {
            return LoadDay(reader, {device}, all, span).front();
        },
        [this, checked, span = m_daySpan](const QList<DeviceDay> &days) {
            // A day or devices chosen since drop this read before it
            // ends; should it end all the same, it is not shown.
            if (span != m_daySpan || !sameDevices(checked, checkedDevices()))
                return;
            m_dayData = days;
            showDayData(checked.isEmpty());
        });
    showReadout(std::nullopt);
}

void HistoryWindow::showDayData(bool noneChecked)
{
    const bool anySamples = std::any_of(m_dayData.cbegin(), m_dayData.cend(), [](const DeviceDay &d) { return d.hasSamples(); });
    if (noneChecked)
        m_dayNote->setText(tr(kNoDeviceChecked));
    else if (!anySamples)
        m_dayNote->setText(tr("No samples of the checked devices on %1.").arg(m_day.toString(Qt::ISODate)));
    m_dayNote->setVisible(noneChecked || !anySamples);

    // The old points go first: each change of an axis' range lays out
    // every line attached to it again.
    for (const auto &lines : m_dayLines)
        lines->clearPoints();
    // A day of a few minutes' samples shows those minutes, not a smear at
    // one place of 24 hours; a double-click shows the whole day.
    if (m_showDataSpan && anySamples) {
        m_showDataSpan = false;
        m_shown = dataSpan();
    }
    drawDaySeries();
    showReadout(std::nullopt);
}

UtcSpan HistoryWindow::dataSpan() const
{
    std::optional<qint64> first;
    std::optional<qint64> last;
    for (const DeviceDay &d : m_dayData) {
        for (const HistorySeries &series : d.series) {
            for (qsizetype i = 0; i < series.utcMs.size(); ++i) {
                if (std::isnan(series.values[i]))
                    continue;
                first = std::min(first.value_or(series.utcMs[i]), series.utcMs[i]);
                last = std::max(last.value_or(series.utcMs[i]), series.utcMs[i]);
            }
        }
    }
    if (!first || double(*last - *first) > kWholeDayShare * double(m_daySpan.length()))
        return m_daySpan;
    // Room either side, so that the first and last samples are not on the
    // plot's edges.
    const qint64 pad = std::max<qint64>(kLeastZoomMs / 2, (*last - *first) / 20);
    return RoundTimeGrid(ZoomWithin(m_daySpan, *first - pad, *last + pad, kLeastZoomMs), m_daySpan, m_zone, mostTicks()).span;
}

void HistoryWindow::fitValueAxes()
{
    setPaddedRange(m_dayAxes[DayPlot::Power], valueRange(m_dayData, {DayPlots::Solar, DayPlots::Output}), 10, 0, 1000, true);
    setPaddedRange(m_dayAxes[DayPlot::Battery], valueRange(m_dayData, {DayPlots::Battery}), 0.5, 40, 60, false);
    setPaddedRange(m_dayAxes[DayPlot::Grid], valueRange(m_dayData, {DayPlots::Grid}), 2, 220, 240, false);
}

void HistoryWindow::drawDaySeries()
{
    m_redrawTimer.stop();
    for (const auto &lines : m_dayLines)
        lines->clearPoints();
    setTimeAxes();
    layOutDayCharts();
    const double width = plotWidth();
    m_drawnWidth = width;
    m_drawnHeight = m_dayViews.back()->chart()->plotArea().height();
    // On the axes' ranges for the data: a height of its own for each.
    fitValueAxes();
    for (int c = 0; c < kDayCharts; ++c)
        ThinTicks(m_dayAxes[std::size_t(c)], m_dayViews[std::size_t(c)]->chart()->plotArea().height(),
                  QFontMetrics(m_dayAxes[std::size_t(c)]->labelsFont()).height());
    layOutDayCharts();

    std::array<QList<DayChartLines::Line>, kDayCharts> lines;
    std::array<QList<ChartKey::Entry>, kDayCharts> keys;
    for (const DeviceDay &device : std::as_const(m_dayData)) {
        for (int p = 0; p < DayPlots::Count; ++p) {
            const DayPlot &plot = DayPlotTable()[std::size_t(p)];
            // A pen no wider than a pixel is drawn by the raster engine's
            // fast path; a wider one takes several times as long.
            QPen pen(plot.second ? SecondColour(device.colour) : device.colour);
            pen.setWidthF(1.0);
            if (plot.second)
                pen.setStyle(Qt::DashLine);
            // The power chart holds two quantities, each of the others one.
            const QString name = plot.chart == DayPlot::Power ? QStringLiteral("%1 %2").arg(device.label, plot.label) : device.label;
            const QList<PlotPoints> stretches = PlotSegments(device.series[std::size_t(p)], m_shown, int(width));
            lines[plot.chart].append({name, pen, m_dayAxes[plot.chart], stretches});
            // A line with nothing to draw has no entry in the key.
            if (!stretches.isEmpty())
                keys[plot.chart].append({name, pen});
        }
    }
    for (int c = 0; c < kDayCharts; ++c) {
        m_dayLines[std::size_t(c)]->show(lines[std::size_t(c)]);
        m_dayKeys[std::size_t(c)]->setEntries(keys[std::size_t(c)]);
    }
}

void HistoryWindow::setTimeAxes()
{
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(m_shown.fromMs, m_zone);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(m_shown.toMs, m_zone);
    const bool wholeDay = m_shown == m_daySpan;
    const QString format = m_shown.length() <= 20 * kLeastZoomMs ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
    // Every two hours over a whole day of 24 hours.
    const int ticks = wholeDay ? 13 : RoundTimeGrid(m_shown, m_daySpan, m_zone, mostTicks()).ticks;
    const QString title = wholeDay ? QLocale().toString(m_day, QStringLiteral("dddd yyyy-MM-dd"))
                                   : tr("%1, zoomed (double-click for the whole day)")
                                         .arg(QLocale().toString(m_day, QStringLiteral("dddd yyyy-MM-dd")));
    for (HistoryChartView *view : m_dayViews) {
        view->timeAxis()->setRange(from, to);
        view->timeAxis()->setFormat(format);
        view->timeAxis()->setTickCount(ticks);
        // The day under the lowest chart only: the others are the same.
        view->timeAxis()->setTitleText(view == m_dayViews.back() ? title : QString());
        view->timeAxis()->setTitleVisible(view == m_dayViews.back());
    }
}

void HistoryWindow::layOutDayCharts()
{
    // Now, while the lines are empty, and as often as the aligned margins
    // ask: other values take labels of another width, the plot areas
    // move, and a layout after the points would lay out every line again.
    for (int round = 0; round < 4; ++round) {
        bool laidOut = false;
        for (HistoryChartView *view : m_dayViews) {
            QGraphicsLayout *layout = view->chart()->layout();
            if (layout && !layout->isActivated()) {
                layout->activate();
                laidOut = true;
            }
        }
        if (!laidOut)
            return;
    }
}

double HistoryWindow::plotWidth() const
{
    // Before the window is first laid out, a width to begin with.
    return std::max(m_dayViews.front()->chart()->plotArea().width(), 200.0);
}

int HistoryWindow::mostTicks() const
{
    // A label of "HH:mm:ss" and room around it.
    return std::clamp(int(plotWidth() / 90) + 1, 3, 13);
}

void HistoryWindow::zoomTo(qint64 a, qint64 b)
{
    // Out to round times, so that the ticks are labelled with them.
    m_shown = RoundTimeGrid(ZoomWithin(m_daySpan, a, b, kLeastZoomMs), m_daySpan, m_zone, mostTicks()).span;
    drawDaySeries();
}

void HistoryWindow::showWholeDay()
{
    if (m_shown == m_daySpan)
        return;
    m_shown = m_daySpan;
    drawDaySeries();
}

void HistoryWindow::showReadout(std::optional<qint64> utcMs)
{
    for (HistoryChartView *view : m_dayViews)
        view->setCursorTime(utcMs);
    if (m_loader->isLoading(HistoryLoader::Day)) {
        m_readout->setText(tr(kLoading));
        return;
    }
    if (!utcMs || m_dayData.isEmpty()) {
        m_readout->setText(tr(kDayHint));
        return;
    }
    QStringList lines;
    for (const DeviceDay &device : std::as_const(m_dayData)) {
        QStringList values;
        for (int p = 0; p < DayPlots::Count; ++p) {
            const DayPlot &plot = DayPlotTable()[std::size_t(p)];
            values << QStringLiteral("%1 %2").arg(plot.label, valueText(ValueAt(device.series[std::size_t(p)], *utcMs), plot));
        }
        lines << QStringLiteral("<span style=\"color:%1\">■</span> %2: %3")
                     .arg(device.colour.name(), device.label.toHtmlEscaped(), values.join(QStringLiteral(" · ")));
    }
    const QString time = QStringLiteral("<b>%1</b>").arg(LocalTimeText(*utcMs, m_zone, false));
    const int columns = readoutColumns(lines.size());
    if (columns == 1) {
        m_readout->setText(time + QStringLiteral("<br>") + lines.join(QStringLiteral("<br>")));
        return;
    }
    // Side by side: a line a device would take the charts' height.
    QString table = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\">");
    for (qsizetype i = 0; i < lines.size(); i += columns) {
        table += QStringLiteral("<tr>");
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                table += QStringLiteral("<td width=\"24\"></td>");
            table += QStringLiteral("<td>%1</td>").arg(i + c < lines.size() ? lines[i + c] : QString());
        }
        table += QStringLiteral("</tr>");
    }
    m_readout->setText(time + table + QStringLiteral("</table>"));
}

void HistoryWindow::plotAreaResized()
{
    const double width = m_dayViews.front()->chart()->plotArea().width();
    if (m_dayData.isEmpty() || width <= 0)
        return;
    // Lower or higher, the ticks are thinned again.
    const double height = m_dayViews.back()->chart()->plotArea().height();
    if (std::abs(width - m_drawnWidth) > kRedrawWidthChange * m_drawnWidth
        || std::abs(height - m_drawnHeight) > kRedrawWidthChange * m_drawnHeight)
        m_redrawTimer.start();
}

// --- Energy view --------------------------------------------------------------

void HistoryWindow::loadEnergyView()
{
    const QList<HistoryDevice> checked = checkedDevices();
    m_energyStale = false;
    // A device checked again was read for these days already.
    QList<HistoryDevice> unread;
    for (const HistoryDevice &device : checked) {
        if (!m_energyByDevice.contains(device.id))
            unread.append(device);
    }
    if (unread.isEmpty()) {
        showEnergy();
        return;
    }
    for (int c = 0; c < 2; ++c) {
        m_energyViews[std::size_t(c)]->chart()->removeAllSeries();
        m_energyDates[std::size_t(c)]->clear();
    }
    m_energyKey->setEntries({});
    m_energyNote->setText(tr(kLoading));
    m_energyReadout->setText(QString());
    const QDate first = m_day.addDays(1 - kEnergyDays);
    m_loader->load<QList<DeviceDayEnergy>>(
        HistoryLoader::Energy, unread,
        [first, last = m_day, zone = m_zone](const HistoryReader &reader, const HistoryDevice &device) {
            return reader.dailyEnergy(device.id, first, last, zone);
        },
        [this, unread, day = m_day](const QList<QList<DeviceDayEnergy>> &read) {
            // Kept only as the energy of the days they were read for.
            if (day != m_day)
                return;
            for (qsizetype i = 0; i < unread.size() && i < read.size(); ++i)
                m_energyByDevice.insert(unread[i].id, read[i]);
            showEnergy();
        });
}

void HistoryWindow::showEnergy()
{
    const QList<HistoryDevice> checked = checkedDevices();
    // Every checked device's days are read by now: nothing is read here.
    m_energy = LoadEnergy(*m_reader, checked, m_devices, m_day, kEnergyDays, m_zone, m_energyByDevice);

    // A bar a day of each quantity, the devices stacked in it: thirty days
    // of eight devices side by side would be bars of two pixels.
    const QStringList categories = m_energy.categories();
    QList<ChartKey::Entry> key;
    for (int c = 0; c < 2; ++c) {
        const bool solar = c == 0;
        QChart *chart = m_energyViews[std::size_t(c)]->chart();
        chart->removeAllSeries();
        auto *series = new QStackedBarSeries;
        series->setBarWidth(0.8);
        std::vector<double> totals(std::size_t(m_energy.dates.size()), 0.0);
        for (const DeviceEnergy &device : std::as_const(m_energy.devices)) {
            auto *set = new QBarSet(QStringLiteral("%1 %2").arg(device.label, solar ? tr("solar") : tr("output")));
            set->setColor(device.colour);
            set->setBorderColor(Qt::white);
            // A day not recorded whole is drawn pale: its bar is only
            // what was recorded.
            QColor pale = device.colour;
            pale.setAlpha(70);
            set->setSelectedColor(pale);
            for (qsizetype i = 0; i < device.days.size(); ++i) {
                const DeviceDayEnergy &day = device.days[i];
                const double kWh = solar ? day.solarKWh : day.outputKWh;
                set->append(kWh);
                if (std::size_t(i) < totals.size())
                    totals[std::size_t(i)] += kWh;
                if (!day.complete)
                    set->selectBar(int(i));
            }
            series->append(set);
            if (solar)
                key.append({device.label, QPen(device.colour.darker(130)), device.colour});
        }
        chart->addSeries(series);
        m_energyDates[std::size_t(c)]->clear();
        m_energyDates[std::size_t(c)]->append(categories);
        series->attachAxis(m_energyDates[std::size_t(c)]);
        series->attachAxis(m_energyAxes[std::size_t(c)]);
        const double most = totals.empty() ? 0 : *std::max_element(totals.cbegin(), totals.cend());
        m_energyAxes[std::size_t(c)]->setRange(0, most > 0 ? most * 1.05 : 1);
        m_energyAxes[std::size_t(c)]->applyNiceNumbers();
        ThinTicks(m_energyAxes[std::size_t(c)], chart->plotArea().height(),
                  QFontMetrics(m_energyAxes[std::size_t(c)]->labelsFont()).height());
        connect(series, &QStackedBarSeries::hovered, this, [this](bool hovered, int index) { showEnergyDay(hovered, index); });
    }
    m_energyKey->setEntries(key);

    if (checked.isEmpty()) {
        m_energyNote->setText(tr(kNoDeviceChecked));
    } else if (m_energy.anyIncomplete()) {
        m_energyNote->setText(tr(
            "* A day marked so, with pale bars, was not recorded whole (the recording began or ended that day, or a "
            "device did not answer for a while): its bars count only what was recorded. The device reports neither "
            "battery current nor grid power, so no battery or grid energy is shown."));
    } else {
        m_energyNote->setText(tr("Every day was recorded whole. The device reports neither battery current "
                                             "nor grid power, so no battery or grid energy is shown."));
    }
    m_energyReadout->setText(tr(kEnergyHint));
}

void HistoryWindow::showEnergyDay(bool hovered, int index)
{
    // Any bar of a day tells the whole day, every device's share of it.
    m_energyReadout->setText(hovered && index >= 0 && index < m_energy.dates.size() ? m_energy.dayText(index) : tr(kEnergyHint));
}

// --- Fault timeline -----------------------------------------------------------

UtcSpan HistoryWindow::faultSpan() const
{
    if (m_faultRange->currentIndex() == 1)
        return LocalDaysSpan(m_day.addDays(1 - kEnergyDays), m_day, m_zone);
    return m_daySpan;
}

void HistoryWindow::loadFaultView()
{
    const QList<HistoryDevice> checked = checkedDevices();
    m_faultsStale = false;
    m_faultTable->setRowCount(0);
    m_faultTimeline->setTimeline({}, faultSpan(), m_zone);
    m_faultNote->setText(tr(kLoading));
    m_loader->load<QList<FaultLine>>(
        HistoryLoader::Faults, checked,
        [all = m_devices, span = faultSpan()](const HistoryReader &reader, const HistoryDevice &device) {
            return FaultTimeline(reader, {device}, all, span, kFaultLookBackMs);
        },
        [this, checked, span = faultSpan()](const QList<QList<FaultLine>> &perDevice) {
            if (span != faultSpan() || !sameDevices(checked, checkedDevices()))
                return;
            showFaults(MergeFaultTimelines(perDevice), checked.isEmpty());
        });
}

void HistoryWindow::showFaults(const QList<FaultLine> &lines, bool noneChecked)
{
    m_faultTable->setRowCount(0);
    m_faultTable->setRowCount(int(lines.size()));
    for (int row = 0; row < int(lines.size()); ++row) {
        const FaultLine &line = lines[row];
        QString cleared;
        if (line.clearedUtcMs)
            cleared = LocalTimeText(*line.clearedUtcMs, m_zone);
        else if (line.stillPresent)
            cleared = tr("still present");
        else
            cleared = tr("still present at the end of the range");
        const QString texts[] = {line.device, line.source, QString::number(line.code), line.text,
                                 LocalTimeText(line.appearedUtcMs, m_zone), cleared};
        for (int column = 0; column < 6; ++column)
            m_faultTable->setItem(row, column, cell(texts[column]));
        m_faultTable->item(row, 0)->setIcon(colourIcon(line.colour));
    }
    m_faultTimeline->setTimeline(lines, faultSpan(), m_zone);
    // The timeline as tall as its rows, up to half the room; the table the
    // rest.
    const int room = m_faultSplit->height() - m_faultSplit->handleWidth();
    if (room > 0) {
        const int timeline = std::min(m_faultTimeline->sizeHint().height() + 4, room / 2);
        m_faultSplit->setSizes({timeline, room - timeline});
    }
    if (noneChecked)
        m_faultNote->setText(tr(kNoDeviceChecked));
    else if (lines.isEmpty())
        m_faultNote->setText(tr("No faults or warnings of the checked devices in this range."));
    else
        m_faultNote->setText(lines.size() == 1 ? tr("1 event.") : tr("%1 events.").arg(lines.size()));
}

// --- Export -------------------------------------------------------------------

void HistoryWindow::exportCsv()
{
    if (!m_hasHistory || m_exporting)
        return;
    HistoryCsvExport request;
    request.devices = checkedDevices();
    if (request.devices.isEmpty()) {
        ShowMessage(this, tr(kNoDeviceChecked), MessageButtons::Ok, MessageIcon::Information);
        return;
    }
    request.zone = m_zone;
    request.daily = m_tabs->currentIndex() == EnergyTab;
    request.last = m_day;
    request.first = (request.daily || (m_tabs->currentIndex() == FaultTab && m_faultRange->currentIndex() == 1))
                        ? m_day.addDays(1 - kEnergyDays)
                        : m_day;
    request.filePath = AskSaveFileName(this, {tr("CSV files (*.csv)"), QStringLiteral("csv"), true});
    if (request.filePath.isEmpty())
        return;

    // Thirty days of samples of several devices take seconds: the file is
    // written away from the GUI thread, and written whole even when the
    // window is closed meanwhile.
    m_export->setEnabled(false);
    m_status->setText(tr("Exporting to %1…").arg(QDir::toNativeSeparators(request.filePath)));
    m_exporting = new QFutureWatcher<HistoryCsvExportResult>(this);
    connect(m_exporting, &QFutureWatcherBase::finished, this, [this, request] {
        const HistoryCsvExportResult result = m_exporting->result();
        m_exporting->deleteLater();
        m_exporting = nullptr;
        m_export->setEnabled(m_hasHistory);
        exportFinished(request, result);
        emit exportingChanged(false);
    });
    m_exporting->setFuture(QtConcurrent::run([path = m_storePath, request] {
        const HistoryReader reader(path);
        if (!reader.isOpen()) {
            HistoryCsvExportResult failed;
            failed.error = reader.errorString();
            return failed;
        }
        return ExportHistoryCsv(reader, request);
    }));
    emit exportingChanged(true);
}

void HistoryWindow::exportFinished(const HistoryCsvExport &request, const HistoryCsvExportResult &result)
{
    if (!result.ok) {
        m_status->clear();
        ShowMessage(this, tr("The history was not exported: %1.").arg(result.error), MessageButtons::Ok,
                    MessageIcon::Error);
        return;
    }
    QString status = tr("%1 %2 of %3 written to %4.")
                         .arg(result.rows)
                         .arg(request.daily ? tr("daily rows") : tr("rows"),
                              result.written.join(QStringLiteral(", ")), QDir::toNativeSeparators(request.filePath));
    if (!result.withoutSamples.isEmpty())
        status += tr(" No samples of %1 in that range.").arg(result.withoutSamples.join(QStringLiteral(", ")));
    m_status->setText(status);
}
