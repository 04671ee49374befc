// The artwork seam: every resource id the templates name resolves to a
// picture of the size the main window lays out, and the flow lines read as
// energy moving the right way.
//
// With QMV_ARTWORK_SHEET=/path/sheet.png set, contactSheet() also writes all
// artwork into one PNG for people to look at.
#include "artwork.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// One fixed format matters because QImage's == also looks at the format: two equal pictures stored
// differently would count as different. The comparisons further down go through this function.
QImage imageOf(int id)
{
    return Artwork::bitmap(id).toImage().convertToFormat(QImage::Format_ARGB32);
}

// A single pixel with alpha above 0 is enough, however faint. A null image has no rows, so it
// counts as empty.
bool hasVisiblePixel(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

// True when `next` is `previous` moved by `shift` pixels along the axis
// (positive: right or down), compared where both images overlap.
bool isShifted(const QImage &previous, const QImage &next, Qt::Orientation axis, int shift)
{
    // Length and breadth come from `previous` alone, so both images must have the same size;
    // otherwise pixel() is asked for points outside `next`.
    const int length = axis == Qt::Horizontal ? previous.width() : previous.height();
    const int across = axis == Qt::Horizontal ? previous.height() : previous.width();
    for (int along = 0; along < length; ++along) {
        // The pixel now at `along` was at `along - shift` before. With shift 3 on an 80 pixel
        // line, columns 0 to 2 have no source and are passed over, and column 3 is compared with
        // old column 0. With shift -3 it is columns 77 to 79 that drop out. A shift of the full
        // length or more would leave nothing to compare and give true, so callers keep it well
        // below that.
        const int from = along - shift;
        if (from < 0 || from >= length)
            continue;
        for (int a = 0; a < across; ++a) {
            const QRgb was = axis == Qt::Horizontal ? previous.pixel(from, a) : previous.pixel(a, from);
            const QRgb now = axis == Qt::Horizontal ? next.pixel(along, a) : next.pixel(a, along);
            if (was != now)
                return false;
        }
    }
    return true;
}

// The hue (0..359) of the most saturated opaque pixel: the pattern's colour.
int patternHue(const QImage &image)
{
    // Starting below zero lets a grey opaque pixel with saturation 0 be taken too; its hue is -1,
    // as Qt reports for colours without one. The result is therefore -1 when the image has no
    // opaque pixel or only grey ones.
    int bestSaturation = -1;
    int hue = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            // Half-transparent edge pixels are left out because blending can distort their colour.
            // On equal saturation the first pixel in reading order wins.
            if (c.alpha() == 255 && c.hsvSaturation() > bestSaturation) {
                bestSaturation = c.hsvSaturation();
                hue = c.hsvHue();
            }
        }
    }
    return hue;
}

// Adds each comparison as 0 or 1. The loops follow the size of `a`, so `b` must be at least as
// large.
int differingPixels(const QImage &a, const QImage &b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

} // namespace

// Qt Test finds the slots by their names: a slot ending in _data fills the table, and the slot
// with the same name without that ending then runs once for each row. Renaming one of a pair means
// renaming both.
class TestArtwork : public QObject
{
    Q_OBJECT

private slots:
    void everyBitmapIdHasItsSize_data();
    void everyBitmapIdHasItsSize();
    void everyIconIdResolves_data();
    void everyIconIdResolves();
    void unknownIdsGiveNothing_data();
    void unknownIdsGiveNothing();
    void flowFramesAllDiffer_data();
    void flowFramesAllDiffer();
    void flowMovesItsWay_data();
    void flowMovesItsWay();
    void mainsChargingLooksDifferent();
    void statePairsDiffer_data();
    void statePairsDiffer();
    void batteryFillsBarByBar();
    void repeatedRequestsShareOnePixmap();
    void contactSheet();
};

