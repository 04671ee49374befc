// CBarChart and CChartTip as widgets on the offscreen platform: creation,
// which operations redraw the image, how painting copies it, and the
// tooltip following the real pointer.

#include "barchart.h"
#include "chart_gcalc.h"
#include "chart_tip.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include <functional>
#include <memory>

using G = CChartGCalc;
using ChartOperation = std::function<void(CBarChart &)>;

// QFETCH and addColumn carry values through Qt's meta-type system, so the function type has to be
// declared to it before the redraw table can have a column of operations.
Q_DECLARE_METATYPE(ChartOperation)

namespace {

constexpr PackedColor kYellow = G::Rgb(255, 255, 0);
// The size matters as much as the place: a chart of three bars takes 3 * 28 = 84 columns, and (500
// - 84) / 2 gives the offset 208 used below. Inside the 600 by 300 parent it leaves room at the
// right and below for a pointer that has left the chart.
const QRect kChartRect(10, 10, 500, 200);

// Bars A, B and C in a 500-pixel chart: offset 208, so A at 208, B at 236,
// C at 264.
constexpr int kBarB = 236;

// A tooltip duration long enough that only the pointer hides it in a test.
constexpr int kLongMs = 60 * 1000;

// Converts to the chart's own packed form, so a pixel can be compared directly with what G::Rgb
// and G::ShadeColor return.
PackedColor pixel(const QImage &image, int x, int y)
{
    return G::FromQColor(image.pixelColor(x, y));
}

} // namespace

class TestBarChartWidget : public QObject
{
    Q_OBJECT

private:
    // The parent comes first because members are destroyed in reverse order. A QWidget deletes its
    // children, so a parent that went before the chart would delete an object m_chart still owns.
    std::unique_ptr<QWidget> m_parent;
    std::unique_ptr<CBarChart> m_chart;

