/*
 * Draws a bar chart into an off-screen QImage and finds the bar under a pointer column.
 * RebuildImage picks the image size and hands over to DrawImage, which paints background, grid,
 * bars, caption and frame in that order, later layers covering earlier ones. CChartBarList::Draw
 * stores the height and left offset that the bar shapes and the hit test read, so both depend on
 * the last drawing. Bars and references are separate lists matched by index and have to change
 * together.
 */
#include "bar_chart_image.h"

#include "chart_font.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

void fillPixels(QPainter &painter, int x, int y, int width, int height, PackedColor colour)
{
    // Callers pass computed sizes unchecked: a bar one pixel high asks for gradient columns of 1 -
    // 2 = -1 rows, which must draw nothing.
    if (width > 0 && height > 0)
        painter.fillRect(x, y, width, height, CChartGCalc::ToQColor(colour));
}

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

} // namespace

// --- ChartReferences -----------------------------------------------------------

void ChartReferences::Append(int reference)
{
    // Past the capacity the count stays at 255 and the reference is dropped, while the bar itself
    // is still added by the caller.
    if (m_count < kCapacity)
        m_values[std::size_t(m_count++)] = reference;
}

void ChartReferences::Remove(int barIndex)
{
    if (barIndex < 0 || barIndex >= kCapacity)
        return;
    // For the last entry, 254, the source range is empty and only the reset below takes effect.
    std::move(m_values.begin() + barIndex + 1, m_values.end(), m_values.begin() + barIndex);
    // A bar moving into the last entry had no reference kept: 0.
    m_values.back() = 0;
    // Entries at or past the count were not counted, so removing one leaves the count alone.
    if (barIndex < m_count)
        --m_count;
}

int ChartReferences::At(int barIndex) const
{
    // The limit is the capacity and not m_count, so an entry stays readable after Clear until it
    // is overwritten.
    return barIndex >= 0 && barIndex < kCapacity ? m_values[std::size_t(barIndex)] : 0;
}

// --- CChartGrid ----------------------------------------------------------------

void CChartGrid::SetGridDivisions(int horizontal, int vertical, bool fixedStep, int newStep)
{
    if (fixedStep) {
        step = newStep != 0 ? newStep : kDefaultStep;
        horizontalDivisions = 0;
        verticalDivisions = 0;
        return;
    }
    // A count of 0 means "keep the stored one" here; only the fixed-step branch sets the counts
    // back to 0.
    if (horizontal != 0)
        horizontalDivisions = horizontal;
    if (vertical != 0)
        verticalDivisions = vertical;
}

int CChartGrid::VerticalStep(const QRect &area) const
{
    // Unsigned division: a negative count divides to 0, and so to a step of 1.
    const int divided = verticalDivisions != 0 ? int(unsigned(area.width()) / unsigned(verticalDivisions)) : step;
    return std::max(divided, 1);
}

int CChartGrid::HorizontalStep(const QRect &area) const
{
    // An area 167 rows high with 4 divisions gives 167 / 4 = 41, the remainder being dropped.
    // Without a count the fixed step applies.
    const int divided = horizontalDivisions != 0 ? area.height() / horizontalDivisions : step;
    return std::max(divided, 1);
}

void CChartGrid::Draw(QPainter &painter, const QRect &area, PackedColor colour) const
{
    const int left = area.left();
    const int right = area.left() + area.width();
    const int top = area.top();
    const int bottom = area.top() + area.height();

    // Both steps are at least 1, which is what makes the two loops end.
    const int vertical = VerticalStep(area);
    for (int x = left; x < right; x += vertical)
        fillPixels(painter, x, 0, 1, area.height(), colour);

    const int horizontal = HorizontalStep(area);
    // Counting up from the bottom keeps a line at the foot of the bars whatever the step; a
    // remainder shows as a narrower strip at the top.
    for (int y = bottom; y >= top; y -= horizontal)
        fillPixels(painter, 0, y, area.width(), 1, colour);
}

