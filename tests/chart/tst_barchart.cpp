// The bar chart and its tooltip without windows: colour arithmetic, the
// chart image read pixel by pixel, the hit test and its tip text, and the
// tooltip's placement, box and show/hide rules stepped on a virtual clock.

#include "bar_chart_image.h"
#include "chart_gcalc.h"
#include "chart_tip.h"
#include "virtual_timers.h"

#include <QPainter>
#include <QTest>

#include <optional>

using G = CChartGCalc;

// Makes PackedColor a type the test tables can carry through addColumn and QFETCH. The macro
// specialises a Qt template, so it has to stand at global scope, outside the unnamed namespace
// below, and ahead of the first table that uses the type.
Q_DECLARE_METATYPE(PackedColor)

namespace {

constexpr PackedColor kYellow = G::Rgb(255, 255, 0);
constexpr PackedColor kBlue = G::Rgb(0, 0, 255);
// The background the tests expect of a chart that sets none: the grid colour is checked as 190
// grey and the frame as 140 grey, which are this grey shaded by 50 and by 100.
constexpr PackedColor kGrey240 = G::Rgb(240, 240, 240);
constexpr PackedColor kOverviewBackground = G::Rgb(255, 255, 240);
constexpr PackedColor kBlack = G::Rgb(0, 0, 0);

// Goes through pixelColor, so the result does not depend on the image's storage format, and packs
// the colour so that it compares directly with the constants and with the chart's own colours.
// Where transparency matters, tipBox reads the alpha from the QColor instead.
PackedColor pixel(const QImage &image, int x, int y)
{
    return G::FromQColor(image.pixelColor(x, y));
}

// A chart with only what a test asks for: no grid, names and values as
// given, labels empty unless given.
struct ChartBuilder
{
    // Open to the tests, which set the background, caption or grid divisions on it directly. That
    // has to happen before build(), which draws with whatever is set at that moment.
    BarChartImage chart;

    ChartBuilder &grid(bool show)
    {
        chart.showGrid = show;
        return *this;
    }
    ChartBuilder &texts(bool values, bool names)
    {
        chart.bars.showValues = values;
        chart.bars.showNames = names;
        return *this;
    }
    // Appends to both lists in one step, so that index i means the same bar in each. A reference
    // of 0 stands for none, and the bar is then measured against the largest value in the list.
    ChartBuilder &bar(double value, int reference = 0, PackedColor colour = kYellow, const QString &label = {})
    {
        chart.bars.Append(value, label, colour);
        chart.references.Append(reference);
        return *this;
    }
    // Draws first and then returns the chart by value. The builder is often a temporary at the end
    // of a chain of calls, so a reference into it would dangle once the statement ends.
    BarChartImage build(QSize client)
    {
        chart.RebuildImage(client);
        return chart;
    }
};

// With the grid and both texts off, a column above a bar holds nothing but background up to the
// frame. measuredBar relies on that: a grid line or a value text touching the bar would be counted
// as part of it.
ChartBuilder plainChart()
{
    ChartBuilder builder;
    builder.grid(false).texts(false, false);
    return builder;
}

// Rows of one column, from the bar's last row (baseline - 1) upward, that
// are not background: the bar's top row and its height as drawn.
std::pair<int, int> measuredBar(const BarChartImage &chart, int column)
{
    const int baseline = chart.bars.Baseline();
    int top = baseline;
    // Climbs one row at a time and stops at row 1, because row 0 belongs to the frame and would
    // count as one more bar row. A bar that fills the chart therefore measures as top 1, although
    // its shape starts at 0.
    while (top - 1 >= 1 && pixel(chart.Image(), column, top - 1) != chart.background)
        --top;
    // With baseline 168 and a bar drawn from row 84, this gives {84, 84}. A bar without rows
    // leaves top at the baseline and gives {168, 0}.
    return {top, baseline - top};
}

// The channel sum runs from 0 for black to 765 for white. The 190 grey grid (570) and the 140 grey
// frame (420) stay above the limit of 300, so in a grey chart only text passes as dark.
bool isDark(const QImage &image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return c.red() + c.green() + c.blue() < 300;
}

// Rows (or columns) of the line of pixels that have the colour.
QList<int> positionsOf(const QImage &image, PackedColor colour, int fixed, bool alongRow)
{
    QList<int> found;
    const int length = alongRow ? image.width() : image.height();
    // The first and last pixel are left out because they belong to the frame. The result is in
    // ascending order, and empty when the colour does not occur.
    for (int i = 1; i < length - 1; ++i)
        if (pixel(image, alongRow ? i : fixed, alongRow ? fixed : i) == colour)
            found << i;
    return found;
}

// The upper end is included when a step lands on it: range(8, 200, 8) gives the 25 values 8, 16,
// ... 200.
QList<int> range(int from, int to, int step = 1)
{
    QList<int> values;
    for (int v = from; v <= to; v += step)
        values << v;
    return values;
}

// Stands in for the real tooltip window: it answers with values the test sets and records what the
// behaviour asks for. Hiding only clears the visible flag, so shownAt still holds the last
// rectangle afterwards, and a move is recorded in movedTo without touching shownAt.
class FakeTipHost : public ChartTipHost
{
public:
    QPoint cursor{100, 100};
    QSize screen{1920, 1080};
    bool visible = false;
    QRect shownAt;
    // Empty until a move is requested, which lets a test tell "not moved" from a move to some
    // particular point.
    std::optional<QPoint> movedTo;
    // Counts each request to show, including one made while the box is already visible. This is
    // how the tests tell a tip that stayed put from one that was shown again.
    int shows = 0;

    QPoint CursorPosition() const override { return cursor; }
    QSize PrimaryScreenSize() const override { return screen; }
    bool TipVisible() const override { return visible; }
    void ShowTipAt(const QRect &rectangle) override
    {
        shownAt = rectangle;
        visible = true;
        ++shows;
    }
    void MoveTipTo(const QPoint &topLeft) override { movedTo = topLeft; }
    void HideTipWindow() override { visible = false; }
};

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once for each row, and init() runs before each of those
// runs. A single object serves them all, so state that init() does not reset would leak from one
// test into the next.
class TestBarChart : public QObject
{
    Q_OBJECT

private:
    // The tooltip's rules on a virtual clock.
    FakeTipHost m_host;
    VirtualTimers m_timers;
    // Optional, so that init() can build a new behaviour for each run. It works on m_host and
    // m_timers and is declared after them, so it is destroyed before they are.
    std::optional<ChartTipBehaviour> m_tip;
    // Handed to Bind by address, like m_text. A test changes the member and the next call on the
    // behaviour sees the new value without binding again.
    bool m_enabled = true;
    QString m_text;

    // Plays one pointer move over the chart. The cursor and the text have to be in place before
    // ShowTip, which reads both: the cursor through the host and the text through the bound
    // pointer.
    void showAt(QPoint cursor, const QString &text)
    {
        m_host.cursor = cursor;
        m_text = text;
        m_tip->ShowTip();
    }
    // The virtual time in milliseconds at which the tip is due to hide. The lookup needs an
    // existing entry, so call it only while the hide timer is armed.
    qint64 hideDue() const { return m_timers.dueMs.at(ChartTipBehaviour::kHideTimerId); }

private slots:
    void init()
    {
        // The host and the timers are assigned to, not recreated, so their addresses stay the same
        // for the whole run. The behaviour is built after them and starts with a clean record of
        // text, position and timer.
        m_host = FakeTipHost();
        m_timers = VirtualTimers();
        m_enabled = true;
        m_text.clear();
        m_tip.emplace(m_host, m_timers);
        // The last argument is the display time in milliseconds: a tip shown at virtual time 0 is
        // due to hide at 4000.
        m_tip->Bind(&m_enabled, &m_text, 4000);
    }