void TestArtwork::everyBitmapIdHasItsSize_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QSize>("size");

    // Both ends of the range are included, and the id becomes the row's name, so a failure says
    // which picture is wrong.
    auto add = [](int first, int last, QSize size) {
        for (int id = first; id <= last; ++id)
            QTest::addRow("%d", id) << id << size;
    };
    // Sizes the flow layout and the animation depend on.
    add(149, 154, QSize(158, 93));  // battery levels 0..5
    add(155, 165, QSize(80, 7));    // idle horizontal, pattern A
    // The idle piece sits at opposite ends of the two ranges: horizontally 155 comes before
    // pattern A's frames 156 to 165, vertically 176 comes after pattern C's frames 166 to 175.
    // Code that computes frame ids has to start from 156 and 166.
    add(166, 176, QSize(7, 80));    // pattern C, idle vertical
    add(177, 180, QSize(7, 7));     // junctions
    add(181, 190, QSize(80, 7));    // pattern B
    add(191, 200, QSize(7, 80));    // pattern D
    add(201, 202, QSize(7, 7));
    // Status pictures, sized for the main window's power-flow layout.
    add(135, 137, QSize(112, 80));  // PV panel
    add(138, 139, QSize(80, 96));   // grid
    add(140, 141, QSize(72, 80));   // load
    add(142, 142, QSize(480, 56));  // banner
    add(143, 144, QSize(88, 112));  // MPPT module
    add(145, 146, QSize(204, 112)); // inverter module
    add(147, 148, QSize(40, 40));   // inverter fault lamp
    add(250, 250, QSize(160, 56));  // logo
}

// bitmapSize() is checked apart from the pixmap, so the announced size and the delivered picture
// cannot drift apart. A failed check leaves the function, so the later ones can rely on a picture
// that exists.
void TestArtwork::everyBitmapIdHasItsSize()
{
    QFETCH(int, id);
    QFETCH(QSize, size);
    QVERIFY(Artwork::hasBitmap(id));
    QCOMPARE(Artwork::bitmapSize(id), size);
    const QPixmap pixmap = Artwork::bitmap(id);
    QVERIFY(!pixmap.isNull());
    QCOMPARE(pixmap.size(), size);
    QVERIFY2(hasVisiblePixel(pixmap.toImage()), "picture is empty");
}

void TestArtwork::everyIconIdResolves_data()
{
    QTest::addColumn<int>("id");
    for (int id : {128, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 248})
        QTest::addRow("%d", id) << id;
}

void TestArtwork::everyIconIdResolves()
{
    QFETCH(int, id);
    QVERIFY(Artwork::hasIcon(id));
    const QIcon icon = Artwork::icon(id);
    QVERIFY(!icon.isNull());
    // The stored sizes are checked rather than the size of a requested pixmap, because QIcon may
    // scale a larger picture down and so hide a missing 16 or 32 pixel version.
    const QList<QSize> sizes = icon.availableSizes();
    QVERIFY(sizes.contains(QSize(16, 16)));
    QVERIFY(sizes.contains(QSize(32, 32)));
    QVERIFY2(hasVisiblePixel(icon.pixmap(QSize(16, 16)).toImage()), "icon is empty");
}

void TestArtwork::unknownIdsGiveNothing_data()
{
    QTest::addColumn<int>("id");
    // Mostly ids next to the known ranges: 134 lies just below 135, 203 just above 202, and 249
    // and 251 on both sides of the logo. The largest int and the negative id catch a table lookup
    // without a range check.
    for (int id : {-1, 0, 134, 203, 249, 251, 65535, 2147483647})
        QTest::addRow("%d", id) << id;
}

void TestArtwork::unknownIdsGiveNothing()
{
    QFETCH(int, id);
    QVERIFY(Artwork::bitmap(id).isNull());
    // A default QSize is -1 by -1 and invalid, whereas 0 by 0 is valid in Qt's sense, so an
    // unknown id must not be reported as an empty size.
    QVERIFY(!Artwork::bitmapSize(id).isValid());
    QVERIFY(!Artwork::hasBitmap(id));
    QVERIFY(Artwork::icon(id).isNull());
    // Icons and bitmaps are separate kinds of resource.
    QVERIFY(Artwork::bitmap(Artwork::AppIcon).isNull());
    // The other half of the separation: a known bitmap id asked for as an icon gives nothing, just
    // as the icon id above gives no bitmap. Neither check depends on the row.
    QVERIFY(Artwork::icon(Artwork::PvAvailable).isNull());
}

void TestArtwork::flowFramesAllDiffer_data()
{
    QTest::addColumn<int>("first");
    QTest::newRow("A") << 156;
    QTest::newRow("B") << 181;
    QTest::newRow("C") << 166;
    QTest::newRow("D") << 191;
}

