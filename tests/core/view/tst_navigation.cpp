/*
 * Tests the navigation functions that turn wheel notches, pinch factors, pixel scrolling, keys,
 * drags and centring into a new MapView, mostly on the Frame built by sheet: a 20000 by 28000
 * pixel image on an 800 by 600 canvas. Results are checked against exact expected views or against
 * invariants: the zoom after n notches equals zoomAfter, the image point under the pointer moves
 * by at most half a pixel, and scroll positions stay between 0 and zoom::scrollMaximum. The
 * accumulators keep a rest between calls, so each of their rows feeds its deltas in order to one
 * fresh object and compares every answer.
 */
#include "core/view/navigation.h"
#include "core/view/zoommodel.h"

#include <QTest>

#include <cmath>

using namespace karte;
using navigation::Frame;

namespace {

// A sheet of 20000 by 28000 image pixels on an 800 by 600 canvas.
Frame sheet(float z, int sx, int sy)
{
    Frame f;
    f.view.z = z;
    // Scroll positions are narrowed to int16_t, so callers must pass values below 32768; every
    // value used here is.
    f.view.sx = static_cast<int16_t>(sx);
    f.view.sy = static_cast<int16_t>(sy);
    f.canvasWidth = 800;
    f.canvasHeight = 600;
    f.imageWidth = 20000;
    f.imageHeight = 28000;
    return f;
}

void verifyWithinScrollRange(const Frame& f, const MapView& v)
{
    // The range is checked against the maximum for the new zoom v.z, not the frame's zoom, since
    // zooming changes how far the view can scroll.
    QVERIFY(v.sx >= 0 && v.sx <= zoom::scrollMaximum(f.imageWidth, f.canvasWidth, v.z));
    QVERIFY(v.sy >= 0 && v.sy <= zoom::scrollMaximum(f.imageHeight, f.canvasHeight, v.z));
}

} // namespace

class TestNavigation : public QObject {
    Q_OBJECT
private slots:
    void wheelZoom_data();
    void wheelZoom();
    void wheelKeepsPointUnderPointer_data();
    void wheelKeepsPointUnderPointer();
    void wheelStopsAtImageEdges();
    void notches_data();
    void notches();
    void pinch_data();
    void pinch();
    void pixelScrollingAddsUpFractions();
    void keys_data();
    void keys();
    void dragKeepsPressedPointUnderPointer_data();
    void dragKeepsPressedPointUnderPointer();
    void centreOnAndSideways();
};

// The factor after n notches is the factor after n presses of "+" or "-",
// each with the limits its redraw applies.
void TestNavigation::wheelZoom_data()
{
    QTest::addColumn<float>("start");
    QTest::addColumn<int>("notches");
    QTest::addColumn<float>("expected");
    // One notch multiplies by the fourth root of two, 1.1892071; one notch out divides by it,
    // giving 0.8408964.
    QTest::newRow("one in") << 1.0f << 1 << 1.1892071f;
    QTest::newRow("one out") << 1.0f << -1 << 0.8408964f;
    // Twelve notches are three doublings, 2³ = 8, the upper limit; a thirteenth is stopped there.
    QTest::newRow("twelve in give exactly 8") << 1.0f << 12 << 8.0f;
    QTest::newRow("thirteen in stop at 8") << 1.0f << 13 << 8.0f;
    // Eight notches out are two halvings, 0.25, the lower limit.
    QTest::newRow("eight out stop at 0.25") << 1.0f << -8 << 0.25f;
    QTest::newRow("twenty in from 0.25") << 0.25f << 20 << 8.0f;
    QTest::newRow("in then out") << 1.0f << 0 << 1.0f;
    QTest::newRow("huge count") << 1.0f << 1000000 << 8.0f;
    // A start of 32 is first limited to 8, then one notch out gives 8 / 1.1892071 = 6.7271714.
    QTest::newRow("out of range start is limited first") << 32.0f << -1 << 6.7271714f;
}