    // --- Colour arithmetic ---------------------------------------------------------

    void shadeColor_data()
    {
        // Each channel becomes the distance between itself and the amount, so a channel smaller
        // than the amount comes back up. For (10, 200, 30) and 20 the result is |10 - 20| = 10,
        // 200 - 20 = 180 and 30 - 20 = 10. Yellow's zero blue turns into 100 the same way.
        QTest::addColumn<PackedColor>("colour");
        QTest::addColumn<int>("amount");
        QTest::addColumn<PackedColor>("expected");
        QTest::newRow("240 grey, 100: frame") << kGrey240 << 100 << G::Rgb(140, 140, 140);
        QTest::newRow("240 grey, 50: grid") << kGrey240 << 50 << G::Rgb(190, 190, 190);
        QTest::newRow("overview background, 100") << kOverviewBackground << 100 << G::Rgb(155, 155, 140);
        QTest::newRow("overview background, 50") << kOverviewBackground << 50 << G::Rgb(205, 205, 190);
        QTest::newRow("yellow body") << kYellow << 100 << G::Rgb(155, 155, 100);
        QTest::newRow("yellow gradient start") << kYellow << 86 << G::Rgb(169, 169, 86);
        QTest::newRow("0 reflected, not clamped") << kBlack << 100 << G::Rgb(100, 100, 100);
        QTest::newRow("channels apart") << G::Rgb(10, 200, 30) << 20 << G::Rgb(10, 180, 10);
    }
    void shadeColor()
    {
        QFETCH(PackedColor, colour);
        QFETCH(int, amount);
        QFETCH(PackedColor, expected);
        QCOMPARE(G::ShadeColor(colour, amount), expected);
    }

    void blendColor_data()
    {
        // The percentage is the share of the first colour, the second gets the rest, and the sum
        // is cut to a whole number for each channel. For the yellow corner, red is 155 × 0.40 +
        // 240 × 0.60 = 206 and blue is 100 × 0.40 + 240 × 0.60 = 184.
        QTest::addColumn<PackedColor>("a");
        QTest::addColumn<PackedColor>("b");
        QTest::addColumn<int>("percent");
        QTest::addColumn<PackedColor>("expected");
        QTest::newRow("yellow corner on 240 grey")
            << G::Rgb(155, 155, 100) << kGrey240 << 40 << G::Rgb(206, 206, 184);
        QTest::newRow("truncated, not rounded: 160.65") << kBlack << G::Rgb(255, 255, 255) << 37 << G::Rgb(160, 160, 160);
        QTest::newRow("all of a") << kBlue << kYellow << 100 << kBlue;
        QTest::newRow("none of a") << kBlue << kYellow << 0 << kYellow;
        QTest::newRow("channels apart")
            << G::Rgb(255, 0, 100) << G::Rgb(0, 255, 200) << 50 << G::Rgb(127, 127, 150);
    }
    void blendColor()
    {
        QFETCH(PackedColor, a);
        QFETCH(PackedColor, b);
        QFETCH(int, percent);
        QFETCH(PackedColor, expected);
        QCOMPARE(G::BlendColor(a, b, percent), expected);
    }

    // Yellow's gradient, from its start (169, 169, 86) in 24 steps.
    void gradientColor_data()
    {
        // A channel is the start plus difference × step / 24, with the fraction of that added part
        // dropped. At step 11 red gains 86 × 11 / 24 = 39.4, so 169 + 39 = 208, and blue loses the
        // same, 86 - 39 = 47. Cutting the finished sum instead would give blue 82 at step 1, not
        // 83.
        QTest::addColumn<int>("step");
        QTest::addColumn<PackedColor>("expected");
        QTest::newRow("0: the start") << 0 << G::Rgb(169, 169, 86);
        QTest::newRow("1: blue -3.58 truncated toward 0") << 1 << G::Rgb(172, 172, 83);
        QTest::newRow("11") << 11 << G::Rgb(208, 208, 47);
        QTest::newRow("24: the end") << 24 << kYellow;
    }
    void gradientColor()
    {
        QFETCH(int, step);
        QFETCH(PackedColor, expected);
        QCOMPARE(G::GradientColor(G::Rgb(169, 169, 86), kYellow, step, 24), expected);
    }

    // Three different channel values are used because a grey, or equal red and blue, would pass
    // even with the byte order reversed. Both directions of the QColor conversion are checked
    // against the same packed number.
    void packedColours()
    {
        // Red in the lowest byte, as the overview's slot colours come.
        QCOMPARE(G::Rgb(0x11, 0x22, 0x33), PackedColor(0x00332211));
        QCOMPARE(G::ToQColor(0x00332211), QColor(0x11, 0x22, 0x33));
        QCOMPARE(G::FromQColor(QColor(0x11, 0x22, 0x33)), PackedColor(0x00332211));
    }

    // --- Bars ----------------------------------------------------------------------

    // Client 300 × 200, names shown, values not: list height 198, available
    // height 168, baseline 168. A second bar sets the maximum.
    void barTopAndHeight_data()
    {
        // The height is value / divisor × 168 with the fraction dropped, and the top is 168 less
        // that height. The divisor is the bar's own reference or, when that is 0, the largest
        // value. So 1 of 5 gives 33.6, hence 33 rows from row 135, and 60 of 160 gives exactly 63.
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("reference");
        QTest::addColumn<double>("otherValue");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("height");
        QTest::newRow("half its reference") << 50.0 << 100 << 0.0 << 84 << 84;
        QTest::newRow("a fifth of its reference: 33.6 rows") << 1.0 << 5 << 0.0 << 135 << 33;
        QTest::newRow("no reference: against the largest") << 25.0 << 0 << 100.0 << 126 << 42;
        QTest::newRow("no reference: 63 of 168") << 60.0 << 0 << 160.0 << 105 << 63;
        QTest::newRow("reference ignores the largest") << 50.0 << 100 << 1000.0 << 84 << 84;
        QTest::newRow("negative value: no bar") << -20.0 << 100 << 0.0 << 168 << 0;
    }
    void barTopAndHeight()
    {
        QFETCH(double, value);
        QFETCH(int, reference);
        QFETCH(double, otherValue);
        QFETCH(int, top);
        QFETCH(int, height);

        BarChartImage chart = plainChart().texts(false, true).bar(value, reference).bar(otherValue).build({300, 200});
        QCOMPARE(chart.bars.Baseline(), 168);
        const int x = 122; // (300 - 2 × 28) / 2
        // Column x + 12 is in the middle of the 24 columns of a bar, clear of the cut corners and
        // of the darker edge columns.
        QCOMPARE(measuredBar(chart, x + 12), std::make_pair(top, height));
        // A bar needs more than two rows to have a gradient row between its first and last row,
        // both of which are in the body colour.
        if (height > 2) {
            const PackedColor body = G::ShadeColor(kYellow, 100);
            QVERIFY(pixel(chart.Image(), x + 12, top) == body);              // first row: body
            QVERIFY(pixel(chart.Image(), x + 12, top + 1) != body);          // then the gradient
            QVERIFY(pixel(chart.Image(), x + 12, top + height - 1) == body); // last row: body
        }
    }

