// The History window: what the recorder kept of each device, as one local
// day's powers and voltages, as the energy of the thirty days up to that
// day, and as the faults and warnings of the day or of those thirty days;
// the checked devices side by side, each in a colour of its own, and their
// samples or daily energy saved as a CSV file.
//
// Non-modal, and deleted when it is closed. It reads the store through
// connections of its own and never waits for the recorder; Refresh reads
// what was recorded since. A view is read when it is looked at, away from
// the GUI thread ("Loading…" meanwhile); a day or devices chosen
// meanwhile drop that read and begin their own.
//
//   auto *history = new HistoryWindow(QDir::current().filePath(kHistoryFileName), mainWindow);
//   history->show();
#pragma once

#include "history_csv_export.h"
#include "history_day.h"
#include "history_energy_table.h"
#include "history_fault_timeline.h"
#include "local_day.h"

#include <QTimeZone>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>

class ChartKey;
class DayChartLines;
class FaultTimelineView;
class PlotAreaAligner;
template<typename T>
class QFutureWatcher;
class HistoryChartView;
class HistoryLoader;
class HistoryReader;
class QBarCategoryAxis;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeAxis;
class QGridLayout;
class QLabel;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QValueAxis;
class QChart;
class QChartView;

class HistoryWindow : public QWidget
{
    Q_OBJECT
public:
    // The tabs, in order.
    enum Tab { DayTab, EnergyTab, FaultTab };

    // Days are local days of `zone`.
    explicit HistoryWindow(const QString &storePath, QWidget *parent = nullptr,
                           const QTimeZone &zone = QTimeZone::systemTimeZone());
    ~HistoryWindow() override;

    // The chosen day: the day view shows it whole, the energy view ends
    // with it, the fault timeline is of it or ends with it.
    QDate day() const { return m_day; }
    // Within the days the date field offers: from the first recorded day
    // to the later of the last recorded day and today.
    void setDay(QDate day);
    // The stretch the day view's time axis shows.
    UtcSpan shownSpan() const { return m_shown; }

    // Reads the store again: devices and samples recorded since.
    void reload();
    // A view is still being read.
    bool isLoading() const;
    // Asks for a file name and saves the checked devices' history of what
    // the current tab shows: the samples of the day or of the fault
    // timeline's range, or the daily energy.
    // The file is written on a worker thread; status and errors are told
    // when it is done.
    void exportCsv();
    bool isExporting() const;

signals:
    // A read began while none was under way, or the last one ended.
    void loadingChanged(bool loading);
    void exportingChanged(bool exporting);

private:
    void buildLayout();
    QWidget *buildDayTab();
    QWidget *buildEnergyTab();
    QWidget *buildFaultTab();
    void rebuildDeviceChecks();
    void showMessage(const QString &text);
    QList<HistoryDevice> checkedDevices() const;

    // Everything shown is to be read again; with the day, the energy
    // already read as well.
    void markStale(bool dayChanged);
    void refreshCurrentTab();

    void loadDayView();
    void showDayData(bool noneChecked);
    // The stretch of the day with samples, out to round times; the whole
    // day when most of it has them.
    UtcSpan dataSpan() const;
    void setTimeAxes();
    void layOutDayCharts();
    void drawDaySeries();
    void fitValueAxes();
    double plotWidth() const;
    int mostTicks() const;
    void zoomTo(qint64 a, qint64 b);
    void showWholeDay();
    void showReadout(std::optional<qint64> utcMs);
    void plotAreaResized();

    void loadEnergyView();
    void showEnergy();
    void showEnergyDay(bool hovered, int index);

    UtcSpan faultSpan() const;
    void loadFaultView();
    void showFaults(const QList<FaultLine> &lines, bool noneChecked);

    void exportFinished(const HistoryCsvExport &request, const HistoryCsvExportResult &result);

    const QString m_storePath;
    const QTimeZone m_zone;
    // Devices, the energy table from what was read, the CSV export.
    std::unique_ptr<HistoryReader> m_reader;
    // The views' reads.
    std::unique_ptr<HistoryLoader> m_loader;
    QList<HistoryDevice> m_devices;
    // The store is read and has samples: the views are shown.
    bool m_hasHistory = false;

    QDate m_day;
    UtcSpan m_daySpan;
    UtcSpan m_shown;
    // The day was chosen since its samples were last shown: it is shown
    // from its first sample to its last.
    bool m_showDataSpan = true;
    bool m_dayStale = true;
    bool m_energyStale = true;
    bool m_faultsStale = true;
    QList<DeviceDay> m_dayData;
    EnergyTable m_energy;
    // Thirty days of energy take a while to add up: a device checked again
    // is not read again for the same day.
    EnergyRead m_energyByDevice;
    // The plot width the day's series were cut down for.
    double m_drawnWidth = 0;
    // And the lowest chart's height, for its ticks.
    double m_drawnHeight = 0;
    // Redraws the day's series once the charts have settled after a resize.
    QTimer m_redrawTimer;

    QWidget *m_topBar = nullptr;
    QGridLayout *m_deviceGrid = nullptr;
    QList<QCheckBox *> m_deviceChecks;
    QPushButton *m_previousDay = nullptr;
    QDateEdit *m_dayEdit = nullptr;
    QPushButton *m_nextDay = nullptr;
    QPushButton *m_refresh = nullptr;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_message = nullptr;
    QTabWidget *m_tabs = nullptr;

    QLabel *m_dayNote = nullptr;
    // By DayPlot::Chart: power, battery, grid.
    static constexpr int kDayCharts = 3;
    std::array<HistoryChartView *, kDayCharts> m_dayViews{};
    std::array<ChartKey *, kDayCharts> m_dayKeys{};
    std::array<QValueAxis *, kDayCharts> m_dayAxes{};
    std::array<std::unique_ptr<DayChartLines>, kDayCharts> m_dayLines;
    PlotAreaAligner *m_dayAligner = nullptr;
    QLabel *m_readout = nullptr;

    // Solar, then output: each day's bar the devices' energy stacked.
    std::array<QChartView *, 2> m_energyViews{};
    std::array<QBarCategoryAxis *, 2> m_energyDates{};
    std::array<QValueAxis *, 2> m_energyAxes{};
    ChartKey *m_energyKey = nullptr;
    QLabel *m_energyNote = nullptr;
    QLabel *m_energyReadout = nullptr;

    QComboBox *m_faultRange = nullptr;
    QSplitter *m_faultSplit = nullptr;
    FaultTimelineView *m_faultTimeline = nullptr;
    QTableWidget *m_faultTable = nullptr;
    QLabel *m_faultNote = nullptr;

    QLabel *m_status = nullptr;
    QPushButton *m_export = nullptr;
    // The export under way, if any.
    QFutureWatcher<HistoryCsvExportResult> *m_exporting = nullptr;
};