void TestNavigation::wheelZoom()
{
    QFETCH(float, start);
    QFETCH(int, notches);
    QFETCH(float, expected);
    QCOMPARE(navigation::zoomAfter(start, notches), expected);
    // The same through the wheel, one notch at a time as the buttons would.
    if (std::abs(notches) < 50) {
        // Only rows under 50 notches are replayed, which leaves out the million-notch row; each
        // step rebuilds the frame at the current zoom with the pointer at the canvas centre (400,
        // 300).
        float z = start;
        for (int i = 0; i < std::abs(notches); ++i)
            z = navigation::zoomAt(sheet(z, 5000, 5000), notches > 0 ? 1 : -1, 400, 300).z;
        // limitFactor leaves factors inside 0.25 to 8 unchanged, so this compares the replayed
        // result itself.
        QCOMPARE(zoom::limitFactor(z), expected);
    }
}

void TestNavigation::wheelKeepsPointUnderPointer_data()
{
    QTest::addColumn<float>("z");
    QTest::addColumn<int>("sx");
    QTest::addColumn<int>("sy");
    QTest::addColumn<double>("X");
    QTest::addColumn<double>("Y");
    QTest::addColumn<int>("notches");
    QTest::newRow("centre, in") << 1.0f << 5000 << 6000 << 400.0 << 300.0 << 1;
    QTest::newRow("corner, out") << 1.0f << 5000 << 6000 << 0.0 << 0.0 << -1;
    QTest::newRow("bottom right, in 3") << 1.0f << 5000 << 6000 << 799.0 << 599.0 << 3;
    QTest::newRow("fraction, out 4") << 2.0f << 7000 << 9000 << 123.5 << 456.25 << -4;
    // At a limit the zoom cannot change; the row still only requires the point to stay within half
    // a pixel.
    QTest::newRow("at 8, in stays") << 8.0f << 7000 << 9000 << 10.0 << 590.0 << 1;
    QTest::newRow("at 0.25, out stays") << 0.25f << 7000 << 9000 << 700.0 << 20.0 << -2;
    // Twenty notches are five doublings, taking 0.25 exactly to 8 in one call.
    QTest::newRow("from 0.25 to 8") << 0.25f << 4000 << 4000 << 333.0 << 222.0 << 20;
    QTest::newRow("odd zoom") << 1.4142135f << 12345 << 23456 << 517.0 << 77.0 << -3;
}

void TestNavigation::wheelKeepsPointUnderPointer()
{
    QFETCH(float, z);
    QFETCH(int, sx);
    QFETCH(int, sy);
    QFETCH(double, X);
    QFETCH(double, Y);
    QFETCH(int, notches);
    const Frame f = sheet(z, sx, sy);
    // All notches go into one call, unlike the replay in wheelZoom.
    const MapView v = navigation::zoomAt(f, notches, X, Y);
    QCOMPARE(v.z, navigation::zoomAfter(z, notches));
    verifyWithinScrollRange(f, v);
    // The image point under the pointer, before and after, within the half
    // pixel that whole scroll positions leave.
    const double beforeX = sx + X / double(z), beforeY = sy + Y / double(z);
    // An image point is the scroll position plus the canvas offset divided by the zoom; at zoom 2,
    // sx 7000 and X 123.5 it is 7000 + 61.75 = 7061.75.
    const double afterX = v.sx + X / double(v.z), afterY = v.sy + Y / double(v.z);
    // Half a pixel plus 1e-6 allows for floating rounding; on failure the difference is printed.
    QVERIFY2(std::abs(afterX - beforeX) <= 0.5 + 1e-6, qPrintable(QString::number(afterX - beforeX)));
    QVERIFY2(std::abs(afterY - beforeY) <= 0.5 + 1e-6, qPrintable(QString::number(afterY - beforeY)));
}