    // 216 rows for a bar at its reference, as in the overview's output
    // chart (258 rows with names and values; here 248 with names alone).
    // The overview's 2420 W of a rated 4500 W is 116.2 rows; 2415 W, the
    // main window's figure for the same registers, is 115.9 and one short.
    void barOfARatedPower_data()
    {
        // The fraction is dropped here too: 2420 × 216 / 4500 = 116.16 gives 116 rows, while 2415
        // gives 115.92 and stays at 115. Rounding to the nearest row would make these two equal.
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("height");
        QTest::newRow("2420 W of 4500") << 2420.0 << 116;
        QTest::newRow("2415 W of 4500") << 2415.0 << 115;
        QTest::newRow("2410 W of 4500") << 2410.0 << 115;
        QTest::newRow("half the rated power") << 2250.0 << 108;
        QTest::newRow("nothing") << 0.0 << 0;
    }
    void barOfARatedPower()
    {
        QFETCH(double, value);
        QFETCH(int, height);
        BarChartImage chart = plainChart().texts(false, true).bar(value, 4500).build({300, 248});
        // The list is 2 rows shorter than the client, and 30 more go to the space under the bars
        // when names are shown: 248 - 2 - 30 = 216. With values off the baseline is the same
        // number, so the top is 216 less the height.
        QCOMPARE(chart.bars.AvailableHeight(), 216);
        const int x = 136; // (300 - 28) / 2
        QCOMPARE(measuredBar(chart, x + 12), std::make_pair(216 - height, height));
    }

    void valueAboveReferenceIsCutAtBaseline()
    {
        // With values shown the available height (158) is 10 short of the
        // baseline (168); the bar still reaches the top.
        BarChartImage chart = plainChart().texts(true, true).bar(150, 100).build({300, 200});
        const QImage &image = chart.Image();
        const int x = 136; // (300 - 28) / 2
        const int baseline = chart.bars.Baseline();
        QCOMPARE(chart.bars.AvailableHeight(), 158);
        // Unlimited, the bar would be 150 / 100 × 158 = 237 rows, more than the 168 above the
        // baseline. The shape is cut to start at row 0 and not at a negative row.
        QCOMPARE(chart.bars.Shape(0, 100).top, 0);
        // Row 0 is the frame's; the bar's corners and gradient start on row 1.
        QCOMPARE(pixel(image, x + 12, 0), chart.FrameColour());
        QCOMPARE(pixel(image, x, 1), G::BlendColor(G::ShadeColor(kYellow, 100), chart.background, 40));
        // The body-coloured first row of the bar lies under the frame, so row 1 is already
        // gradient. Column 12 shows the same colour as in gradientColumns.
        QCOMPARE(pixel(image, x + 12, 1), G::Rgb(212, 212, 43));
        QCOMPARE(pixel(image, x + 12, baseline - 1), G::ShadeColor(kYellow, 100));
        QCOMPARE(pixel(image, x + 12, baseline), chart.background);
    }

    void allZeroShowsOnlyCornersAtBaseline()
    {
        // The values are all zero, so the largest value is zero as well, and the heights must
        // still come out as 0 and not as the result of a division by zero. Such a bar has its top
        // at the baseline, and its corner pixels are drawn there, on the two rows from the
        // baseline down.
        ChartBuilder builder = plainChart();
        builder.texts(true, true).bar(0).bar(0).bar(0);
        BarChartImage chart = builder.build({300, 200});
        const QImage &image = chart.Image();
        const int baseline = chart.bars.Baseline();
        QCOMPARE(baseline, 168);
        const PackedColor body = G::ShadeColor(kYellow, 100);
        const PackedColor corner = G::BlendColor(body, chart.background, 40);

        for (int bar = 0; bar < 3; ++bar) {
            const int x = 108 + 28 * bar; // (300 - 84) / 2
            // Nothing above the value text band.
            for (int y = 1; y < baseline - 10; ++y)
                for (int column = x; column < x + 24; ++column)
                    QVERIFY2(pixel(image, column, y) == chart.background, qPrintable(QStringLiteral("%1,%2").arg(column).arg(y)));
            // The corners and nothing between them.
            const QList<PackedColor> firstRow = {chart.background, corner};
            // Each pair is listed from the outer column inward. The outermost pixel of the first
            // row stays background, its two neighbours are blended, and the pixel diagonally
            // inside has the full body colour. The right side mirrors this, hence 23 - i.
            const QList<PackedColor> secondRow = {corner, body};
            for (int i = 0; i < 2; ++i) {
                QCOMPARE(pixel(image, x + i, baseline), firstRow[i]);
                QCOMPARE(pixel(image, x + 23 - i, baseline), firstRow[i]);
                QCOMPARE(pixel(image, x + i, baseline + 1), secondRow[i]);
                QCOMPARE(pixel(image, x + 23 - i, baseline + 1), secondRow[i]);
            }
            for (int column = x + 2; column < x + 22; ++column) {
                QCOMPARE(pixel(image, column, baseline), chart.background);
                QCOMPARE(pixel(image, column, baseline + 1), chart.background);
            }
        }
    }

    // A bar of half its reference in a 300 × 200 client without texts: list
    // height 198, available 178, baseline 178, top 89.
    void cornersAndGradient_data()
    {
        // The body is the bar colour shaded by 100, and the corner is 40% of the body over the
        // background. For blue, the body is (100, 100, 155); the corner's red is 100 × 0.40 + 255
        // × 0.60 = 193 and its blue is 155 × 0.40 + 240 × 0.60 = 206.
        QTest::addColumn<PackedColor>("colour");
        QTest::addColumn<PackedColor>("background");
        QTest::addColumn<PackedColor>("body");
        QTest::addColumn<PackedColor>("corner");
        QTest::newRow("yellow on 240 grey") << kYellow << kGrey240 << G::Rgb(155, 155, 100) << G::Rgb(206, 206, 184);
        QTest::newRow("blue on the overview's background")
            << kBlue << kOverviewBackground << G::Rgb(100, 100, 155) << G::Rgb(193, 193, 206);
    }
    void cornersAndGradient()
    {
        QFETCH(PackedColor, colour);
        QFETCH(PackedColor, background);
        QFETCH(PackedColor, body);
        QFETCH(PackedColor, corner);

        ChartBuilder builder = plainChart();
        // Set before the build because the corner pixels are blended with the background while the
        // bar is drawn.
        builder.chart.background = background;
        BarChartImage chart = builder.bar(10, 20, colour).build({300, 200});
        const QImage &image = chart.Image();
        const int x = 136;
        // 10 of 20 is half of the 178 available rows, 89, and 178 - 89 puts the top at row 89 as
        // well. The bar's last row is 177.
        const int top = 89;
        const int last = x + 23;

        QCOMPARE(pixel(image, x, top), background);
        QCOMPARE(pixel(image, last, top), background);
        QCOMPARE(pixel(image, x + 1, top), corner);
        QCOMPARE(pixel(image, x, top + 1), corner);
        QCOMPARE(pixel(image, last - 1, top), corner);
        QCOMPARE(pixel(image, last, top + 1), corner);
        QCOMPARE(pixel(image, x + 1, top + 1), body);
        QCOMPARE(pixel(image, last - 1, top + 1), body);
        QCOMPARE(pixel(image, x + 12, top), body);
        // Darker edges all the way down.
        for (int y = top + 2; y < top + 89; ++y) {
            QCOMPARE(pixel(image, x, y), body);
            QCOMPARE(pixel(image, last, y), body);
        }
    }

