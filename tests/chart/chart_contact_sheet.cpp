// Contact sheet of the bar chart and its tooltip, for people to look at:
// writes chart_contact_sheet.png (charts as the overview shows them, the
// tooltip box, a bar's top magnified) and chart_contact_sheet.bmp (the
// first of those charts as the chart saves it, to open in an image viewer)
// into the folder given, /tmp by default. Nothing here is asserted.
//
//   QT_QPA_PLATFORM=offscreen build/tests/chart/chart_contact_sheet [folder]

#include "bar_chart_image.h"
#include "barchart.h"
#include "chart_export.h"
#include "chart_gcalc.h"
#include "chart_tip.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTextStream>

#include <vector>

namespace {

using G = CChartGCalc;

// Draws sample charts and tooltip boxes off screen and pastes them onto one grey sheet, so a
// person can judge the drawing by eye. A table of sample bars feeds chartImage(), which returns
// finished charts. stretchedWidget() renders the chart as a widget, and tipBox() renders the
// tooltip alone. main() collects the pictures, places each at a fixed position and saves the
// sheet, then saves the first chart a second time as a bitmap. A write failure ends the program
// with code 1.
struct Bar
{
    double value;
    const char *label;
    PackedColor colour;
    int reference;
};

// The labels are UTF-8 and are decoded when a chart is filled. The table mixes bars over their
// reference (5600 of 5000), exactly on it (3000 of 3000), far below it (150 of 1000) and at zero.
const std::vector<Bar> kSites = {
    {2350, "Site 1", G::Rgb(255, 255, 0), 3000},  {4120, "Site 2", G::Rgb(0, 160, 255), 5000},
    {980, "Roof", G::Rgb(255, 80, 80), 3000},     {3000, "Barn", G::Rgb(80, 200, 80), 3000},
    {150, "Pump", G::Rgb(200, 120, 255), 1000},   {5600, "Shed", G::Rgb(255, 160, 40), 5000},
    {0, "Idle", G::Rgb(120, 120, 120), 3000},     {1720, "中文", G::Rgb(0, 200, 200), 3000},
};

// Settings and bars go in first because RebuildImage() at the end draws from them. Without
// references the values are divided by 100 and 0 is appended in place of each reference, so both
// lists keep the same length and the bars scale against the largest: 2350 becomes 23.5 of 56,
// about 42%.
BarChartImage chartImage(QSize client, PackedColor background, const QString &caption, int valueMode, bool names,
                  bool withReferences)
{
    BarChartImage chart;
    chart.background = background;
    chart.caption = caption;
    chart.bars.valueMode = valueMode;
    chart.bars.showNames = names;
    chart.grid.SetGridDivisions(25, 0, false, client.height() / 25);
    for (const Bar &bar : kSites) {
        chart.bars.Append(withReferences ? bar.value : bar.value / 100, QString::fromUtf8(bar.label), bar.colour);
        chart.references.Append(withReferences ? bar.reference : 0);
    }
    chart.RebuildImage(client);
    return chart;
}

QImage stretchedWidget()
{
    // Declared before the chart so that it is destroyed after it. A parent widget deletes the
    // children it still has, and a child on the stack must be gone by then.
    QWidget parent;
    parent.resize(520, 200);
    CBarChart chart;
    chart.CreateChart(QRect(10, 10, 500, 180), &parent, 1051, QStringLiteral("24 bars stretched into 500 pixels"));
    chart.SetStretchToWindow(true);
    chart.SetBackground(G::Rgb(255, 255, 240));
    chart.SetValueLabels(1, false, false);
    // At 28 pixels a bar, 24 bars need 672 pixels, so stretching squeezes them into 500. The
    // colour channels stay within 0 to 255: at i = 23 red is 247 and blue is 48.
    for (int i = 0; i < 24; ++i)
        chart.AppendBar(10 + 4 * i, QString::number(i + 1), G::Rgb(40 + 9 * i, 120, 255 - 9 * i), i == 23, 0);
    return chart.grab().toImage();
}

QImage tipBox(const QString &text)
{
    QImage image(ChartTip::kWidth, ChartTip::kHeight, QImage::Format_ARGB32_Premultiplied);
    // The corners outside the rounded box stay transparent, so the sheet's grey shows through
    // them.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PaintChartTip(painter, text);
    return image;
}

class Sheet
{
public:
    explicit Sheet(QSize size)
        : m_image(size, QImage::Format_RGB32)
    {
        m_image.fill(QColor(96, 96, 96));
    }

