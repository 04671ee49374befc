/*
 * Glue between a QWidget and the off-screen chart image in m_chart: the setters change m_chart,
 * some of them redraw it, and painting copies the finished image to the window. CreateChart must
 * succeed before DrawImage has any effect, and the first paint builds the image if none exists
 * yet. Pointer moves turn an x position into tooltip text. Saving, printing and loading report
 * through one shared error text, which the context menu's handler shows to the operator.
 */
#include "barchart.h"

#include "accessibility.h"
#include "chart_database.h"
#include "chart_dialogs.h"
#include "chart_export.h"
#include "message_box.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QRandomGenerator>

namespace {

// A bar colour for loading without one: each channel a random number
// modulo 255, 0 to 254.
PackedColor randomColour()
{
    // The red and green draws are separate statements because C++ leaves the order of argument
    // evaluation open; blue can stay in the call, since both are finished by then.
    QRandomGenerator &random = *QRandomGenerator::global();
    const auto channel = [&random] { return int(random.bounded(255)); };
    const int red = channel();
    const int green = channel();
    return CChartGCalc::Rgb(red, green, channel());
}

} // namespace

// The actions are only created here; they reach the context menu through EnableExportMenu.
// SetBackground finds m_created false and so requests no repaint.
CBarChart::CBarChart()
{
    setObjectName(QStringLiteral("barChart"));
    // Read out as a chart, named by its caption.
    Accessibility::installInterfaces();
    Accessibility::setRole(this, QAccessible::Chart);
    SetBackground(BarChartImage::kDefaultBackground);

    m_saveAction = new QAction(tr("Save as bitmap..."), this);
    m_saveAction->setObjectName(QStringLiteral("saveAsBitmapAction"));
    // The empty path makes SaveAsBitmap ask for a file name. The operation has finished by the
    // time exportChosen gets its result.
    connect(m_saveAction, &QAction::triggered, this, [this] { exportChosen(SaveAsBitmap(QString())); });
    m_printAction = new QAction(tr("Print..."), this);
    m_printAction->setObjectName(QStringLiteral("printChartAction"));
    connect(m_printAction, &QAction::triggered, this, [this] { exportChosen(PrintChart(false)); });
}

CBarChart::~CBarChart() = default;

bool CBarChart::CreateChart(const QRect &rectangle, QWidget *parent, int controlId, const QString &caption)
{
    if (m_created || !parent)
        return false;

    // Set from the requested rectangle so that an image built before the first paint already has
    // the right size.
    m_clientRect = QRect(QPoint(0, 0), rectangle.size());
    m_chart.caption = caption;
    setAccessibleName(caption);
    setParent(parent);
    // Must follow setParent, which moves the widget to (0, 0) of its new parent.
    setGeometry(rectangle);
    setProperty("controlId", controlId);
    // The image covers the window; painting copies it without erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, move events would arrive only while a mouse button is held, and hovering
    // would show no tooltip.
    setMouseTracking(true);
    // Needed because setParent leaves the widget hidden.
    show();
    m_created = true;

    // The tooltip is given the addresses of the flag and the text, which is why EnableTooltips
    // only sets its member.
    m_tip.CreateTip(this, &m_tooltipsEnabled, &m_tipText, kTooltipDurationMs);
    return true;
}

void CBarChart::ResetChart()
{
    m_chart.bars.Clear();
    RebuildImage();
}

void CBarChart::SetStretchToWindow(bool stretch)
{
    m_stretch = stretch;
}

// Assistive tools get the new name at once, while the caption in the image changes with the next
// draw or rebuild.
void CBarChart::SetCaption(const QString &caption)
{
    m_chart.caption = caption;
    setAccessibleName(caption);
}

void CBarChart::SetBackground(PackedColor colour)
{
    m_chart.background = colour;
    if (m_created)
        update();
}

void CBarChart::EnableTooltips(bool enable)
{
    m_tooltipsEnabled = enable;
}

void CBarChart::SetGridDivisions(int horizontal, int vertical, bool fixedStep, int step)
{
    m_chart.grid.SetGridDivisions(horizontal, vertical, fixedStep, step);
}

// Each call adds one bar and one reference, whether it redraws or not. Callers adding many bars
// pass false and draw once at the end, as loadBars does.
void CBarChart::AppendBar(double value, const QString &label, PackedColor colour, bool redraw, int reference)
{
    m_chart.bars.Append(value, label, colour);
    m_chart.references.Append(reference);
    if (redraw) {
        RebuildImage();
        update();
    }
}