    // Yellow: the columns run from the gradient start (169, 169, 86) toward
    // yellow; columns 1 to 11 are lightened toward white, by less and less.
    void gradientColumns_data()
    {
        // The gradient step is the column number, out of 24. Column 1 is 37% of (172, 172, 83) and
        // 63% white: 172 × 0.37 + 255 × 0.63 = 224.3, cut to 224, and 83 × 0.37 + 160.65 = 191.4,
        // cut to 191. The colour's share reaches 87% at column 11, and from column 12 on there is
        // no white: 169 + 43 = 212.
        QTest::addColumn<int>("column");
        QTest::addColumn<PackedColor>("expected");
        QTest::newRow("1: 37% of (172, 172, 83), rest white") << 1 << G::Rgb(224, 224, 191);
        QTest::newRow("11: 87% of (208, 208, 47)") << 11 << G::Rgb(214, 214, 74);
        QTest::newRow("12: plain gradient") << 12 << G::Rgb(212, 212, 43);
        QTest::newRow("22: nearly yellow") << 22 << G::Rgb(247, 247, 8);
        QTest::newRow("23: edge, body") << 23 << G::Rgb(155, 155, 100);
        QTest::newRow("0: edge, body") << 0 << G::Rgb(155, 155, 100);
    }
    void gradientColumns()
    {
        QFETCH(int, column);
        QFETCH(PackedColor, expected);
        BarChartImage chart = plainChart().bar(10, 20).build({300, 200});
        // Rows 91 to 176. Row 90 is left out because its outer columns belong to the corners, and
        // row 177 is the bar's closing row, checked after the loop.
        for (int y = 91; y < 89 + 88; ++y)
            QCOMPARE(pixel(chart.Image(), 136 + column, y), expected);
        // The row under the gradient keeps the body colour.
        QCOMPARE(pixel(chart.Image(), 136 + column, 89 + 88), G::Rgb(155, 155, 100));
    }

    // --- Image size and bar positions -----------------------------------------------

    void imageWidthAndFirstBar_data()
    {
        // A bar takes 28 columns, 24 of its own and a gap of 4. The image is as wide as the client
        // or as the bars together, whichever is more, and the bars are centred in it: 3 bars in
        // 500 start at (500 - 84) / 2 = 208.
        QTest::addColumn<int>("bars");
        QTest::addColumn<int>("clientWidth");
        QTest::addColumn<int>("imageWidth");
        QTest::addColumn<int>("firstBarX");
        QTest::newRow("24 bars need 672 of 500: wider, from x = 0") << 24 << 500 << 672 << 0;
        QTest::newRow("3 bars centred in 500") << 3 << 500 << 500 << 208;
        QTest::newRow("odd room: offset 8.5 starts at 8") << 3 << 101 << 101 << 8;
        QTest::newRow("bars exactly fill the client") << 5 << 140 << 140 << 0;
    }
    void imageWidthAndFirstBar()
    {
        QFETCH(int, bars);
        QFETCH(int, clientWidth);
        QFETCH(int, imageWidth);
        QFETCH(int, firstBarX);

        ChartBuilder builder = plainChart();
        for (int i = 0; i < bars; ++i)
            builder.bar(10);
        BarChartImage chart = builder.build({clientWidth, 200});
        const QImage &image = chart.Image();
        QCOMPARE(image.size(), QSize(imageWidth, 200));

        // Full-height bars: top row 0, so look half way down.
        const int y = 100;
        // The colour of column 1 of a yellow bar. Finding it at an exact x fixes the bar's
        // position to the pixel, and finding it in the last bar as well confirms the pitch of 28
        // across the whole row.
        const PackedColor lightest = G::Rgb(224, 224, 191);
        QCOMPARE(pixel(image, firstBarX + 1, y), lightest);
        QCOMPARE(pixel(image, firstBarX + (bars - 1) * 28 + 1, y), lightest);
        // There is no column to the left when the bars start at 0, and at 1 that column would be
        // the frame and not background.
        if (firstBarX > 1)
            QCOMPARE(pixel(image, firstBarX - 1, y), chart.background);
        QCOMPARE(pixel(image, imageWidth - 1, y), chart.FrameColour());
    }

    void heightFollowsClientOrLastDraw()
    {
        ChartBuilder builder = plainChart();
        BarChartImage chart = builder.bar(1).build({300, 200});
        // Drawing for a client of 200 rows leaves 198 in the list. That stored number decides the
        // image height when a smaller client follows.
        QCOMPARE(chart.bars.Height(), 198);
        // A smaller client later: the image keeps the height of the last draw
        // less 2, as tall as the list was drawn.
        chart.RebuildImage({300, 100});
        QCOMPARE(chart.Image().size(), QSize(300, 198));
        // Emptying the list also drops the height it was drawn with, so the next rebuild follows
        // the client again: 100 rows, not 198.
        chart.bars.Clear();
        chart.RebuildImage({300, 100});
        QCOMPARE(chart.Image().size(), QSize(300, 100));
    }

    void moreThan255Bars()
    {
        // Every bar half its reference; references past the 255th are not
        // kept, so those bars stand against the maximum: full height.
        ChartBuilder builder = plainChart();
        for (int i = 0; i < 300; ++i)
            builder.bar(1, 2);
        BarChartImage chart = builder.build({300, 200});
        QCOMPARE(chart.references.Count(), ChartReferences::kCapacity);
        // Index 254 is the last reference kept. Reading outside the kept range, past the end or at
        // -1, gives 0, which the chart takes as "no reference", so callers can pass any bar index.
        QCOMPARE(chart.references.At(254), 2);
        QCOMPARE(chart.references.At(255), 0);
        QCOMPARE(chart.references.At(299), 0);
        QCOMPARE(chart.references.At(-1), 0);

        QCOMPARE(chart.Image().width(), 300 * 28);
        // Bar 254 has 1 of 2, half of 178 rows, and starts at row 89. Bar 255 has lost its
        // reference and is measured against the largest value, 1, so it fills the full height.
        QCOMPARE(measuredBar(chart, 254 * 28 + 12).first, 89);
        QCOMPARE(measuredBar(chart, 255 * 28 + 12).first, 1); // row 0 is the frame
        QCOMPARE(measuredBar(chart, 299 * 28 + 12).first, 1);

        const QRect image = chart.ImageRect();
        // 300 bars of 28 columns fill the image exactly, so the offset is 0 and column 254 × 28 +
        // 5 lies inside bar 254. The text starts with a line break because the bar's label, the
        // first line, is empty.
        QCOMPARE(chart.bars.GetTipText(254 * 28 + 5, image, image, false, chart.references),
                 QStringLiteral("\n1.0000\n50.00%\n"));
        QCOMPARE(chart.bars.GetTipText(299 * 28 + 5, image, image, false, chart.references),
                 QStringLiteral("\n1.0000\n100.00%\n"));

        // The first bar removed: the 256th bar moves into the last entry
        // with the reference it was drawn with, none.
        chart.RemoveBar(0);
        QCOMPARE(chart.references.Count(), ChartReferences::kCapacity - 1);
        // The entry that was at 254 has moved down to 253 with its reference of 2.
        QCOMPARE(chart.references.At(253), 2);
        QCOMPARE(chart.references.At(254), 0);
    }