// Compares each frame with all later ones, not only its neighbour, so a picture used twice in the
// loop is found wherever it sits. Ten frames make 45 pairs.
void TestArtwork::flowFramesAllDiffer()
{
    QFETCH(int, first);
    for (int i = 0; i < Artwork::kFlowFrames; ++i)
        for (int j = i + 1; j < Artwork::kFlowFrames; ++j)
            QVERIFY2(imageOf(first + i) != imageOf(first + j),
                     qPrintable(QStringLiteral("frames %1 and %2 are equal").arg(i).arg(j)));
}

void TestArtwork::flowMovesItsWay_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<Qt::Orientation>("axis");
    // The sign uses the convention of isShifted(): 1 is right or down, -1 is left or up.
    QTest::addColumn<int>("sign");
    // A and C carry energy right and down, B (mains charging the battery)
    // left, D (battery and mains feeding the inverter) up.
    QTest::newRow("A right") << 156 << Qt::Horizontal << 1;
    QTest::newRow("B left") << 181 << Qt::Horizontal << -1;
    QTest::newRow("C down") << 166 << Qt::Vertical << 1;
    QTest::newRow("D up") << 191 << Qt::Vertical << -1;
}

// Tries moves of 1 to 9 pixels both ways: one must fit forward and none may fit backward. This
// limits how the chevrons can be spaced. A pattern that repeats every 20 pixels and moves on by 2
// also fits a move of 18 back, which is not tried; repeating every 10 pixels, it would fit 8 back
// and fail.
void TestArtwork::flowMovesItsWay()
{
    QFETCH(int, first);
    QFETCH(Qt::Orientation, axis);
    QFETCH(int, sign);
    // Including frame 9 to frame 0: the loop must not jump back.
    for (int frame = 0; frame < Artwork::kFlowFrames; ++frame) {
        const QImage current = imageOf(first + frame);
        // The remainder brings the step after the last frame back to `first`: for pattern A, frame
        // 9 is 165 and its successor is 156 again.
        const QImage next = imageOf(first + (frame + 1) % Artwork::kFlowFrames);
        bool forward = false;
        bool backward = false;
        for (int step = 1; step < 10; ++step) {
            forward = forward || isShifted(current, next, axis, sign * step);
            backward = backward || isShifted(current, next, axis, -sign * step);
        }
        QVERIFY2(forward, qPrintable(QStringLiteral("frame %1 does not move on").arg(frame)));
        QVERIFY2(!backward, qPrintable(QStringLiteral("frame %1 moves back").arg(frame)));
    }
}

void TestArtwork::mainsChargingLooksDifferent()
{
    // Path 1073 switches between A and B; an operator must see the switch
    // from its colour, not only from the way the chevrons move.
    for (int frame = 0; frame < Artwork::kFlowFrames; ++frame)
        QVERIFY(imageOf(156 + frame) != imageOf(181 + frame));
    const int hueA = patternHue(imageOf(156));
    const int hueB = patternHue(imageOf(181));
    const int distance = qAbs(hueA - hueB);
    // Hue is a circle, so the shorter way round counts. Hues 350 and 20 are 330 apart as numbers
    // but only 30 as colours, and would fail here.
    QVERIFY2(qMin(distance, 360 - distance) >= 60,
             qPrintable(QStringLiteral("hues %1 and %2").arg(hueA).arg(hueB)));
}

void TestArtwork::statePairsDiffer_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("clear");
    QTest::newRow("PV") << 135 << 136;
    QTest::newRow("mains") << 138 << 139;
    QTest::newRow("output") << 140 << 141;
    QTest::newRow("MPPT") << 143 << 144;
    QTest::newRow("inverter fault") << 147 << 148;
}

// Both pictures of a pair have the same size according to the size table, so a difference found
// here lies in the pixels.
void TestArtwork::statePairsDiffer()
{
    QFETCH(int, set);
    QFETCH(int, clear);
    QVERIFY(imageOf(set) != imageOf(clear));
}

// Each level is compared with the empty battery, not with the level below, and must differ from it
// in more pixels than the last one did. Level 1 must differ in at least one pixel, since the count
// starts at 0.
void TestArtwork::batteryFillsBarByBar()
{
    const QImage empty = imageOf(Artwork::BatteryFirst);
    int previous = 0;
    for (int level = 1; level < Artwork::kBatteryLevels; ++level) {
        const int filled = differingPixels(empty, imageOf(Artwork::BatteryFirst + level));
        QVERIFY2(filled > previous, qPrintable(QStringLiteral("level %1").arg(level)));
        previous = filled;
    }
}