void CBarChart::ClearBars()
{
    m_chart.bars.Clear();
    m_chart.references.Clear();
    DrawImage();
}

void CBarChart::ShowGridLines(bool show, bool redraw)
{
    m_chart.showGrid = show;
    if (redraw)
        DrawImage();
}

void CBarChart::ShowBarNames(bool show, bool redraw)
{
    m_chart.bars.showNames = show;
    if (redraw)
        DrawImage();
}

void CBarChart::SetValueLabels(int mode, bool show, bool redraw)
{
    m_chart.bars.valueMode = mode;
    m_chart.bars.showValues = show;
    if (redraw)
        DrawImage();
}

// The size is the one from creation or the last paint, so a resize counts only after the window
// has been painted again.
void CBarChart::RebuildImage()
{
    m_chart.RebuildImage(m_clientRect.size());
    if (m_created)
        update();
}

void CBarChart::DrawImage()
{
    // Nothing is lost by returning early: the changed settings are already in m_chart, and the
    // first paint builds the image from them.
    if (!m_created || !m_chart.HasImage())
        return;
    m_chart.DrawImage();
    update();
}

void CBarChart::paintEvent(QPaintEvent *)
{
    // Keeps the size current for later rebuilds and for the hit test in mouseMoveEvent. An
    // existing image is not rebuilt here, even when its size differs.
    m_clientRect = rect();
    if (!m_chart.HasImage())
        m_chart.RebuildImage(m_clientRect.size());

    QPainter painter(this);
    const QImage &image = m_chart.Image();
    if (m_stretch) {
        painter.drawImage(m_clientRect, image, image.rect());
        return;
    }
    painter.drawImage(QPoint(0, 0), image, m_clientRect);
    // A window grown since the image was built: the part the image does
    // not reach gets the background rather than whatever was there.
    const QRegion uncovered = QRegion(m_clientRect).subtracted(image.rect());
    // For a window of 500 by 300 and an image of 400 by 300, this fills one strip, x 400 to 499.
    // The window is marked opaque, so Qt clears nothing and every pixel has to be painted here.
    for (const QRect &part : uncovered)
        painter.fillRect(part, CChartGCalc::ToQColor(m_chart.background));
}

void CBarChart::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    // Unstretched, the image may end before the window does, and the filled strip beside it has no
    // bars to describe.
    const bool inside = m_stretch ? m_clientRect.contains(point) : m_chart.ImageRect().contains(point);
    if (!inside) {
        m_tip.HideTip();
        return;
    }
    // Only x is passed on, so the pointer's height within the chart does not matter. The text must
    // be set before ShowTip.
    m_tipText = m_chart.bars.GetTipText(point.x(), m_clientRect, m_chart.ImageRect(), m_stretch, m_chart.references);
    if (m_tipText.isEmpty())
        m_tip.HideTip();
    else
        m_tip.ShowTip();
}

void CBarChart::leaveEvent(QEvent *)
{
    // The pointer has left the chart. Into the tooltip itself: the tooltip
    // moves out of its way on its own.
    if (m_tip.isVisible() && m_tip.geometry().contains(QCursor::pos()))
        return;
    m_tip.HideTip();
}

// --- Export and data loading ---------------------------------------------------

bool CBarChart::fail(const QString &errorText)
{
    // Success does not clear this text, so it explains a failure only right after a call that
    // returned false.
    m_errorText = errorText;
    return false;
}

bool CBarChart::SaveAsBitmap(const QString &path)
{
    // Checked before the dialog, so the operator is not asked for a name when there is nothing to
    // save.
    if (!m_chart.HasImage())
        return fail(ChartErrors::kNoImage);
    QString target = path;
    if (target.isEmpty()) {
        target = AskSaveFileName(this, {tr("Bitmap file (*.Bmp)"), QStringLiteral("bmp"), true});
        if (target.isEmpty())
            return fail(ChartErrors::kCanceledByUser);
    }
    const QString error = SaveBitmapFile(m_chart.Image(), target);
    // An empty text means the file was saved; otherwise fail stores the text and makes the result
    // false.
    return error.isEmpty() || fail(error);
}