    // A removed bar takes its reference with it: the bars after it move
    // down with their own references, and the maximum is that of the bars
    // left. The image drawn afterwards is that of a chart made of them.
    void removeBar_data()
    {
        // An index outside the list, -1 or 4 here, must leave the values, the references and the
        // maximum as they were. Removing the largest bar has to bring the maximum down to the next
        // one, 30, or the bars without a reference would be drawn too short.
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QList<int>>("references");
        QTest::addColumn<double>("maximum");
        // Bars 10, 40 (reference 100), 30, 20 (reference 50).
        QTest::newRow("first") << 0 << QList<double>{40, 30, 20} << QList<int>{100, 0, 50} << 40.0;
        QTest::newRow("middle, the largest") << 1 << QList<double>{10, 30, 20} << QList<int>{0, 0, 50} << 30.0;
        QTest::newRow("last") << 3 << QList<double>{10, 40, 30} << QList<int>{0, 100, 0} << 40.0;
        QTest::newRow("before the list") << -1 << QList<double>{10, 40, 30, 20} << QList<int>{0, 100, 0, 50} << 40.0;
        QTest::newRow("past the list") << 4 << QList<double>{10, 40, 30, 20} << QList<int>{0, 100, 0, 50} << 40.0;
    }
    void removeBar()
    {
        QFETCH(int, index);
        QFETCH(QList<double>, values);
        QFETCH(QList<int>, references);
        QFETCH(double, maximum);
        const QSize client(300, 200);
        BarChartImage chart = ChartBuilder().bar(10).bar(40, 100).bar(30).bar(20, 50).build(client);

        chart.RemoveBar(index);
        // Draws the remaining bars again before the images are compared, since the picture from
        // build() still shows four.
        chart.DrawImage();

        QCOMPARE(chart.bars.Count(), int(values.size()));
        QCOMPARE(chart.references.Count(), int(references.size()));
        // Builds a second chart from the expected bars alone. Comparing whole images at the end
        // catches differences the lists do not show, such as a position, a scale or a leftover
        // from the removed bar.
        ChartBuilder remaining;
        for (int i = 0; i < values.size(); ++i) {
            QCOMPARE(chart.bars.Value(i), values[i]);
            QCOMPARE(chart.references.At(i), references[i]);
            remaining.bar(values[i], references[i]);
        }
        QCOMPARE(chart.bars.Maximum(), maximum);
        QCOMPARE(chart.bars.TotalWidth(), int(values.size()) * 28);
        QCOMPARE(chart.Image(), remaining.build(client).Image());
    }

    // --- Texts ---------------------------------------------------------------------

    void valueText_data()
    {
        // Mode 1 prints the value itself and ignores the reference. Mode 0 prints value / divisor
        // × 100, where the divisor is the reference or, when that is 0, the largest value. A list
        // of zeros divides by 1 and gives 0.0%.
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("reference");
        QTest::addColumn<double>("largest");
        QTest::addColumn<QString>("expected");
        QTest::newRow("value, two decimals") << 1 << 12.5 << 0 << 0.0 << QStringLiteral("12.50");
        QTest::newRow("value, reference not used") << 1 << 3500.0 << 5000 << 0.0 << QStringLiteral("3500.00");
        QTest::newRow("percentage of the reference") << 0 << 50.0 << 100 << 0.0 << QStringLiteral("50.0%");
        QTest::newRow("percentage, one decimal") << 0 << 1.0 << 3 << 0.0 << QStringLiteral("33.3%");
        QTest::newRow("percentage of the largest") << 0 << 25.0 << 0 << 100.0 << QStringLiteral("25.0%");
        QTest::newRow("all zero: maximum 1") << 0 << 0.0 << 0 << 0.0 << QStringLiteral("0.0%");
        // 1.45 in single precision is 1.4500000477, in double 1.4499999999.
        QTest::newRow("single precision") << 0 << 1.45 << 100 << 0.0 << QStringLiteral("1.5%");
    }
    void valueText()
    {
        QFETCH(int, mode);
        QFETCH(double, value);
        QFETCH(int, reference);
        QFETCH(double, largest);
        QFETCH(QString, expected);
        // The list formats its texts without an image, so no chart is drawn here. The reference is
        // passed in by the caller because the list does not hold it.
        CChartBarList bars;
        bars.valueMode = mode;
        bars.Append(value, QString(), kYellow);
        if (largest > 0)
            bars.Append(largest, QString(), kYellow);
        QCOMPARE(bars.ValueText(0, reference), expected);
    }

    void textsStayInTheirBands_data()
    {
        QTest::addColumn<bool>("values");
        QTest::addColumn<bool>("names");
        QTest::newRow("values and names") << true << true;
        QTest::newRow("values only") << true << false;
        QTest::newRow("names only") << false << true;
    }
    void textsStayInTheirBands()
    {
        QFETCH(bool, values);
        QFETCH(bool, names);
        // The grey of 230 keeps the bars out of the dark count: even their body colour, 230 - 100
        // = 130 in each channel, sums to 390, above isDark's limit of 300. The label has a capital
        // and a letter with a descender, so it takes up both the upper and the lower part of its
        // band.
        BarChartImage chart = plainChart()
                                   .texts(values, names)
                                   .bar(20, 100, G::Rgb(230, 230, 230), QStringLiteral("Wg"))
                                   .bar(60, 100, G::Rgb(230, 230, 230), QStringLiteral("Wg"))
                                   .build({200, 200});
        const QImage &image = chart.Image();
        const int baseline = chart.bars.Baseline();
        QSet<int> valueBars;
        QSet<int> nameBars;
        for (int bar = 0; bar < 2; ++bar) {
            const BarShape shape = chart.bars.Shape(bar, 100);
            // The bars are too light to count as dark: only text is.
            for (int y = 1; y < image.height() - 20; ++y) {
                for (int x = 1; x < image.width() - 1; ++x) {
                    // Dark pixels outside this bar's own 27 columns are skipped. They belong to
                    // the other bar, whose top and therefore value band are at a different height.
                    if (!isDark(image, x, y) || x < shape.x || x >= shape.x + 27)
                        continue;
                    // The value band follows the bar, ten rows directly above its top, while the
                    // name band is the same ten rows under the baseline for both bars.
                    const bool inValueBand = y >= shape.top - 10 && y < shape.top;
                    const bool inNameBand = y >= baseline && y < baseline + 10;
                    QVERIFY2(inValueBand || inNameBand, qPrintable(QStringLiteral("dark at %1,%2").arg(x).arg(y)));
                    (inValueBand ? valueBars : nameBars).insert(bar);
                }
            }
        }
        // The sets hold bar numbers, not pixels, so 2 means that both bars have text in that band.
        // When a text is switched off the count must be 0, which also catches one drawn although
        // it was not asked for.
        QCOMPARE(valueBars.size(), values ? 2 : 0);
        QCOMPARE(nameBars.size(), names ? 2 : 0);
    }

    // --- Grid, caption, frame -------------------------------------------------------