void TestArtwork::repeatedRequestsShareOnePixmap()
{
    // Copies of a QPixmap keep its cache key, while two pixmaps drawn separately get different
    // keys. Equal keys therefore show that the second request did not draw the picture again.
    QCOMPARE(Artwork::bitmap(160).cacheKey(), Artwork::bitmap(160).cacheKey());
}

namespace {

// Draws the artwork sheet: every id at actual size, a zoomed look at the
// line pieces, and the pictures arranged as the main window lays them out.
class SheetWriter
{
public:
    // The page has a fixed size. Tiles wrap at its right edge, but the height is not checked and
    // the painter clips what falls below, so a longer sheet needs a larger number here.
    SheetWriter() : m_image(1100, 2000, QImage::Format_ARGB32)
    {
        m_image.fill(QColor(0xf4, 0xf5, 0xf7));
        m_painter.begin(&m_image);
        m_painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 7));
    }

    // Ends painting before the image is handed out, so it has to be the last call: nothing can be
    // drawn afterwards.
    QImage finish()
    {
        m_painter.end();
        return m_image;
    }

    void heading(const QString &text)
    {
        newRow();
        QFont bold(QStringLiteral("DejaVu Sans"), 9, QFont::Bold);
        // Saving and restoring keeps the small label font and pen for the tiles that follow.
        m_painter.save();
        m_painter.setFont(bold);
        m_painter.setPen(Qt::black);
        m_painter.drawText(QPoint(10, m_y + 14), text);
        m_painter.restore();
        m_y += 22;
    }

    void tile(const QPixmap &pixmap, const QString &label, int zoom = 1)
    {
        const QSize shown = pixmap.size() * zoom;
        // Narrow pieces are given 28 pixels so that their labels do not run into each other. A 7
        // pixel flow line becomes a frame of 36 and moves the next tile on by 42.
        const int width = qMax(shown.width(), 28) + 8;
        if (m_x + width > m_image.width() - 10)
            newRow();
        const QRect frame(m_x, m_y, width, shown.height() + 8);
        m_painter.fillRect(frame, Qt::white);
        // Drawing into a larger target rectangle does the zooming. Smooth scaling is not switched
        // on, so single pixels stay visible as blocks.
        m_painter.drawPixmap(QRect(QPoint(m_x + 4, m_y + 4), shown), pixmap);
        m_painter.setPen(QColor(0x60, 0x60, 0x60));
        m_painter.drawText(QPoint(m_x, frame.bottom() + 11), label);
        m_x += width + 6;
        m_rowHeight = qMax(m_rowHeight, frame.height() + 14);
    }

    void newRow()
    {
        // Only moves down when something has been placed since the last row began, so repeated
        // calls, such as newRow() followed by heading(), leave no extra gap.
        if (m_x > 10)
            m_y += m_rowHeight + 6;
        m_x = 10;
        m_rowHeight = 0;
    }

    // The flow view on a white panel, lines at the template positions (dialog
    // units x 1.5 and x 1.625), pictures where they fit those lines.
    void layoutPreview()
    {
        newRow();
        const QPoint origin(10, m_y);
        const QRect panel(origin, QSize(780, 520));
        m_painter.fillRect(panel, Qt::white);
        m_painter.setPen(Qt::black);
        // A one pixel outline reaches one pixel past the rectangle on the right and at the bottom;
        // shrinking it keeps the frame on the white panel.
        m_painter.drawRect(panel.adjusted(0, 0, -1, -1));
        auto at = [&](int id, int x, int y) {
            m_painter.drawPixmap(origin + QPoint(x, y), Artwork::bitmap(id));
        };
        auto du = [&](int id, int x, int y) {
            // Rounds after scaling, which decides whether pieces meet. Dialog position 171, 202
            // gives 256.5 and 328.25, so the piece lands at 257, 328.
            at(id, qRound(x * 1.5), qRound(y * 1.625));
        };
        at(Artwork::Logo, 12, 12);
        at(Artwork::Banner, 200, 12);
        at(Artwork::PvAvailable, 23, 154);
        at(Artwork::MpptNormal, 215, 138);
        at(Artwork::InverterModule, 420, 138);
        at(Artwork::InverterFaultFree, 644, 140);
        at(Artwork::OutputActive, 706, 154);
        at(Artwork::BatteryFirst + 3, 267, 416);
        at(Artwork::MainsPresent, 525, 408);
        // Mains charging with the inverter working: lines as the animation
        // would show them at frame 3.
        const int f = 3;
        du(156 + f, 90, 117);
        du(156 + f, 416, 117);
        du(176, 171, 154);
        du(155, 176, 202);
        du(166 + f, 229, 207);
        du(166 + f, 287, 154);
        du(181 + f, 234, 202);
        du(176, 375, 154);
        du(176, 375, 202);
        du(156 + f, 292, 202);
        du(191 + f, 345, 154);
        du(177, 171, 202);
        du(178, 229, 202);
        du(179, 287, 202);
        du(180, 345, 202);
        // The panel is drawn without tile(), so the row state is set by hand; otherwise the next
        // newRow() would not move below it.
        m_rowHeight = panel.height();
        m_x = panel.right();
    }