// --- CChartBarList -------------------------------------------------------------

CChartBarList::CChartBarList()
    : m_font(ChartFont(10, QFont::Normal))
{
}

void CChartBarList::Append(double value, const QString &label, PackedColor colour)
{
    m_items.push_back({label, value, colour});
    // The maximum starts at 0, so negative values never lower it and a list of only negative
    // values keeps 0.
    if (value > m_maximum)
        m_maximum = value;
    m_totalWidth = Count() * kPitch;
}

void CChartBarList::Remove(int index)
{
    if (index < 0 || index >= Count())
        return;
    m_items.erase(m_items.begin() + index);
    // The removed bar may have held the maximum, so it is searched again among the remaining bars.
    m_maximum = 0;
    for (const CChartBarItem &item : m_items)
        m_maximum = std::max(m_maximum, item.value);
    m_totalWidth = Count() * kPitch;
}

void CChartBarList::Clear()
{
    m_items.clear();
    m_maximum = 0;
    m_totalWidth = 0;
    m_height = 0;
}

double CChartBarList::Value(int index) const
{
    return index >= 0 && index < Count() ? m_items[std::size_t(index)].value : -1.0;
}

PackedColor CChartBarList::Colour(int index) const
{
    return index >= 0 && index < Count() ? m_items[std::size_t(index)].colour : 0;
}

QString CChartBarList::Label(int index) const
{
    return index >= 0 && index < Count() ? m_items[std::size_t(index)].label : QString();
}

int CChartBarList::AvailableHeight() const
{
    // The 20 rows are the caption band. An image of 200 rows has m_height 198, and with both texts
    // shown 198 - 20 - 10 - 10 = 158 rows remain.
    return m_height - 20 - (showValues ? kTextBand : 0) - (showNames ? kTextBand : 0);
}

int CChartBarList::Baseline() const
{
    // For the same 200-row image this is 198 - 10 - 20 = 168. A full bar of 158 rows then starts
    // at row 10, which leaves rows 0 to 9 for its value text.
    return m_height - (showNames ? kTextBand : 0) - 20;
}

double CChartBarList::ScaleMaximum() const
{
    // Keeps the divisions in Shape and Percentage defined when no bar has a value above 0.
    return m_maximum == 0 ? 1.0 : m_maximum;
}

BarShape CChartBarList::Shape(int index, int reference) const
{
    const double value = Value(index);
    const int available = AvailableHeight();
    const int baseline = Baseline();

    // The value is a double, so the integer reference does not truncate the quotient. With 158
    // rows available, value 50 against reference 100 gives a height of 79 and, on baseline 168,
    // top row 89.
    double height = reference != 0 ? value * available / reference : value * available / ScaleMaximum();
    // Only a value above its reference gets this far: 300 against 100 would be 474 rows and is cut
    // to the baseline, so the bar starts at row 0.
    if (height > baseline)
        height = baseline;

    BarShape shape;
    shape.height = height;
    shape.top = baseline - int(height);
    shape.x = int(m_leftOffset) + index * kPitch;
    return shape;
}

float CChartBarList::Percentage(int index, int reference) const
{
    const double value = Value(index);
    return float(reference != 0 ? value * 100 / reference : value * 100 / ScaleMaximum());
}

QString CChartBarList::ValueText(int index, int reference) const
{
    if (valueMode == 0)
        return QString::asprintf("%0.01f%%", double(Percentage(index, reference)));
    return QString::asprintf("%0.02f", Value(index));
}

void CChartBarList::Draw(QPainter &painter, const QRect &image, PackedColor background,
                         const ChartReferences &references)
{
    // Has to come before the bars are drawn, because AvailableHeight and Baseline work from it.
    m_height = image.height() - 2;

    // The label band and the caption band below it, cleared over the grid.
    if (showNames)
        fillPixels(painter, 0, image.bottom() + 1 - 31, image.width(), 31, background);

    // Five bars take 140 pixels, so a 400-pixel image gives (400 - 140) / 2 = 130. The offset
    // turns negative when bars were added without a rebuild and no longer fit; the group is then
    // cut at both sides.
    m_leftOffset = (image.width() - m_totalWidth) / 2.0;

    for (int i = 0; i < Count(); ++i)
        drawBar(painter, i, references.At(i), background);
}