bool CBarChart::PrintChart(bool asDib)
{
    // Tested before the printer dialog opens, so a chart without an image ends here without
    // asking.
    if (!m_chart.HasImage() || m_chart.Image().isNull())
        return fail(ChartErrors::kNoImage);

    QPrinter printer;
    printer.setDocName(QCoreApplication::applicationName() + QStringLiteral(" - ") + m_chart.caption);
    // All pages; neither a selection nor page numbers to choose.
    PrintRequest request;
    request.options = QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize
                      | QAbstractPrintDialog::PrintCollateCopies;
    request.range = QAbstractPrintDialog::AllPages;
    if (!AskPrinter(this, printer, request))
        return fail(ChartErrors::kCanceledByUser);

    QImage image = m_chart.Image();
    // If the conversion gives no bitmap, the image stays the plain copy and is printed as it is.
    if (asDib) {
        if (const std::optional<DeviceIndependentBitmap> dib =
                CChartGCalc::BitmapToDib(image, DeviceIndependentBitmap::kUncompressed))
            image = CChartGCalc::DibToImage(*dib);
    }

    // Declared after the printer so that it is destroyed first on every return; a painter must not
    // outlive the device it paints on.
    QPainter painter;
    if (!painter.begin(&printer))
        return fail(ChartErrors::kCannotStartPrinting);
    // Lines and texts stay sharp: no lossy compression of the image.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    // The page's printable area in device pixels, the image stretched over
    // it in both directions.
    painter.drawImage(QRect(0, 0, printer.width(), printer.height()), image);
    // Drawing returns no result, so the printer's state is read instead. The job is aborted before
    // the painter ends, and the failure is reported.
    if (printer.printerState() == QPrinter::Error) {
        printer.abort();
        painter.end();
        return fail(ChartErrors::kPrintingFailed);
    }
    return painter.end() || fail(ChartErrors::kPrintingFailed);
}

bool CBarChart::LoadFromTable(const ChartDataSource &source, const QString &table, const QString &filter,
                              const QString &labelColumn, const QString &valueColumn, PackedColor colour)
{
    // Checked in this order, and the first bad name decides the error text. "site.readings"
    // passes, "site readings" is refused for its blank. With columns "name" and "output" and an
    // empty filter, the statement becomes "SELECT name, output FROM site.readings".
    const std::pair<const QString &, QLatin1String> names[] = {{table, ChartErrors::kTableNotIdentifier},
                                                               {labelColumn, ChartErrors::kLabelColumnNotIdentifier},
                                                               {valueColumn, ChartErrors::kValueColumnNotIdentifier}};
    for (const auto &[name, error] : names)
        if (!IsPlainIdentifier(name))
            return fail(error);
    return loadBars(source, TableStatement(labelColumn, valueColumn, table, filter), colour);
}

bool CBarChart::LoadFromProcedure(const ChartDataSource &source, const QString &procedure,
                                  const QString &parameters, PackedColor colour)
{
    if (!IsPlainIdentifier(procedure))
        return fail(ChartErrors::kProcedureNotIdentifier);
    return loadBars(source, ProcedureStatement(procedure, parameters), colour);
}

// Both loading operations end here once their names are checked. Rows are added after the bars
// already present, and a failed connection or statement leaves the chart unchanged. A result
// without rows still counts as success.
bool CBarChart::loadBars(const ChartDataSource &source, const QString &statement, PackedColor colour)
{
    CChartDatabase database;
    if (!database.Connect(source) || !database.Query(statement))
        return fail(database.ErrorText());
    // The colour is chosen anew for each row, so 0 gives every bar its own random colour; a caller
    // cannot ask for black with 0. Redraw is false to avoid rebuilding the image per row.
    while (database.Fetch())
        AppendBar(database.Value(), database.Label(), colour != 0 ? colour : randomColour(), false, 0);
    DrawImage();
    return true;
}

void CBarChart::RemoveBar(int index)
{
    m_chart.RemoveBar(index);
    DrawImage();
}

// With ActionsContextMenu, Qt builds the menu from the widget's own action list, so both the list
// and the policy change together. Removed actions remain children of the chart, and the pointers
// to them stay valid.
void CBarChart::EnableExportMenu(bool enable)
{
    for (QAction *action : {m_saveAction, m_printAction}) {
        if (enable)
            addAction(action);
        else
            removeAction(action);
    }
    setContextMenuPolicy(enable ? Qt::ActionsContextMenu : Qt::DefaultContextMenu);
}

void CBarChart::exportChosen(bool done)
{
    // Compares the untranslated text, since m_errorText stays English. Translation happens only
    // for display, with that text as the key in the "ChartErrors" context.
    if (!done && m_errorText != ChartErrors::kCanceledByUser)
        ShowMessage(this, QCoreApplication::translate("ChartErrors", m_errorText.toUtf8().constData()),
                    MessageButtons::Ok, MessageIcon::Error);
}