    // Lines found along one row and one column of an empty chart, inside the
    // frame. Names shown unless said: the grid's bottom edge is H - 33.
    void grid_data()
    {
        // A count of 0 means steps of 10 pixels. With names, a client of 80 rows puts the bottom
        // edge at 80 - 33 = 47 and the lines at 47, 37, ... 7; without names the edge is 57 and
        // one more line fits. A step never falls below 1 pixel in these rows, so 1000 divisions of
        // 60 columns, or a negative count, fill every column or row.
        QTest::addColumn<int>("horizontal");
        QTest::addColumn<int>("vertical");
        QTest::addColumn<bool>("names");
        QTest::addColumn<QSize>("client");
        // The probe row has to lie between horizontal lines, and the probe column between vertical
        // ones; on a line, the whole row or column would match. A probe of -1 skips that
        // direction, which is needed where the lines leave no free row or column.
        QTest::addColumn<int>("probeRow");
        QTest::addColumn<QList<int>>("columns");
        QTest::addColumn<int>("probeColumn");
        QTest::addColumn<QList<int>>("rows");

        QTest::newRow("10-pixel steps, from the bottom edge up")
            << 0 << 0 << true << QSize(60, 80) << 3 << QList<int>{10, 20, 30, 40, 50} << 5 << QList<int>{7, 17, 27, 37, 47};
        QTest::newRow("no names: bottom edge H - 23")
            << 0 << 0 << false << QSize(60, 80) << 3 << QList<int>{10, 20, 30, 40, 50} << 5
            << QList<int>{7, 17, 27, 37, 47, 57};
        // 200 rows in 25 divisions of 8: 200, 192, ... 8, and 0 under the frame.
        QTest::newRow("25 horizontal divisions, vertical step 10")
            << 25 << 0 << true << QSize(60, 233) << 4 << QList<int>{10, 20, 30, 40, 50} << 5 << range(8, 200, 8);
        QTest::newRow("4 vertical divisions of 60")
            << 0 << 4 << true << QSize(60, 80) << 3 << QList<int>{15, 30, 45} << 5 << QList<int>{7, 17, 27, 37, 47};
        QTest::newRow("more divisions than columns: a line in every column")
            << 0 << 1000 << true << QSize(60, 80) << 3 << range(1, 58) << -1 << QList<int>{};
        QTest::newRow("negative division: a line in every row")
            << -3 << 0 << true << QSize(60, 80) << -1 << QList<int>{} << 5 << range(1, 47);
    }
    void grid()
    {
        QFETCH(int, horizontal);
        QFETCH(int, vertical);
        QFETCH(bool, names);
        QFETCH(QSize, client);
        QFETCH(int, probeRow);
        QFETCH(QList<int>, columns);
        QFETCH(int, probeColumn);
        QFETCH(QList<int>, rows);

        ChartBuilder builder;
        builder.texts(true, names);
        builder.chart.grid.SetGridDivisions(horizontal, vertical, false, 0);
        BarChartImage chart = builder.build(client);
        // Checked before the line positions because positionsOf searches for exactly this colour;
        // with a wrong one it would find nothing, or something else.
        QCOMPARE(chart.GridColour(), G::Rgb(190, 190, 190));
        if (probeRow >= 0)
            QCOMPARE(positionsOf(chart.Image(), chart.GridColour(), probeRow, true), columns);
        if (probeColumn >= 0)
            QCOMPARE(positionsOf(chart.Image(), chart.GridColour(), probeColumn, false), rows);
    }

    void gridDivisionSettings_data()
    {
        QTest::addColumn<QList<int>>("first");  // horizontal, vertical, fixed, step
        QTest::addColumn<QList<int>>("second");
        QTest::addColumn<QList<int>>("expected"); // horizontal, vertical, step
        // The step of 3 in the second call has no effect because the fixed flag is off: the step
        // stays at 10. The horizontal count of 0 leaves 25 in place while the vertical one changes
        // to 6.
        QTest::newRow("zero count keeps the stored one") << QList<int>{25, 4, 0, 0} << QList<int>{0, 6, 0, 3} << QList<int>{25, 6, 10};
        QTest::newRow("fixed step clears the counts") << QList<int>{25, 4, 0, 0} << QList<int>{7, 7, 1, 20} << QList<int>{0, 0, 20};
        QTest::newRow("fixed step 0 is 10") << QList<int>{0, 0, 1, 20} << QList<int>{0, 0, 1, 0} << QList<int>{0, 0, 10};
    }
    void gridDivisionSettings()
    {
        QFETCH(QList<int>, first);
        QFETCH(QList<int>, second);
        QFETCH(QList<int>, expected);
        CChartGrid grid;
        grid.SetGridDivisions(first[0], first[1], first[2] != 0, first[3]);
        grid.SetGridDivisions(second[0], second[1], second[2] != 0, second[3]);
        QCOMPARE((QList<int>{grid.horizontalDivisions, grid.verticalDivisions, grid.step}), expected);
    }

    void emptyChart_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::newRow("no caption") << QString();
        QTest::newRow("caption") << QStringLiteral("The Inverter Output Power");
    }
    void emptyChart()
    {
        QFETCH(QString, caption);
        // Unlike plainChart, this keeps the grid on, and the lines below are where a chart with
        // default settings draws them.
        ChartBuilder builder;
        builder.chart.caption = caption;
        BarChartImage chart = builder.build({300, 120});
        const QImage &image = chart.Image();
        const int width = image.width();
        const int height = image.height();

        for (int x = 0; x < width; ++x) {
            QCOMPARE(pixel(image, x, 0), G::Rgb(140, 140, 140));
            QCOMPARE(pixel(image, x, height - 1), chart.FrameColour());
        }
        for (int y = 0; y < height; ++y) {
            QCOMPARE(pixel(image, 0, y), chart.FrameColour());
            QCOMPARE(pixel(image, width - 1, y), chart.FrameColour());
        }
        // Grid above, nothing but background and caption below it.
        QCOMPARE(pixel(image, 10, 50), chart.GridColour());
        QCOMPARE(pixel(image, 15, 120 - 33), chart.GridColour());
        QCOMPARE(pixel(image, 15, 50), chart.background);
        QRect dark;
        QRect shadow;
        for (int y = 120 - 32; y < height - 1; ++y) {
            for (int x = 1; x < width - 1; ++x) {
                const PackedColor c = pixel(image, x, y);
                // Rows 88 to 99 lie between the grid's bottom edge and the caption's 20 rows.
                // Nothing may be drawn there, with or without a caption.
                if (y < height - 20)
                    QCOMPARE(c, chart.background);
                // Uniting single pixels grows the rectangle to the bounds of the text. A null
                // rectangle adds nothing to a union, so the first hit sets the bounds, and with no
                // hit it stays null.
                if (isDark(image, x, y))
                    dark |= QRect(x, y, 1, 1);
                if (c == BarChartImage::kCaptionShadow)
                    shadow |= QRect(x, y, 1, 1);
            }
        }
        if (caption.isEmpty()) {
            QVERIFY(dark.isNull());
            QVERIFY(shadow.isNull());
        } else {
            // Black text centred in the bottom 20 rows, the shadow 2 pixels
            // right and down from it.
            QVERIFY(dark.top() >= height - 20);
            QVERIFY2(qAbs(dark.center().x() - width / 2) <= 2, qPrintable(QStringLiteral("%1..%2").arg(dark.left()).arg(dark.right())));
            QVERIFY(!shadow.isNull());
            QVERIFY(shadow.left() > dark.left());
            QVERIFY(shadow.top() > dark.top());
        }
        // With no bars there is nothing to hit, and the tip text is empty even in the middle of
        // the image.
        QCOMPARE(chart.bars.GetTipText(150, chart.ImageRect(), chart.ImageRect(), false, chart.references), QString());
    }

    void captionShadow()
    {
        // A solid block as the caption: the shadow shows right of and below it.
        ChartBuilder builder = plainChart();
        // U+2588 is the full block, a glyph that fills its cell. Its edges are straight, so the
        // offset of the shadow can be read from the bounds to the pixel, which letters would not
        // allow.
        builder.chart.caption = QString(QChar(0x2588));
        BarChartImage chart = builder.build({300, 120});
        QRect dark;
        QRect shadow;
        for (int y = 120 - 20; y < 120 - 1; ++y) {
            for (int x = 1; x < 300 - 1; ++x) {
                const PackedColor c = pixel(chart.Image(), x, y);
                if (c == kBlack)
                    dark |= QRect(x, y, 1, 1);
                if (c == BarChartImage::kCaptionShadow)
                    shadow |= QRect(x, y, 1, 1);
            }
        }
        // Makes sure a real block was drawn before its bounds are compared; a few stray pixels
        // would say nothing about the offset.
        QVERIFY(dark.width() > 4 && dark.height() > 8);
        // Only an L of the shadow is visible, as the text covers the rest. The strip on the right
        // gives the top of the bounds and the strip below gives the left, so the corner still
        // comes out 2 pixels right and down.
        QCOMPARE(shadow.topLeft(), dark.topLeft() + QPoint(2, 2));
        QCOMPARE(shadow.right(), dark.right() + 2);
    }

    // --- Hit test and tip text --------------------------------------------------------