void TestNavigation::wheelStopsAtImageEdges()
{
    // Zooming out near the top-left corner cannot keep the point: the view
    // stops at 0, never below.
    MapView v = navigation::zoomAt(sheet(1, 10, 20), -4, 700, 500);
    // At zoom 0.5, keeping image point (710, 520) under (700, 500) would need sx = 710 − 1400 =
    // −690 and sy = 520 − 1000 = −480, so both are held at 0.
    QCOMPARE(v.sx, int16_t(0));
    QCOMPARE(v.sy, int16_t(0));
    // Near the bottom-right corner it stops at the scroll maxima of the new zoom.
    const Frame f = sheet(2, 19500, 27600);
    // Zoom 2 to 1 around (100, 100) keeps point (19550, 27650) only with sx 19450 and sy 27550,
    // past the maxima 20000 − 800 = 19200 and 28000 − 600 = 27400, so the view stops at those.
    v = navigation::zoomAt(f, -4, 100, 100);
    QCOMPARE(v.sx, int16_t(zoom::scrollMaximum(20000, 800, v.z)));
    QCOMPARE(v.sy, int16_t(zoom::scrollMaximum(28000, 600, v.z)));
    // A map smaller than the canvas keeps the view at 0.
    Frame small = sheet(1, 0, 0);
    // A 300 by 200 image still fits the canvas after one notch in, and the maximum of an image
    // that fits is 1, so the view may only be 0 or 1.
    small.imageWidth = 300;
    small.imageHeight = 200;
    v = navigation::zoomAt(small, 1, 799, 599);
    QVERIFY(v.sx <= 1 && v.sy <= 1);
}

void TestNavigation::notches_data()
{
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<QList<int>>("expected"); // notches answered per delta
    // A delta of 120 is one notch, and multiples answer several notches at once.
    QTest::newRow("whole notches") << QList<int>{120, 240, -120} << QList<int>{1, 2, -1};
    // Eight deltas of 15 add up to 120, answered on the eighth.
    QTest::newRow("eighths add up") << QList<int>(8, 15) << QList<int>{0, 0, 0, 0, 0, 0, 0, 1};
    // 90 + 90 = 180 gives a notch and leaves 60; each further 90 reaches 120 again, leaving 30 and
    // then 0.
    QTest::newRow("rest carried") << QList<int>{90, 90, 90, 90} << QList<int>{0, 1, 1, 1};
    // 250 gives two notches with 10 left, and 10 + 110 completes a third.
    QTest::newRow("big and partial") << QList<int>{250, 110} << QList<int>{2, 1};
    // Downward deltas add up the same way: −120 gives −1, and the third −60 waits.
    QTest::newRow("down partials") << QList<int>{-60, -60, -60} << QList<int>{0, -1, 0};
    // A partial notch up is dropped when the wheel turns down.
    QTest::newRow("reversal starts afresh") << QList<int>{100, -60, -60} << QList<int>{0, 0, -1};
    // 180 gives a notch and leaves 60 up; −120 then drops that rest and gives exactly −1, where
    // keeping it would leave only −60 and answer 0.
    QTest::newRow("reversal after a notch") << QList<int>{180, -120} << QList<int>{1, -1};
    // Zero deltas neither count nor drop the rest: 60 and 60 still make a notch.
    QTest::newRow("zero deltas") << QList<int>{0, 60, 0, 60} << QList<int>{0, 0, 0, 1};
}

void TestNavigation::notches()
{
    QFETCH(QList<int>, deltas);
    QFETCH(QList<int>, expected);
    // A fresh accumulator per row, because it carries its rest from one add call to the next.
    navigation::NotchAccumulator acc;
    QList<int> answered;
    for (int d : deltas)
        answered << acc.add(d);
    QCOMPARE(answered, expected);
}