void CChartBarList::drawBar(QPainter &painter, int index, int reference, PackedColor background) const
{
    const PackedColor colour = Colour(index);
    const PackedColor body = CChartGCalc::ShadeColor(colour, 100);
    const PackedColor gradientStart = CChartGCalc::ShadeColor(colour, 86);
    const PackedColor corner = CChartGCalc::BlendColor(body, background, 40);
    const PackedColor white = CChartGCalc::Rgb(255, 255, 255);

    const BarShape shape = Shape(index, reference);
    const int x = shape.x;
    const int top = shape.top;
    const int bodyHeight = int(shape.height);

    // The body goes first since the gradient and the corners overwrite parts of it.
    fillPixels(painter, x, top, kBarWidth, bodyHeight, body);

    // Columns 1 .. width - 2 run from the gradient start toward the bar
    // colour; the left half is lightened toward white, most at the edge.
    // Columns 0 and width - 1 keep the body colour: darker edges.
    const int columnHeight = int(shape.height - 2);
    // For a height of 79.6 the body has 79 rows and each column 77, starting one row lower, so the
    // top and bottom rows keep the body colour as well.
    for (int j = 1; j <= kBarWidth - 2; ++j) {
        const PackedColor g = CChartGCalc::GradientColor(gradientStart, colour, j, kBarWidth);
        // The blend factor climbs from 37 at column 1 to 87 at column 11; from column 12 on the
        // gradient is used unblended.
        const PackedColor column = j < kBarWidth / 2 ? CChartGCalc::BlendColor(g, white, std::min(5 * j + 32, 100)) : g;
        fillPixels(painter, x + j, top + 1, 1, columnHeight, column);
    }

    // Rounded top corners.
    const int last = x + kBarWidth - 1;
    // The outermost pixels take the background and their neighbours a mix, which softens the
    // curve. This must follow the columns, which also cover row top + 1.
    fillPixels(painter, x, top, 1, 1, background);
    fillPixels(painter, last, top, 1, 1, background);
    fillPixels(painter, x + 1, top, 1, 1, corner);
    fillPixels(painter, x, top + 1, 1, 1, corner);
    fillPixels(painter, last - 1, top, 1, 1, corner);
    fillPixels(painter, last, top + 1, 1, 1, corner);
    fillPixels(painter, last - 1, top + 1, 1, 1, body);
    fillPixels(painter, x + 1, top + 1, 1, 1, body);

    if (!showValues && !showNames)
        return;
    // Font and pen are put back afterwards, so the caller's painter state does not depend on which
    // texts are shown.
    painter.save();
    painter.setFont(m_font);
    painter.setPen(Qt::black);
    if (showValues)
        painter.drawText(QRect(x, top - kTextBand, kPitch - 1, kTextBand), kTextFlags, ValueText(index, reference));
    // top + bodyHeight equals the baseline for every bar, because Shape subtracts the same
    // truncated height, so all labels share one row band. The rectangle is one pixel narrower than
    // the pitch to keep neighbouring labels apart.
    if (showNames)
        painter.drawText(QRect(x, top + bodyHeight, kPitch - 1, kTextBand), kTextFlags, Label(index));
    painter.restore();
}

