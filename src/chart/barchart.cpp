#include "barchart.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

CBarChart::CBarChart()
{
    setObjectName(QStringLiteral("barChart"));
    SetBackground(BarChartImage::kDefaultBackground);
}

CBarChart::~CBarChart() = default;

bool CBarChart::CreateChart(const QRect &rectangle, QWidget *parent, int controlId, const QString &caption)
{
    if (m_created || !parent)
        return false;

    m_clientRect = QRect(QPoint(0, 0), rectangle.size());
    m_chart.caption = caption;
    setParent(parent);
    setGeometry(rectangle);
    setProperty("controlId", controlId);
    // The image covers the window; painting copies it without erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    show();
    m_created = true;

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

void CBarChart::SetCaption(const QString &caption)
{
    m_chart.caption = caption;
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

void CBarChart::RebuildImage()
{
    m_chart.RebuildImage(m_clientRect.size());
    if (m_created)
        update();
}

void CBarChart::DrawImage()
{
    if (!m_created || !m_chart.HasImage())
        return;
    m_chart.DrawImage();
    update();
}

void CBarChart::paintEvent(QPaintEvent *)
{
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
    for (const QRect &part : uncovered)
        painter.fillRect(part, CChartGCalc::ToQColor(m_chart.background));
}

void CBarChart::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    const bool inside = m_stretch ? m_clientRect.contains(point) : m_chart.ImageRect().contains(point);
    if (!inside) {
        m_tip.HideTip();
        return;
    }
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