void TestNavigation::pinch_data()
{
    QTest::addColumn<QList<double>>("factors");
    QTest::addColumn<QList<int>>("expected");
    // r is one zoom step, 2^(1/4), so pinch factors are answered in zoom steps.
    const double r = std::sqrt(std::sqrt(2.0));
    QTest::newRow("one step") << QList<double>{r} << QList<int>{1};
    // 2 = r⁴, so one doubling pinch answers four steps at once; 0.5 answers −4.
    QTest::newRow("doubling is four steps") << QList<double>{2.0} << QList<int>{4};
    QTest::newRow("halving") << QList<double>{0.5} << QList<int>{-4};
    // √r is half a step: the second completes a step and the third leaves half a step pending.
    QTest::newRow("small factors add up")
        << QList<double>{std::sqrt(r), std::sqrt(r), std::sqrt(r)} << QList<int>{0, 1, 0};
    // 1.1 is less than a step (r ≈ 1.189) and 1/1.1 cancels it, so neither answers.
    QTest::newRow("there and back") << QList<double>{1.1, 1 / 1.1} << QList<int>{0, 0};
    // Zero, negative and NaN factors answer 0 and do not disturb what follows: r alone still gives
    // one step.
    QTest::newRow("garbage ignored") << QList<double>{0.0, -2.0, std::nan(""), r} << QList<int>{0, 0, 0, 1};
}

void TestNavigation::pinch()
{
    QFETCH(QList<double>, factors);
    QFETCH(QList<int>, expected);
    navigation::PinchAccumulator acc;
    QList<int> answered;
    for (double f : factors)
        answered << acc.add(f);
    QCOMPARE(answered, expected);
}

void TestNavigation::pixelScrollingAddsUpFractions()
{
    navigation::PixelScroller scroller;
    Frame f = sheet(8, 5000, 5000);
    // At zoom 8 a canvas pixel is an eighth of an image pixel: seven deltas
    // of one leave the view, the eighth moves it by one image pixel.
    for (int i = 0; i < 7; ++i) {
        // A positive delta moves the map down, so the view's sy falls.
        f.view = scroller.scrollBy(f, 0, 1);
        QCOMPARE(f.view.sy, int16_t(5000));
    }
    f.view = scroller.scrollBy(f, 0, 1);
    // Eight deltas of one canvas pixel at zoom 8 make one image pixel.
    QCOMPARE(f.view.sy, int16_t(4999));
    // At zoom 0.5 a delta of 10 moves the map by 20 image pixels, the view
    // the other way.
    f = sheet(0.5f, 5000, 5000);
    // reset clears whatever fraction the scroller holds before the next frame.
    scroller.reset();
    // −10 / 0.5 = −20 image pixels of map movement, so sx rises by 20; +10 lowers sy by 20.
    f.view = scroller.scrollBy(f, -10, 10);
    QCOMPARE(f.view.sx, int16_t(5020));
    QCOMPARE(f.view.sy, int16_t(4980));
    // At an edge nothing is kept: the way back answers at once.
    f = sheet(1, 0, 0);
    // At sx 0, a move of 50.5 to the right would take the view below 0; it stays and the half
    // pixel is not kept, so −1 next gives exactly 1.
    f.view = scroller.scrollBy(f, 50.5, 0);
    QCOMPARE(f.view.sx, int16_t(0));
    f.view = scroller.scrollBy(f, -1, 0);
    QCOMPARE(f.view.sx, int16_t(1));
}