private:
    QImage m_image;
    // Declared after the image so that it is destroyed first: a painter must not outlive the image
    // it paints on.
    QPainter m_painter;
    int m_x = 10;
    int m_y = 6;
    int m_rowHeight = 0;
};

} // namespace

void TestArtwork::contactSheet()
{
    const QString path = qEnvironmentVariable("QMV_ARTWORK_SHEET");
    if (path.isEmpty())
        QSKIP("set QMV_ARTWORK_SHEET=file.png to write the artwork sheet");

    SheetWriter sheet;
    auto label = [](int id) { return QString::number(id); };

    sheet.heading(QStringLiteral("Status pictures"));
    for (int id : {135, 136, 137, 143, 144, 145, 146, 147, 148, 138, 139, 140, 141})
        sheet.tile(Artwork::bitmap(id), label(id));
    sheet.heading(QStringLiteral("Battery 149-154"));
    for (int id = 149; id <= 154; ++id)
        sheet.tile(Artwork::bitmap(id), label(id));
    sheet.heading(QStringLiteral("Logo 250, banner 142"));
    sheet.tile(Artwork::bitmap(250), label(250));
    sheet.tile(Artwork::bitmap(142), label(142));

    sheet.heading(QStringLiteral("Horizontal: idle 155, A 156-165 (right), B 181-190 (left)"));
    sheet.tile(Artwork::bitmap(155), label(155));
    sheet.newRow();
    for (int first : {156, 181}) {
        // Ten frames of 80 pixels take 940 of the page's 1100, so a whole loop stays in one row
        // and the movement can be followed from left to right.
        for (int f = 0; f < Artwork::kFlowFrames; ++f)
            sheet.tile(Artwork::bitmap(first + f), label(first + f));
        sheet.newRow();
    }
    sheet.heading(QStringLiteral("Vertical: idle 176, C 166-175 (down), D 191-200 (up); junctions"));
    sheet.tile(Artwork::bitmap(176), label(176));
    for (int first : {166, 191})
        for (int f = 0; f < Artwork::kFlowFrames; ++f)
            sheet.tile(Artwork::bitmap(first + f), label(first + f));
    for (int id : {177, 178, 179, 180, 201, 202})
        sheet.tile(Artwork::bitmap(id), label(id));

    sheet.heading(QStringLiteral("Zoom x4: A0, B0, idle, C0, D0, junction"));
    for (int id : {156, 181, 155})
        sheet.tile(Artwork::bitmap(id), label(id), 4);
    for (int id : {166, 191, 177})
        sheet.tile(Artwork::bitmap(id), label(id), 4);

    sheet.heading(QStringLiteral("Icons at 16, 24, 32, 48 px"));
    for (int id : Artwork::iconIds()) {
        // Only the smallest size has the id under it, so the four sizes read as one group.
        for (int side : {16, 24, 32, 48})
            sheet.tile(Artwork::icon(id).pixmap(QSize(side, side)), side == 16 ? label(id) : QString());
    }

    sheet.heading(QStringLiteral("Flow view at actual size (mains charging, inverter working)"));
    sheet.layoutPreview();

    // The file type follows from the ending of the path. A path that cannot be written makes
    // save() return false and the test fail.
    QVERIFY(sheet.finish().save(path));
}

// Starts a GUI application first, which QPixmap needs. The moc file is included below because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestArtwork)
#include "tst_artwork.moc"