    // Image 200 wide with bars A (10 of the largest 40), B (20 of 50), C (40):
    // offset 58, bars at 58, 86 and 114, pitch 28.
    void tipText_data()
    {
        // The bar index is (x - offset) / 28 cut toward zero. So x = 31 gives -27 / 28, which
        // counts as bar 0, while x = 30 gives exactly -1 and no bar. When stretched, x is first
        // scaled back to the image: 180 × 200 / 400 = 90, and (90 - 58) / 28 = 1.14 is bar 1.
        QTest::addColumn<int>("imageWidth");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("clientWidth");
        QTest::addColumn<bool>("stretch");
        QTest::addColumn<QString>("expected");
        // Label, value with four decimals and percentage with two, each closed by a line break. A
        // and C have no reference and are measured against the largest value, 40; B is 20 of its
        // own 50, 40%.
        const QString a = QStringLiteral("A\n10.0000\n25.00%\n");
        const QString b = QStringLiteral("B\n20.0000\n40.00%\n");
        const QString c = QStringLiteral("C\n40.0000\n100.00%\n");
        QTest::newRow("first column of bar 0") << 200 << 58 << 200 << false << a;
        QTest::newRow("gap right of bar 1") << 200 << 113 << 200 << false << b;
        QTest::newRow("gap right of bar 2") << 200 << 141 << 200 << false << c;
        QTest::newRow("left of bar 0 within a pitch") << 200 << 31 << 200 << false << a;
        QTest::newRow("a full pitch left of bar 0") << 200 << 30 << 200 << false << QString();
        QTest::newRow("beyond the last bar") << 200 << 142 << 200 << false << QString();
        QTest::newRow("client wider, not stretched") << 200 << 180 << 400 << false << QString();
        QTest::newRow("stretched twice: bar 1 at 172..227") << 200 << 180 << 400 << true << b;
        QTest::newRow("stretched twice: gap of bar 2") << 200 << 283 << 400 << true << c;
        QTest::newRow("stretched half: bar 2 at 57..70") << 200 << 70 << 100 << true << c;
        // 101 wide: offset 8.5, and 36 - 8.5 is still short of a pitch.
        QTest::newRow("offset of half a pixel") << 101 << 36 << 101 << false << a;
        QTest::newRow("offset of half a pixel: bar 1") << 101 << 37 << 101 << false << b;
    }
    void tipText()
    {
        QFETCH(int, imageWidth);
        QFETCH(int, x);
        QFETCH(int, clientWidth);
        QFETCH(bool, stretch);
        QFETCH(QString, expected);
        BarChartImage chart = plainChart()
                                   .bar(10, 0, kYellow, QStringLiteral("A"))
                                   .bar(20, 50, kYellow, QStringLiteral("B"))
                                   .bar(40, 0, kYellow, QStringLiteral("C"))
                                   .build({imageWidth, 150});
        // The offset keeps its half pixel, 8.5 for a width of 101, although the bar is drawn from
        // column 8. The hit test uses the unrounded number: 36 - 8.5 = 27.5 is still bar 0 and 37
        // - 8.5 = 28.5 is bar 1.
        QCOMPARE(chart.bars.LeftOffset(), (imageWidth - 84) / 2.0);
        const QRect client(0, 0, clientWidth, 150);
        QCOMPARE(chart.bars.GetTipText(x, client, chart.ImageRect(), stretch, chart.references), expected);
    }

    // --- Tooltip ---------------------------------------------------------------------

    void tipPlacement_data()
    {
        // The box is 120 × 100 and starts 10 right of and 20 below the cursor. At x = 1850 its
        // right edge would be 1980, 60 beyond the screen, and it moves left by 60 + 4 to 1796.
        // Downward there is no extra margin: at y = 1000 the bottom would be 1120, and it moves up
        // by 40 to 980. A right edge of exactly 1920 already counts as beyond.
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("room enough") << QPoint(100, 100) << QRect(110, 120, 120, 100);
        QTest::newRow("right edge beyond: left by 64") << QPoint(1850, 500) << QRect(1796, 520, 120, 100);
        QTest::newRow("bottom beyond: up by 40") << QPoint(500, 1000) << QRect(510, 980, 120, 100);
        QTest::newRow("both corners") << QPoint(1850, 1000) << QRect(1796, 980, 120, 100);
        QTest::newRow("right edge on the screen's edge: left by 4") << QPoint(1790, 500) << QRect(1796, 520, 120, 100);
        QTest::newRow("bottom on the screen's edge: stays") << QPoint(500, 960) << QRect(510, 980, 120, 100);
    }
    void tipPlacement()
    {
        QFETCH(QPoint, cursor);
        QFETCH(QRect, expected);
        QCOMPARE(ChartTipRectangle(cursor, QSize(1920, 1080)), expected);
    }