void TestNavigation::keys_data()
{
    // Canvas 800 x 600 over 20000 x 28000 at zoom 2: visible 400 x 300,
    // a tenth 40 x 30, page steps 200 x 150, maxima 19600 x 27700.
    QTest::addColumn<float>("z");
    QTest::addColumn<int>("sx");
    QTest::addColumn<int>("sy");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<float>("expectedZ");
    QTest::addColumn<int>("expectedSx");
    QTest::addColumn<int>("expectedSy");
    const int none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
    // An arrow moves a tenth of the visible size: 40 across or 30 down.
    QTest::newRow("left") << 2.0f << 1000 << 1000 << int(Qt::Key_Left) << none << 2.0f << 960 << 1000;
    QTest::newRow("right") << 2.0f << 1000 << 1000 << int(Qt::Key_Right) << none << 2.0f << 1040 << 1000;
    QTest::newRow("up") << 2.0f << 1000 << 1000 << int(Qt::Key_Up) << none << 2.0f << 1000 << 970;
    QTest::newRow("down") << 2.0f << 1000 << 1000 << int(Qt::Key_Down) << none << 2.0f << 1000 << 1030;
    // From sx 10 the 40-pixel step is cut at 0.
    QTest::newRow("left at the edge") << 2.0f << 10 << 1000 << int(Qt::Key_Left) << none << 2.0f << 0 << 1000;
    // The keypad modifier is ignored: the keypad arrow acts like the plain one.
    QTest::newRow("keypad arrow") << 2.0f << 1000 << 1000 << int(Qt::Key_Down) << int(Qt::KeypadModifier)
                                  << 2.0f << 1000 << 1030;
    QTest::newRow("page up") << 2.0f << 1000 << 1000 << int(Qt::Key_PageUp) << none << 2.0f << 1000 << 850;
    QTest::newRow("page down") << 2.0f << 1000 << 1000 << int(Qt::Key_PageDown) << none << 2.0f << 1000 << 1150;
    // With Shift the page keys move sideways by the horizontal page step, 200.
    QTest::newRow("shift page up: left") << 2.0f << 1000 << 1000 << int(Qt::Key_PageUp) << shift << 2.0f << 800
                                         << 1000;
    QTest::newRow("shift page down: right") << 2.0f << 1000 << 1000 << int(Qt::Key_PageDown) << shift << 2.0f
                                            << 1200 << 1000;
    // 27650 + 150 would pass the maximum 27700, so the view stops there.
    QTest::newRow("page down at the end") << 2.0f << 1000 << 27650 << int(Qt::Key_PageDown) << none << 2.0f
                                          << 1000 << 27700;
    // Home and End set only sx; with Ctrl they set sy as well.
    QTest::newRow("home") << 2.0f << 1000 << 1000 << int(Qt::Key_Home) << none << 2.0f << 0 << 1000;
    QTest::newRow("end") << 2.0f << 1000 << 1000 << int(Qt::Key_End) << none << 2.0f << 19600 << 1000;
    QTest::newRow("ctrl home") << 2.0f << 1000 << 1000 << int(Qt::Key_Home) << ctrl << 2.0f << 0 << 0;
    QTest::newRow("ctrl end") << 2.0f << 1000 << 1000 << int(Qt::Key_End) << ctrl << 2.0f << 19600 << 27700;
    // Zoom around the canvas centre (400, 300), image point (1200, 1150).
    QTest::newRow("plus") << 2.0f << 1000 << 1000 << int(Qt::Key_Plus) << none << 2.3784142f << 1032 << 1024;
    QTest::newRow("shifted plus") << 2.0f << 1000 << 1000 << int(Qt::Key_Plus) << shift << 2.3784142f << 1032
                                  << 1024;
    // 2 / 1.1892071 = 1.6817929: 1200 − 237.8 ≈ 962.2 → 962 and 1150 − 178.4 ≈ 971.6 → 972; zero
    // goes to zoom 1, giving 1200 − 400 and 1150 − 300.
    QTest::newRow("minus") << 2.0f << 1000 << 1000 << int(Qt::Key_Minus) << none << 1.6817929f << 962 << 972;
    QTest::newRow("zero") << 2.0f << 1000 << 1000 << int(Qt::Key_0) << none << 1.0f << 800 << 850;
    QTest::newRow("plus at 8 stays") << 8.0f << 1000 << 1000 << int(Qt::Key_Plus) << none << 8.0f << 1000 << 1000;
    // Not navigation keys: the view stays.
    QTest::newRow("ctrl left") << 2.0f << 1000 << 1000 << int(Qt::Key_Left) << ctrl << 2.0f << 1000 << 1000;
    QTest::newRow("ctrl plus") << 2.0f << 1000 << 1000 << int(Qt::Key_Plus) << ctrl << 2.0f << 1000 << 1000;
    QTest::newRow("letter") << 2.0f << 1000 << 1000 << int(Qt::Key_A) << none << 2.0f << 1000 << 1000;
}

