// CBarChart: a child window showing a row of labelled vertical bars with a
// caption band, optional grid lines, a value text above each bar and a
// label under it; the multi-site overview shows output and solar power in
// two of them. Moving the pointer over a bar shows the tooltip (CChartTip)
// with the bar's label, value and percentage.
//
// Everything is drawn into an off-screen image (BarChartImage) and painting
// only copies it, 1:1 and cut at the right or stretched to the window; no
// background is erased, so the chart does not flicker. Resizing the window
// does not redraw the image: the setters below say which of them redraw.
//
// The chart's image can be saved as a bitmap file and printed, its bars
// loaded from an ODBC data source; a context menu offers saving and
// printing to the operator where a window enables it.
#pragma once

#include "bar_chart_image.h"
#include "chart_tip.h"

#include <QString>
#include <QWidget>

class QAction;

// The ODBC data source the loading operations read from, and the login to
// it. The password goes to the driver when connecting and is kept nowhere.
struct ChartDataSource
{
    QString name;
    QString user;
    QString password;
};

class CBarChart : public QWidget
{
    Q_OBJECT
public:
    // How long the tooltip stays up without the pointer moving to another bar.
    static constexpr int kTooltipDurationMs = 4000;

    CBarChart();
    ~CBarChart() override;

    // Makes this a visible child of the parent at the rectangle (parent
    // coordinates) with the control id and caption, and creates the tooltip.
    // False, with nothing changed, when the chart has been created before or
    // there is no parent. A chart kept as a member must go before its parent
    // (the owning window itself, say), which would otherwise delete it.
    bool CreateChart(const QRect &rectangle, QWidget *parent, int controlId, const QString &caption);

    // Empties the bars and rebuilds the image at the window's size. The
    // references already given are kept.
    void ResetChart();
    // No redraw.
    void SetStretchToWindow(bool stretch);
    // No redraw.
    void SetCaption(const QString &caption);
    // The background; the frame and grid shades follow it. The window is
    // repainted, the image is not redrawn.
    void SetBackground(PackedColor colour);
    // No redraw.
    void EnableTooltips(bool enable);
    // See CChartGrid::SetGridDivisions. No redraw.
    void SetGridDivisions(int horizontal, int vertical, bool fixedStep, int step);
    // Adds a bar with its reference (0: scaled against the largest value);
    // with redraw the image is rebuilt, wider when the bars need it.
    void AppendBar(double value, const QString &label, PackedColor colour, bool redraw, int reference = 0);
    // Empties the bars and the references and draws the image at its size.
    void ClearBars();
    // These three draw the image at its size when asked to.
    void ShowGridLines(bool show, bool redraw);
    void ShowBarNames(bool show, bool redraw);
    void SetValueLabels(int mode, bool show, bool redraw);

    // A new image for the window's size, then drawn.
    void RebuildImage();
    // Draws into the image as it is and repaints; nothing before the chart
    // is created or before its first image.
    void DrawImage();

    // --- Export and data loading -------------------------------------------------
    // Each of these that can fail returns false and leaves the reason in the
    // error text; none shows a message.

    // Saves the image as a bitmap file (CChartGCalc::BitmapToDib) at the
    // path. With an empty path the operator chooses one ("Bitmap file",
    // *.Bmp, asked before overwriting); "Canceled by user" when he does
    // not. An older file of that name stays as it was unless the new one has
    // been written whole.
    bool SaveAsBitmap(const QString &path);
    // Prints the image on one page, stretched over the page, on the printer
    // the operator chooses; the document is named after the application and
    // the caption. As a device-independent bitmap the image goes through the
    // same conversion as a saved file; otherwise it is copied as it is.
    // "Canceled by user" when the operator does not print.
    bool PrintChart(bool asDib);

    // Appends a bar per row of "SELECT labelColumn, valueColumn FROM table
    // filter", in the colour given or, for 0, in a random colour per bar, and
    // draws the image. A NULL or empty label keeps the previous row's, a NULL
    // value the previous row's value.
    // The table and the columns must be plain identifiers (IsPlainIdentifier)
    // and are refused before any statement otherwise. The filter clause
    // ("WHERE ...", "ORDER BY ...") is SQL by contract and goes into the
    // statement as it stands: the caller writes it, never from what an
    // operator typed.
    bool LoadFromTable(const ChartDataSource &source, const QString &table, const QString &filter,
                       const QString &labelColumn, const QString &valueColumn, PackedColor colour);
    // The same from the rows of "{call procedure (parameters)}". The
    // procedure must be a plain identifier; the parameter list is SQL by
    // contract, like the filter clause above.
    bool LoadFromProcedure(const ChartDataSource &source, const QString &procedure, const QString &parameters,
                           PackedColor colour);

    // Takes the bar and its reference out (nothing for an index outside the
    // list) and draws the image.
    void RemoveBar(int index);
    // Why the last export or loading operation failed.
    QString GetErrorText() const { return m_errorText; }

    // Right-clicking the chart offers "Save as bitmap..." and "Print...";
    // a failure is shown with the error text. Off until enabled.
    void EnableExportMenu(bool enable);
    QAction *SaveAsBitmapAction() const { return m_saveAction; }
    QAction *PrintAction() const { return m_printAction; }

    // Bars; outside the list a value is -1.0, a colour 0 and a label empty.
    int BarCount() const { return m_chart.bars.Count(); }
    double BarValue(int index) const { return m_chart.bars.Value(index); }
    PackedColor BarColour(int index) const { return m_chart.bars.Colour(index); }
    QString BarLabel(int index) const { return m_chart.bars.Label(index); }
    int ReferenceCount() const { return m_chart.references.Count(); }
    // The reference the bar is scaled against; 0 for the largest bar.
    int Reference(int index) const { return m_chart.references.At(index); }

    bool IsCreated() const { return m_created; }
    const QImage &Image() const { return m_chart.Image(); }
    QString Caption() const { return m_chart.caption; }
    // The tooltip's text for the last pointer position over the chart.
    QString TipText() const { return m_tipText; }
    CChartTip &Tooltip() { return m_tip; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    class CChartDatabase;

    bool fail(const QString &errorText);
    bool loadBars(const ChartDataSource &source, const QString &statement, PackedColor colour);
    // The menu's two operations; a cancelled dialog is no failure to show.
    void exportChosen(bool done);

    BarChartImage m_chart;
    bool m_created = false;
    // The size the image is built for: the creation rectangle's, then the
    // window's at every paint.
    QRect m_clientRect;
    bool m_stretch = false;
    bool m_tooltipsEnabled = true;
    QString m_tipText;
    CChartTip m_tip;
    QString m_errorText;
    QAction *m_saveAction = nullptr;
    QAction *m_printAction = nullptr;
};