    // CreateChart leaves the image null; ResetChart builds it at the window's size. A failing
    // QVERIFY leaves this helper, not the test that called it, though the test is still marked as
    // failed.
    void createAndReset()
    {
        QVERIFY(m_chart->CreateChart(kChartRect, m_parent.get(), 1050, QStringLiteral("Output")));
        m_chart->ResetChart();
    }
    // Just the last append asks for a redraw, so the three bars are drawn together. B's reference
    // of 50 is what its percentage is taken from: 20 / 50 = 40.00%. C has reference 0 and shows
    // 100.00%.
    void appendThreeBars()
    {
        m_chart->AppendBar(10, QStringLiteral("A"), kYellow, false, 0);
        m_chart->AppendBar(20, QStringLiteral("B"), kYellow, false, 50);
        m_chart->AppendBar(40, QStringLiteral("C"), kYellow, true, 0);
    }
    // Bars start 28 pixels apart, so 24 of them need 24 * 28 = 672 columns, more than the 500 of
    // the window. The last append redraws; with a count of 0 nothing is appended or drawn.
    void appendBars(int count)
    {
        for (int i = 0; i < count; ++i)
            m_chart->AppendBar(10 + i, QString::number(i), kYellow, i == count - 1, 0);
    }
    // Bars A, B and C on the screen, the tooltip hiding itself after the
    // duration; false when the window never shows.
    bool showOnScreen(int tipDurationMs)
    {
        createAndReset();
        appendThreeBars();
        m_chart->Tooltip().SetDuration(tipDurationMs);
        // At the screen's origin the 600 by 300 window stays clear of the place where init() parks
        // the pointer.
        m_parent->move(0, 0);
        m_parent->show();
        return QTest::qWaitForWindowExposed(m_parent.get());
    }
    // Moves the real pointer to a point of the chart.
    void pointTo(QPoint point) { QTest::mouseMove(m_chart.get(), point); }
    // grab() paints the widget even while it is hidden. QImage's comparison counts images of
    // different formats as unequal, hence the conversion before a result is compared with the
    // chart's image.
    QImage screenOf(QWidget &widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

private slots:
    // Runs before each test function and again for each data row, so no bars, settings or tooltip
    // state carry over. The chart starts without a parent; CreateChart gives it one.
    void init()
    {
        m_parent = std::make_unique<QWidget>();
        m_parent->resize(600, 300);
        m_chart = std::make_unique<CBarChart>();
        // Away from every window: a test's first move is always a move.
        QCursor::setPos(QPoint(790, 590));
    }
    // The chart must go first: deleting the parent while the chart is still its child would delete
    // the chart too, and the unique_ptr would then delete it a second time.
    void cleanup()
    {
        m_chart.reset();
        m_parent.reset();
    }

    // --- Creation -------------------------------------------------------------------

    void creation_data()
    {
        QTest::addColumn<bool>("twice");
        QTest::addColumn<bool>("withParent");
        QTest::newRow("once") << false << true;
        QTest::newRow("twice: the second fails and changes nothing") << true << true;
        QTest::newRow("no parent") << false << false;
    }
    void creation()
    {
        QFETCH(bool, twice);
        QFETCH(bool, withParent);
        QWidget *parent = withParent ? m_parent.get() : nullptr;
        // The expected result is withParent itself: creation succeeds exactly when a parent is
        // given.
        QCOMPARE(m_chart->CreateChart(kChartRect, parent, 1050, QStringLiteral("Output")), withParent);
        if (twice)
            QVERIFY(!m_chart->CreateChart(QRect(0, 0, 50, 50), m_parent.get(), 1051, QStringLiteral("Solar")));

        // The second call used another rectangle, id and caption, so finding the first call's
        // values below shows that the refused call left no trace.
        QCOMPARE(m_chart->IsCreated(), withParent);
        if (!withParent) {
            QVERIFY(m_chart->parentWidget() == nullptr);
            QVERIFY(m_chart->isHidden());
            return;
        }
        QCOMPARE(m_chart->parentWidget(), m_parent.get());
        QCOMPARE(m_chart->geometry(), kChartRect);
        // A property that was never set reads as 0 through toInt(), so this also fails when the id
        // is not stored at all.
        QCOMPARE(m_chart->property("controlId").toInt(), 1050);
        QCOMPARE(m_chart->Caption(), QStringLiteral("Output"));
        // isHidden() rather than isVisible(), because the parent has not been shown and a child of
        // a hidden parent is not visible, whatever its own state.
        QVERIFY(!m_chart->isHidden());
        // The tooltip: its own window, owned by the chart, hidden.
        CChartTip &tip = m_chart->Tooltip();
        QCOMPARE(tip.parentWidget(), m_chart.get());
        QVERIFY(tip.isWindow());
        QVERIFY(tip.isHidden());
        QCOMPARE(tip.size(), QSize(120, 100));
        QVERIFY(tip.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(tip.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(tip.testAttribute(Qt::WA_ShowWithoutActivating));
        // The mask cuts the corner out of the 120 by 100 box and keeps its centre. The second
        // check is needed too: an empty mask would pass the first.
        QVERIFY(!tip.mask().contains(QPoint(0, 0)));
        QVERIFY(tip.mask().contains(QPoint(60, 50)));
    }

    // Each of these calls draws once the chart is created. Before that they have to be harmless
    // and leave the image null.
    void nothingIsDrawnBeforeCreation()
    {
        m_chart->AppendBar(10, QStringLiteral("A"), kYellow, true, 0);
        m_chart->ClearBars();
        m_chart->ShowGridLines(false, true);
        m_chart->DrawImage();
        QVERIFY(m_chart->Image().isNull());
    }

    void readsOutsideTheList_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("-1") << -1;
        QTest::newRow("count") << 3;
    }
    // The bar list works without CreateChart. With three bars the valid indices are 0 to 2, so -1
    // and 3 are the nearest wrong ones on either side; the last two checks show that reads inside
    // the list still find their bars.
    void readsOutsideTheList()
    {
        QFETCH(int, index);
        appendThreeBars();
        QCOMPARE(m_chart->BarValue(index), -1.0);
        QCOMPARE(m_chart->BarColour(index), PackedColor(0));
        QCOMPARE(m_chart->BarLabel(index), QString());
        QCOMPARE(m_chart->BarValue(1), 20.0);
        QCOMPARE(m_chart->BarLabel(2), QStringLiteral("C"));
    }

    // --- Which operations redraw -------------------------------------------------------

    void redraw_data()
    {
        QTest::addColumn<ChartOperation>("operation");
        QTest::addColumn<bool>("redrawn");
        // The parameter type turns each lambda into a ChartOperation. QTest needs the streamed
        // value to have the column's type, and a bare lambda has a type of its own.
        const auto row = [](const char *name, ChartOperation operation, bool redrawn) {
            QTest::newRow(name) << operation << redrawn;
        };
        row("ShowGridLines", [](CBarChart &c) { c.ShowGridLines(false, false); }, false);
        row("ShowGridLines, redraw", [](CBarChart &c) { c.ShowGridLines(false, true); }, true);
        row("ShowBarNames", [](CBarChart &c) { c.ShowBarNames(false, false); }, false);
        row("ShowBarNames, redraw", [](CBarChart &c) { c.ShowBarNames(false, true); }, true);
        row("SetValueLabels", [](CBarChart &c) { c.SetValueLabels(0, true, false); }, false);
        row("SetValueLabels, redraw", [](CBarChart &c) { c.SetValueLabels(0, true, true); }, true);
        row("AppendBar", [](CBarChart &c) { c.AppendBar(5, QStringLiteral("D"), kYellow, false, 0); }, false);
        row("AppendBar, redraw", [](CBarChart &c) { c.AppendBar(5, QStringLiteral("D"), kYellow, true, 0); }, true);
        // These setters take no redraw argument: they store the setting, and it shows at the next
        // draw.
        row("SetCaption", [](CBarChart &c) { c.SetCaption(QStringLiteral("Solar")); }, false);
        row("SetBackground", [](CBarChart &c) { c.SetBackground(G::Rgb(255, 255, 240)); }, false);
        row("SetGridDivisions", [](CBarChart &c) { c.SetGridDivisions(25, 0, false, 8); }, false);
        row("SetStretchToWindow", [](CBarChart &c) { c.SetStretchToWindow(true); }, false);
        row("EnableTooltips", [](CBarChart &c) { c.EnableTooltips(false); }, false);
        row("ClearBars", [](CBarChart &c) { c.ClearBars(); }, true);
        row("ResetChart", [](CBarChart &c) { c.ResetChart(); }, true);
        row("RemoveBar", [](CBarChart &c) { c.RemoveBar(1); }, true);
        // Index 3 is past the last of three bars, so nothing is removed, yet the chart still
        // redraws. The caption changed just before is what makes that redraw visible in the
        // pixels.
        row("RemoveBar outside the list, after a setting", [](CBarChart &c) {
            c.SetCaption(QStringLiteral("Solar"));
            c.RemoveBar(3);
        }, true);
        row("DrawImage after a setting", [](CBarChart &c) { c.SetCaption(QStringLiteral("Solar")); c.DrawImage(); }, true);
    }
    void redraw()
    {
        QFETCH(ChartOperation, operation);
        QFETCH(bool, redrawn);
        createAndReset();
        appendThreeBars();
        // A deep copy keeps the old pixels to compare with, whatever the operation does to the
        // chart's own image.
        const QImage before = m_chart->Image().copy();
        operation(*m_chart);
        // Compares pixels, so a redraw that gives the same picture would count as none. An
        // operation listed as redrawing therefore has to change something that can be seen.
        QCOMPARE(m_chart->Image() != before, redrawn);
    }

    void onlyRebuildingResizesTheImage()
    {
        createAndReset();
        QCOMPARE(m_chart->Image().size(), QSize(500, 200));
        // 24 bars at 28 pixels each widen the image from 500 to 672 columns at the last append's
        // redraw. Clearing the bars redraws but does not shrink it again.
        appendBars(24);
        QCOMPARE(m_chart->Image().size(), QSize(672, 200));
        m_chart->ClearBars();
        QCOMPARE(m_chart->Image().size(), QSize(672, 200));
        QCOMPARE(m_chart->ReferenceCount(), 0);
        m_chart->resize(300, 150);
        // Qt holds back the resize event of a hidden widget until it is shown. Waiting for
        // exposure makes sure the event has been handled before the image is found unchanged.
        m_parent->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_parent.get()));
        QCOMPARE(m_chart->Image().size(), QSize(672, 200));
        m_chart->ResetChart();
        QCOMPARE(m_chart->Image().size(), QSize(300, 150));
    }