void TestNavigation::keys()
{
    QFETCH(float, z);
    QFETCH(int, sx);
    QFETCH(int, sy);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(float, expectedZ);
    QFETCH(int, expectedSx);
    QFETCH(int, expectedSy);
    const auto mods = Qt::KeyboardModifiers::fromInt(modifiers);
    const MapView v = navigation::keyNavigation(sheet(z, sx, sy), key, mods);
    QCOMPARE(v.z, expectedZ);
    QCOMPARE(int(v.sx), expectedSx);
    QCOMPARE(int(v.sy), expectedSy);
    // isNavigationKey is required only of keys that moved the view; rows that stay do not test it
    // either way.
    const bool moves = expectedZ != z || expectedSx != sx || expectedSy != sy;
    if (moves)
        QVERIFY(navigation::isNavigationKey(key, mods));
}

void TestNavigation::dragKeepsPressedPointUnderPointer_data()
{
    QTest::addColumn<float>("z");
    QTest::addColumn<QPointF>("press");
    QTest::addColumn<QPointF>("current");
    QTest::addColumn<int>("expectedSx");
    QTest::addColumn<int>("expectedSy");
    // Press view (5000, 6000).
    QTest::newRow("zoom 1, right and down") << 1.0f << QPointF(100, 100) << QPointF(180, 130) << 4920 << 5970;
    QTest::newRow("zoom 2, left") << 2.0f << QPointF(400, 300) << QPointF(200, 300) << 5100 << 6000;
    // At zoom 0.25 a pointer move of −8 is 32 image pixels, so sy grows to 6032.
    QTest::newRow("zoom 0.25, up") << 0.25f << QPointF(400, 300) << QPointF(400, 292) << 5000 << 6032;
    // At zoom 8, 3 canvas pixels are 0.375 image pixels and round to no move; 5 are 0.625 and
    // round to 1.
    QTest::newRow("zoom 8, a third of a pixel rounds away") << 8.0f << QPointF(10, 10) << QPointF(13, 10) << 5000
                                                           << 6000;
    QTest::newRow("zoom 8, five eighths round up") << 8.0f << QPointF(10, 10) << QPointF(15, 10) << 4999 << 6000;
    // A move of 7000, 9000 would put the view at −2000, −3000, so it stops at 0.
    QTest::newRow("beyond the top-left corner") << 1.0f << QPointF(0, 0) << QPointF(7000, 9000) << 0 << 0;
}

void TestNavigation::dragKeepsPressedPointUnderPointer()
{
    QFETCH(float, z);
    QFETCH(QPointF, press);
    QFETCH(QPointF, current);
    QFETCH(int, expectedSx);
    QFETCH(int, expectedSy);
    const Frame f = sheet(z, 5000, 6000);
    // The view at the press is passed on its own; here it is the frame's view.
    const MapView v = navigation::dragTo(f, f.view, press.x(), press.y(), current.x(), current.y());
    QCOMPARE(v.z, z);
    QCOMPARE(int(v.sx), expectedSx);
    QCOMPARE(int(v.sy), expectedSy);
}

void TestNavigation::centreOnAndSideways()
{
    // Zoom 2 shows 400 x 300 image pixels: centring on (3000, 4000) puts
    // the top-left at (2800, 3850); near the corner it stops at 0.
    MapView v = navigation::centreOn(sheet(2, 0, 0), 3000, 4000);
    QCOMPARE(int(v.sx), 2800);
    QCOMPARE(int(v.sy), 3850);
    // Centring on (10, 10) would need 10 − 200 = −190 and 10 − 150 = −140, so both stop at 0.
    v = navigation::centreOn(sheet(2, 500, 500), 10, 10);
    QCOMPARE(int(v.sx), 0);
    QCOMPARE(int(v.sy), 0);
    // A horizontal notch to the left moves by a tenth of the visible width.
    v = navigation::scrollSideways(sheet(2, 1000, 1000), 2);
    // Two notches move 2 × 40 = 80, from 1000 to 920, leaving sy alone.
    QCOMPARE(int(v.sx), 920);
    QCOMPARE(int(v.sy), 1000);
    // A negative count moves the other way: one notch is 40 to the right.
    v = navigation::scrollSideways(sheet(2, 1000, 1000), -1);
    QCOMPARE(int(v.sx), 1040);
}

QTEST_GUILESS_MAIN(TestNavigation)
#include "tst_navigation.moc"