    // The title's baseline lies 6 pixels above the picture, so y must leave room for a line of
    // text. The painter ends with each call, which leaves the image free for the next painter and
    // for saving.
    void place(const QImage &image, int x, int y, const QString &title)
    {
        QPainter painter(&m_image);
        painter.setPen(Qt::white);
        painter.drawText(x, y - 6, title);
        painter.drawImage(x, y, image);
    }

    QImage m_image;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");

    const BarChartImage solarChart = chartImage({420, 233}, G::Rgb(255, 255, 240),
                                    QStringLiteral("The solar generating capacity power"), 0, true, true);
    const QImage solar = solarChart.Image();
    const QImage output = chartImage({420, 233}, BarChartImage::kDefaultBackground,
                                     QStringLiteral("The Inverter Output Power"), 1, true, false).Image();
    const QImage plain = chartImage({260, 140}, BarChartImage::kDefaultBackground, QStringLiteral("No names"), 1,
                                    false, false).Image();
    const QImage stretched = stretchedWidget();
    // Written by hand in the form the chart's hit test returns: label, value with four decimals,
    // percentage with two, each closed by a line break. The numbers are those of the first sample
    // bar, 2350 of 3000.
    const QImage tip = tipBox(QStringLiteral("Site 1\n2350.0000\n78.33%\n"));
    const QImage tipLong = tipBox(QStringLiteral("中文 site\n12345.6789\n100.00%\n"));
    const BarShape first = solarChart.bars.Shape(0, solarChart.references.At(0));
    // The 40 × 30 cutout grows six times to 240 × 180. It starts 4 columns left of the bar and 12
    // rows above its top, so the value text is included. The default scaling does not smooth, so
    // single pixels stay visible as squares.
    const QImage zoom = solar.copy(QRect(first.x - 4, first.top - 12, 40, 30)).scaled(240, 180);

    // The positions below must keep the pictures apart and inside this size. The rightmost one
    // ends at 460 + 420 = 880 and the lowest at 540 + 180 = 720.
    Sheet sheet({900, 760});
    sheet.place(solar, 20, 30, QStringLiteral("percentage texts, references"));
    sheet.place(output, 460, 30, QStringLiteral("value texts, scaled against the largest"));
    sheet.place(stretched, 20, 300, QStringLiteral("widget, stretched"));
    sheet.place(plain, 560, 300, QStringLiteral("names off"));
    sheet.place(tip, 20, 540, QStringLiteral("tooltip"));
    sheet.place(tipLong, 170, 540, QStringLiteral("tooltip, long"));
    sheet.place(zoom, 330, 540, QStringLiteral("bar top x6"));

    const QString path = QDir(folder).filePath(QStringLiteral("chart_contact_sheet.png"));
    if (!sheet.m_image.save(path)) {
        QTextStream(stderr) << "cannot write " << path << "\n";
        return 1;
    }
    const QString bitmap = QDir(folder).filePath(QStringLiteral("chart_contact_sheet.bmp"));
    const QString error = SaveBitmapFile(solar, bitmap);
    // An empty text means that the bitmap was written. The sheet saved before it remains on disk
    // even if this step fails.
    if (!error.isEmpty()) {
        QTextStream(stderr) << error << ": " << bitmap << "\n";
        return 1;
    }
    QTextStream(stdout) << path << "\n" << bitmap << "\n";
    return 0;
}