    void backgroundReachesImageAtNextDraw()
    {
        createAndReset();
        const PackedColor background = G::Rgb(255, 255, 240);
        m_chart->SetBackground(background);
        // Column 5 lies between the frame at column 0 and the line at column 10, so it shows the
        // plain background. It still has the default colour because SetBackground does not draw.
        QCOMPARE(pixel(m_chart->Image(), 5, 5), BarChartImage::kDefaultBackground);
        m_chart->DrawImage();
        QCOMPARE(pixel(m_chart->Image(), 5, 5), background);
        QCOMPARE(pixel(m_chart->Image(), 0, 5), G::ShadeColor(background, 100));
        QCOMPARE(pixel(m_chart->Image(), 10, 5), G::ShadeColor(background, 50));
    }

    // --- Painting ---------------------------------------------------------------------

    void firstPaintBuildsTheImage()
    {
        QVERIFY(m_chart->CreateChart(kChartRect, m_parent.get(), 1050, QStringLiteral("Output")));
        QVERIFY(m_chart->Image().isNull());
        // No ResetChart came before, so the paint that grab() causes is what builds the image, at
        // the window's 500 by 200.
        const QImage shown = screenOf(*m_chart);
        QCOMPARE(m_chart->Image().size(), QSize(500, 200));
        QCOMPARE(shown, m_chart->Image());
    }