QString CChartBarList::GetTipText(int x, const QRect &client, const QRect &image, bool stretch,
                                  const ChartReferences &references)
{
    // Nothing to hit, and nothing to divide by.
    const double span = m_totalWidth + 2 * m_leftOffset;
    if (m_items.empty() || span <= 0)
        return {};

    // Right after a drawing the span equals the image width, so the scale is 1 unstretched. A
    // 400-pixel image stretched over 800 gives 2.
    m_hitScale = (stretch ? client.width() : image.width()) / span;
    const double pitch = kBarWidth * m_hitScale + kGap * m_hitScale;
    if (pitch <= 0)
        return {};
    // With scale 2, offset 130 and pitch 56, x = 400 gives (400 - 260) / 56 = 2.5, so bar 2.
    // Truncation toward zero is what assigns the pitch left of the first bar to bar 0.
    m_hitIndex = std::trunc((x - m_leftOffset * m_hitScale) / pitch);
    // Checked as a double before the conversion, since converting a value outside the int range is
    // undefined; the negated form rejects NaN too.
    if (!(m_hitIndex >= 0 && m_hitIndex < Count()))
        return {};

    const int index = int(m_hitIndex);
    // The line breaks make the text non-empty even for a bar without a label, so an empty result
    // can only mean that no bar was hit.
    return QString::asprintf("%s\n%0.04f\n%0.02f%%\n", qUtf8Printable(Label(index)), Value(index),
                             double(Percentage(index, references.At(index))));
}

// --- BarChartImage -------------------------------------------------------------

PackedColor BarChartImage::FrameColour() const
{
    return CChartGCalc::ShadeColor(background, 100);
}

PackedColor BarChartImage::GridColour() const
{
    return CChartGCalc::ShadeColor(background, 50);
}

void BarChartImage::RebuildImage(const QSize &client)
{
    const int width = std::max(bars.TotalWidth(), client.width());
    const int height = std::max(bars.Height(), client.height());
    m_image = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    m_image.fill(Qt::black);
    // Set before drawing, as DrawImage returns early without it. It is also set when a side is 0
    // and the QImage is null, so HasImage alone does not promise pixels.
    m_hasImage = true;
    DrawImage();
}

void BarChartImage::DrawImage()
{
    if (!m_hasImage || m_image.isNull())
        return;

    QPainter painter(&m_image);
    const QRect image = m_image.rect();
    fillPixels(painter, 0, 0, image.width(), image.height(), background);

    if (showGrid) {
        QRect area = image;
        // In a 200-row image with names the area is 200 - 10 - 23 = 167 rows high. Its lowest line
        // falls on row 167, the last row of the bars standing on baseline 168.
        area.setHeight(image.height() - (bars.showNames ? CChartBarList::kTextBand : 0) - 23);
        grid.Draw(painter, area, GridColour());
    }

    bars.Draw(painter, image, background, references);
    // The caption fills its whole band, including the edge pixels, so the frame has to be drawn
    // after it.
    drawCaption(painter);
    drawFrame(painter);
}

void BarChartImage::RemoveBar(int index)
{
    // Tested here because the reference list checks against its capacity, not the bar count, and
    // would shift entries for an index that has no bar.
    if (index < 0 || index >= bars.Count())
        return;
    bars.Remove(index);
    references.Remove(index);
}

void BarChartImage::drawCaption(QPainter &painter) const
{
    const QRect image = m_image.rect();
    const QRect band(0, image.height() - 20, image.width(), 20);
    fillPixels(painter, band.x(), band.y(), band.width(), band.height(), background);

    // The image's own font (the application's default), not the bars' font.
    painter.setFont(QFont());
    constexpr int flags = Qt::AlignCenter | Qt::TextSingleLine;
    painter.setPen(CChartGCalc::ToQColor(kCaptionShadow));
    // The shadow goes first, two pixels right and down, so that the black text lies over it.
    painter.drawText(band.translated(2, 2), flags, caption);
    painter.setPen(Qt::black);
    painter.drawText(band, flags, caption);
}

void BarChartImage::drawFrame(QPainter &painter) const
{
    const int width = m_image.width();
    const int height = m_image.height();
    const PackedColor colour = FrameColour();
    fillPixels(painter, 0, 0, width, 1, colour);
    fillPixels(painter, 0, height - 1, width, 1, colour);
    fillPixels(painter, 0, 0, 1, height, colour);
    fillPixels(painter, width - 1, 0, 1, height, colour);
}