    void tipLayout_data()
    {
        // A line counts only when a break closes it. The first one is the title and the others are
        // the lines below it; whatever follows the last break is dropped, so a text without a
        // break gives no title either.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("the chart's text") << QStringLiteral("Site 1\n12.5000\n50.00%\n") << QStringLiteral("Site 1")
                                          << QStringList{QStringLiteral("12.5000"), QStringLiteral("50.00%")};
        QTest::newRow("text after the last break not shown") << QStringLiteral("A\nB") << QStringLiteral("A") << QStringList{};
        QTest::newRow("no break: nothing") << QStringLiteral("A") << QString() << QStringList{};
        QTest::newRow("empty lines kept") << QStringLiteral("A\n\nC\n") << QStringLiteral("A")
                                          << QStringList{QString(), QStringLiteral("C")};
    }
    void tipLayout()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(QStringList, lines);
        const ChartTipLines layout = ChartTipLayout(text);
        QCOMPARE(layout.title, title);
        QCOMPARE(layout.lines, lines);
    }

    void tipBox()
    {
        QImage image(ChartTip::kWidth, ChartTip::kHeight, QImage::Format_ARGB32);
        // The image needs an alpha channel and a transparent start, or untouched corner pixels
        // could not be told from painted ones.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        PaintChartTip(painter, QStringLiteral("Site\n1.0000\n2.00%\n"));
        // Finishes the painting before the pixels are read.
        painter.end();

        const PackedColor frame = G::Rgb(240, 210, 80);
        const PackedColor fill = G::Rgb(255, 255, 220);
        // Rounded corners: outside the shape nothing is painted.
        for (const QPoint corner : {QPoint(0, 0), QPoint(119, 0), QPoint(0, 99), QPoint(119, 99)})
            QCOMPARE(image.pixelColor(corner).alpha(), 0);
        // Two pixels of frame on every side, then the fill.
        const QList<QPoint> inward = {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)};
        // The middle of each side, left, right, top and bottom, far from the rounded corners.
        // inward lists the matching one-pixel steps toward the centre in the same order, so the
        // two lists have to be changed together.
        const QList<QPoint> edges = {QPoint(0, 50), QPoint(119, 50), QPoint(60, 0), QPoint(60, 99)};
        for (int side = 0; side < 4; ++side) {
            QCOMPARE(pixel(image, edges[side].x(), edges[side].y()), frame);
            const QPoint second = edges[side] + inward[side];
            QCOMPARE(pixel(image, second.x(), second.y()), frame);
            const QPoint inner = second + inward[side];
            if (side != 2) // the title's band starts on row 2
                QCOMPARE(pixel(image, inner.x(), inner.y()), fill);
        }
        // Title, first and later lines, each in its colour and band.
        const QList<std::pair<PackedColor, QRect>> lines = {
            {G::Rgb(255, 100, 0), QRect(6, 2, 108, 24)},
            {G::Rgb(10, 100, 10), QRect(6, 30, 108, 46)},
            {G::Rgb(150, 150, 150), QRect(6, 56, 108, 44)},
        };
        for (const auto &[colour, band] : lines) {
            QRect found;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (pixel(image, x, y) == colour)
                        found |= QRect(x, y, 1, 1);
            QVERIFY2(!found.isNull() && band.contains(found), qPrintable(QString::number(colour, 16)));
        }
    }

    void tipShowsBesideCursorAndArmsTimer()
    {
        showAt({100, 100}, QStringLiteral("A\n1\n2\n"));
        QVERIFY(m_host.visible);
        QCOMPARE(m_host.shownAt, QRect(110, 120, 120, 100));
        QCOMPARE(hideDue(), 4000);
        QVERIFY(m_tip->TimerActive());
        // The behaviour remembers the text it showed. That is what it has to compare with on the
        // next move to tell the same bar from another.
        QCOMPARE(m_tip->LastText(), m_text);
    }

    void tipDisabledNeverShowsButHides()
    {
        showAt({100, 100}, QStringLiteral("A\n1\n2\n"));
        m_enabled = false;
        // While disabled, a new text neither moves nor hides the box that is already there: the
        // count and the rectangle stay those of bar A. Hiding is not tied to the flag, so the
        // visible tip can still be taken down and its timer stopped.
        showAt({200, 100}, QStringLiteral("B\n1\n2\n"));
        QCOMPARE(m_host.shows, 1);
        QCOMPARE(m_host.shownAt.topLeft(), QPoint(110, 120));
        m_tip->HideTip();
        QVERIFY(!m_host.visible);
        QVERIFY(!m_timers.armed(ChartTipBehaviour::kHideTimerId));
        showAt({300, 100}, QStringLiteral("C\n1\n2\n"));
        QVERIFY(!m_host.visible);
    }

    // A second move, a second apart, after showing at (100, 100) for bar A.
    void tipSecondMove_data()
    {
        // The second move comes at 1000 ms. With the same text nothing is shown again and the hide
        // time stays 4000; with a new text the box goes to the cursor plus (10, 20) and the time
        // starts afresh, 1000 + 4000 = 5000.
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("shows");
        QTest::addColumn<QPoint>("topLeft");
        QTest::addColumn<qint64>("hideDue");
        QTest::newRow("same bar: stays put, timer runs on")
            << QPoint(105, 140) << QStringLiteral("A\n1\n2\n") << 1 << QPoint(110, 120) << qint64(4000);
        QTest::newRow("next bar: follows, timer restarts")
            << QPoint(130, 100) << QStringLiteral("B\n1\n2\n") << 2 << QPoint(140, 120) << qint64(5000);
    }
    void tipSecondMove()
    {
        QFETCH(QPoint, cursor);
        QFETCH(QString, text);
        QFETCH(int, shows);
        QFETCH(QPoint, topLeft);
        QFETCH(qint64, hideDue);
        showAt({100, 100}, QStringLiteral("A\n1\n2\n"));
        // Only sets the clock. No timer runs out by itself here; a test that needs one to expire
        // calls TimerExpired.
        m_timers.nowMs = 1000;
        showAt(cursor, text);
        QCOMPARE(m_host.shows, shows);
        QCOMPARE(m_host.shownAt.topLeft(), topLeft);
        // QFETCH declares a local variable called hideDue that hides the method, so the method has
        // to be called through this.
        QCOMPARE(this->hideDue(), hideDue);
    }

    void tipHidesOnTimerAndUnmovedCursorDoesNotBringItBack()
    {
        showAt({100, 100}, QStringLiteral("A\n1\n2\n"));
        // On along the same bar; the box stays where it is.
        showAt({100, 110}, QStringLiteral("A\n1\n2\n"));
        // Brings the clock to the due time and then delivers the expiry by hand, in the order a
        // real timer would.
        m_timers.nowMs = hideDue();
        m_tip->TimerExpired(ChartTipBehaviour::kHideTimerId);
        QVERIFY(!m_host.visible);
        QVERIFY(!m_tip->TimerActive());
        QVERIFY(!m_timers.armed(ChartTipBehaviour::kHideTimerId));

        // The pointer was last seen at (100, 110), not where the box was placed for (100, 100).
        // The position is remembered even on a move that leaves the box alone; otherwise this call
        // would look like a new movement and bring the tip back.
        showAt({100, 110}, QStringLiteral("A\n1\n2\n"));
        QVERIFY(!m_host.visible);
        // Once the pointer moves, the same bar shows it again.
        showAt({101, 110}, QStringLiteral("A\n1\n2\n"));
        QVERIFY(m_host.visible);
        QCOMPARE(m_host.shows, 2);
    }

    void tipIgnoresOtherTimers()
    {
        showAt({100, 100}, QStringLiteral("A\n1\n2\n"));
        // An expiry with another id must leave both the box and the running hide timer alone.
        m_tip->TimerExpired(ChartTipBehaviour::kHideTimerId + 1);
        QVERIFY(m_host.visible);
        QVERIFY(m_tip->TimerActive());
    }

    void tipHidesOnClick()
    {
        showAt({100, 100}, QStringLiteral("A\n1\n2\n"));
        // A click ends the tip at once and disarms the timer, so no later expiry is left pending
        // for a box that is gone.
        m_tip->LeftButtonDown();
        QVERIFY(!m_host.visible);
        QVERIFY(!m_timers.armed(ChartTipBehaviour::kHideTimerId));
    }

    void tipMovesAwayFromPointer_data()
    {
        // The first point is the cursor on the screen, the second the pointer's position inside
        // the box. When the pointer is inside, the box goes where a new tip would be placed: (115,
        // 130) gives (125, 150), and near the screen's corner the same limits apply as in
        // tipPlacement. The box is 120 wide, so x = 120 is the first column outside.
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QPoint>("inBox");
        QTest::addColumn<std::optional<QPoint>>("movedTo");
        QTest::newRow("pointer in the box") << QPoint(115, 130) << QPoint(5, 10) << std::optional<QPoint>(QPoint(125, 150));
        QTest::newRow("kept on the screen") << QPoint(1850, 1000) << QPoint(54, 80) << std::optional<QPoint>(QPoint(1796, 980));
        QTest::newRow("outside the box") << QPoint(115, 130) << QPoint(120, 10) << std::optional<QPoint>();
    }
    void tipMovesAwayFromPointer()
    {
        QFETCH(QPoint, cursor);
        QFETCH(QPoint, inBox);
        QFETCH(std::optional<QPoint>, movedTo);
        showAt({100, 100}, QStringLiteral("A\n1\n2\n"));
        m_host.cursor = cursor;
        m_tip->PointerMoved(inBox);
        QCOMPARE(m_host.movedTo, movedTo);
        // A move also takes over the cursor as the last position. Without one, the position stays
        // where the tip was shown.
        QCOMPARE(m_tip->LastPosition(), movedTo ? cursor : QPoint(100, 100));
    }

    void tipNotCreatedShowsNothing()
    {
        // A second behaviour on the same host and timers, on which Bind is not called. It has no
        // text and no flag to read, so ShowTip must return without reaching the host or arming a
        // timer, even though m_text is filled.
        ChartTipBehaviour unbound(m_host, m_timers);
        m_text = QStringLiteral("A\n1\n2\n");
        unbound.ShowTip();
        QCOMPARE(m_host.shows, 0);
        QVERIFY(m_timers.dueMs.empty());
    }
};

// Supplies main() with an application object, which Qt needs before fonts can be used to draw text
// into an image. The test class is declared in a .cpp file, so its generated meta-object code has
// to be included here, after the class, for the Q_OBJECT parts to link.
QTEST_MAIN(TestBarChart)
#include "tst_barchart.moc"