    void paintCopiesOrStretches_data()
    {
        QTest::addColumn<bool>("stretch");
        QTest::newRow("1:1, cut at the right") << false;
        QTest::newRow("stretched to the window") << true;
    }
    void paintCopiesOrStretches()
    {
        QFETCH(bool, stretch);
        createAndReset();
        m_chart->SetStretchToWindow(stretch);
        appendBars(24);
        const QImage &image = m_chart->Image();
        // Guards the premise: with an image no wider than the window, copying and stretching would
        // look alike.
        QCOMPARE(image.width(), 672);
        const QImage shown = screenOf(*m_chart);
        QCOMPARE(shown.size(), QSize(500, 200));
        if (!stretch) {
            QCOMPARE(shown, image.copy(0, 0, 500, 200));
            return;
        }
        // The image's frame lands on the window's edges; bar 23 (image
        // columns 644..667) just inside the right one.
        const PackedColor frame = G::ShadeColor(BarChartImage::kDefaultBackground, 100);
        for (int y = 0; y < 200; y += 10) {
            QCOMPARE(pixel(shown, 0, y), frame);
            QCOMPARE(pixel(shown, 499, y), frame);
        }
        // Bar 23 starts at 644 * 500 / 672 = 479 in the window and is about 17 pixels wide there.
        // Column 479 + 6 = 485 corresponds to image column 652, which is 644 + 8. The height is
        // not scaled, so row 100 is the same in both.
        QCOMPARE(pixel(shown, 644 * 500 / 672 + 6, 100), pixel(image, 644 + 8, 100));
    }

    void windowGrownBeyondImageShowsBackground()
    {
        createAndReset();
        appendBars(24);
        m_chart->resize(700, 250);
        const QImage shown = screenOf(*m_chart);
        QCOMPARE(m_chart->Image().size(), QSize(672, 200));
        QCOMPARE(shown.copy(0, 0, 672, 200), m_chart->Image());
        // One point right of the 672 columns, one in the far corner and one below the 200 rows, so
        // both uncovered strips and the place where they meet are checked.
        for (const QPoint point : {QPoint(680, 100), QPoint(699, 249), QPoint(100, 220)})
            QCOMPARE(pixel(shown, point.x(), point.y()), BarChartImage::kDefaultBackground);
    }

    // --- Pointer and tooltip ------------------------------------------------------------

    void pointerOverBarShowsTooltipAndLeavingHidesIt()
    {
        QVERIFY(showOnScreen(kLongMs));
        CChartTip &tip = m_chart->Tooltip();
        const QString barB = QStringLiteral("B\n20.0000\n40.00%\n");

        // Bars are 24 pixels wide, so B covers columns 236 to 259 and column 241 is well inside.
        // Moves arrive through the event loop, hence the waiting checks after them.
        pointTo({kBarB + 5, 150});
        QTRY_VERIFY(tip.isVisible());
        QCOMPARE(m_chart->TipText(), barB);
        QCOMPARE(tip.ShownText(), barB);
        QCOMPARE(tip.geometry(), ChartTipRectangle(QCursor::pos(), QGuiApplication::primaryScreen()->size()));
        QCOMPARE(tip.pos(), m_chart->mapToGlobal(QPoint(kBarB + 5, 150)) + QPoint(10, 20));

        // Over the next bar's gap: bar B's gap belongs to B, C's to C.
        pointTo({264 + 26, 60});
        QTRY_COMPARE(tip.ShownText(), QStringLiteral("C\n40.0000\n100.00%\n"));
        QCOMPARE(tip.pos(), m_chart->mapToGlobal(QPoint(264 + 26, 60)) + QPoint(10, 20));

        // Over the image where there is no bar.
        pointTo({400, 100});
        QTRY_VERIFY(!tip.isVisible());
        QCOMPARE(m_chart->TipText(), QString());

        // The box is brought back first, so that the next check sees it hidden by leaving the
        // chart and not by the empty place before.
        pointTo({kBarB + 5, 150});
        QTRY_VERIFY(tip.isVisible());
        // Off the chart, onto its parent.
        QTest::mouseMove(m_parent.get(), QPoint(560, 260));
        QTRY_VERIFY(!tip.isVisible());
    }

    // The window grown taller than its image: below the image the pointer
    // is outside the chart, unless the image is stretched over the window.
    void pointerBelowTheImage_data()
    {
        QTest::addColumn<bool>("stretch");
        QTest::newRow("1:1: outside") << false;
        QTest::newRow("stretched: inside") << true;
    }
    void pointerBelowTheImage()
    {
        QFETCH(bool, stretch);
        QVERIFY(showOnScreen(kLongMs));
        m_chart->SetStretchToWindow(stretch);
        // The image keeps its 200 rows while the window has 280. Row 250 is past the image when
        // copied 1:1, but stretched it falls on image row 250 * 200 / 280 = 178, still inside.
        m_chart->resize(500, 280);
        QCOMPARE(m_chart->Image().height(), 200);
        CChartTip &tip = m_chart->Tooltip();

        pointTo({kBarB + 5, 150});
        QTRY_VERIFY(tip.isVisible());
        pointTo({kBarB + 5, 250});
        if (stretch)
            QVERIFY(tip.isVisible());
        else
            QTRY_VERIFY(!tip.isVisible());
    }

    void timerHidesTooltipAndUnmovedPointerDoesNotBringItBack()
    {
        QVERIFY(showOnScreen(50));
        CChartTip &tip = m_chart->Tooltip();

        pointTo({kBarB + 5, 150});
        QTRY_VERIFY(tip.isVisible());
        // On along the same bar; then the timer hides the box.
        const QPoint overB(kBarB + 5, 100);
        // This move also makes overB the last position the chart has seen, which the repeated
        // event below depends on.
        pointTo(overB);
        QVERIFY(tip.isVisible());
        QTRY_VERIFY(!tip.isVisible());

        // The window system repeats a move where the pointer already is.
        QMouseEvent repeated(QEvent::MouseMove, overB, m_chart->mapToGlobal(overB), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
        // sendEvent delivers at once, so the hidden state can be checked without waiting. The real
        // pointer cannot be used here, as it is already at this point.
        QApplication::sendEvent(m_chart.get(), &repeated);
        QVERIFY(!tip.isVisible());

        // One pixel is enough to count as a new move, even over the same bar.
        pointTo(overB + QPoint(1, 0));
        QTRY_VERIFY(tip.isVisible());
    }

    void disabledTooltipsStayHidden()
    {
        QVERIFY(showOnScreen(kLongMs));
        m_chart->EnableTooltips(false);
        pointTo({kBarB + 5, 150});
        // The text follows the pointer even with tooltips off. Checking it first proves that the
        // move was handled, so the box is not hidden merely because nothing has arrived yet.
        QCOMPARE(m_chart->TipText(), QStringLiteral("B\n20.0000\n40.00%\n"));
        QVERIFY(!m_chart->Tooltip().isVisible());
    }

    void clickOnTooltipHidesIt()
    {
        QVERIFY(showOnScreen(kLongMs));
        CChartTip &tip = m_chart->Tooltip();
        pointTo({kBarB + 5, 150});
        QTRY_VERIFY(tip.isVisible());
        // The click goes to the tooltip window itself, at its centre, which its mask keeps. The
        // duration is a minute, so the timer cannot be what hides the box.
        QTest::mouseClick(&tip, Qt::LeftButton, Qt::NoModifier, QPoint(60, 50));
        QVERIFY(!tip.isVisible());
    }
};

QTEST_MAIN(TestBarChartWidget)
#include "tst_barchart_widget.moc"
