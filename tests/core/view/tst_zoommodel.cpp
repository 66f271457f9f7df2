/*
 * Tests the zoom model and the map area layout: the step factor 2^(1/4), sequences of steps
 * applied one by one to a single float, the 0.25 to 8 limits, a scroll bar's page step and
 * maximum, and the placement in twips of the map canvas and its two scroll bars inside a given
 * inner size. Floats are compared exactly, so the expected values carry the rounding of every
 * single-precision step.
 */
#include "core/view/maplayout.h"
#include "core/view/zoommodel.h"

#include <QTest>

// Lets TwipRect be a data column; the toString below makes QCOMPARE print its left, top, width and
// height on failure.
Q_DECLARE_METATYPE(karte::TwipRect)

namespace QTest {
template <>
char* toString(const karte::TwipRect& r)
{
    // QTest deletes the returned string, so it must be a fresh copy made with qstrdup.
    return qstrdup(QByteArray("(" + QByteArray::number(r.left) + ", " + QByteArray::number(r.top) + ", "
                              + QByteArray::number(r.width) + ", " + QByteArray::number(r.height) + ")"));
}
} // namespace QTest

using namespace karte;

class TestZoomModel : public QObject {
    Q_OBJECT
private slots:
    void fourthRoot();
    void stepSequences_data();
    void stepSequences();
    void limits_data();
    void limits();
    void pageStepAndMaximum_data();
    void pageStepAndMaximum();
    void layout_data();
    void layout();
};

void TestZoomModel::fourthRoot()
{
    QCOMPARE(zoom::fourthRootOfTwo(), 1.189207115002721);
    QCOMPARE(zoom::applyStep(1.0f, zoom::Step::Up), 1.1892071f);
}

// Presses are applied to the stored single value one after the other, so
// rounding accumulates exactly as in the window.
void TestZoomModel::stepSequences_data()
{
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<float>("expected");
    const int up = int(zoom::Step::Up), down = int(zoom::Step::Down);
    QTest::newRow("twelve up give exactly 8") << QList<int>(12, up) << 8.0f;
    // Steps themselves are not limited: thirteen steps pass 8, and only limitFactor holds them
    // back.
    QTest::newRow("thirteen up pass 8") << QList<int>(13, up) << 9.513657f;
    // Four steps down land one float unit below 0.5, and eight one below 0.25.
    QTest::newRow("four down") << QList<int>(4, down) << 0.49999997f;
    QTest::newRow("eight down") << QList<int>(8, down) << 0.24999999f;
    QTest::newRow("up then down") << QList<int>{up, down} << 0.99999994f;
    // Original goes back to exactly 1, dropping the rounding left by up and down.
    QTest::newRow("up down original") << QList<int>{up, down, int(zoom::Step::Original)} << 1.0f;
    QTest::newRow("five doubles") << QList<int>(5, int(zoom::Step::Double)) << 32.0f;
    QTest::newRow("double then half") << QList<int>{int(zoom::Step::Double), int(zoom::Step::Half)} << 1.0f;
}

void TestZoomModel::stepSequences()
{
    QFETCH(QList<int>, steps);
    QFETCH(float, expected);
    float z = 1;
    for (int s : steps)
        z = zoom::applyStep(z, zoom::Step(s));
    QCOMPARE(z, expected);
}

void TestZoomModel::limits_data()
{
    QTest::addColumn<float>("z");
    QTest::addColumn<float>("expected");
    QTest::newRow("above 8") << 9.513657f << 8.0f;
    QTest::newRow("exactly 8") << 8.0f << 8.0f;
    QTest::newRow("just below a quarter") << 0.24999999f << 0.25f;
    QTest::newRow("inside") << 0.99999994f << 0.99999994f;
    QTest::newRow("32 before a map") << 32.0f << 8.0f;
}

void TestZoomModel::limits()
{
    QFETCH(float, z);
    QFETCH(float, expected);
    QCOMPARE(zoom::limitFactor(z), expected);
}

void TestZoomModel::pageStepAndMaximum_data()
{
    QTest::addColumn<int>("image");
    QTest::addColumn<int>("canvas");
    QTest::addColumn<float>("z");
    QTest::addColumn<int>("pageStep");
    QTest::addColumn<int>("maximum");
    // pageStep is the canvas over twice the zoom, rounded half to even: 545 / 2 = 272.5 → 272; at
    // zoom 2, 136.25 → 136 and the maximum 900 − 272.5 = 627.5 → 628.
    QTest::newRow("272.5 rounds to even") << 900 << 545 << 1.0f << 272 << 355;
    QTest::newRow("627.5 rounds to even") << 900 << 545 << 2.0f << 136 << 628;
    // An image that fits the canvas gives a maximum of 1, not 0.
    QTest::newRow("image fits: maximum 1") << 300 << 540 << 1.0f << 270 << 1;
    QTest::newRow("image height fits") << 200 << 260 << 1.0f << 130 << 1;
    // A canvas of 1 at zoom 8: the page step of 0.0625 comes out as 1, and the maximum 900 − 0.125
    // rounds to 900.
    QTest::newRow("canvas below one zoomed pixel") << 900 << 1 << 8.0f << 1 << 900;
    // 70000 − 545 is capped at 32767, the largest value an int16_t scroll position holds.
    QTest::newRow("image wider than a bar holds") << 70000 << 545 << 1.0f << 272 << 32767;
    // At zoom 0.25 the page step is 1000 / 0.5 = 2000 and the maximum 7000 − 4000 = 3000.
    QTest::newRow("quarter zoom") << 7000 << 1000 << 0.25f << 2000 << 3000;
}

void TestZoomModel::pageStepAndMaximum()
{
    QFETCH(int, image);
    QFETCH(int, canvas);
    QFETCH(float, z);
    QFETCH(int, pageStep);
    QFETCH(int, maximum);
    QCOMPARE(zoom::pageStep(canvas, z), pageStep);
    QCOMPARE(zoom::scrollMaximum(image, canvas, z), maximum);
}

// Inner sizes in twips; the placement starts from the designed one.
void TestZoomModel::layout_data()
{
    QTest::addColumn<int>("innerWidth");
    QTest::addColumn<int>("innerHeight");
    QTest::addColumn<TwipRect>("map");
    QTest::addColumn<TwipRect>("yScroll");
    QTest::addColumn<TwipRect>("xScroll");
    const int sw = 19200, sh = 11000;
    // In a large area the map starts at 50, 960; the vertical bar is 255 wide on the right and the
    // horizontal bar 255 high at the bottom, both beside the map.
    QTest::newRow("large area")
        << sw << sh << TwipRect{50, 960, sw - 305, sh - 1215} << TwipRect{sw - 255, 960, 255, sh - 1215}
        << TwipRect{50, sh - 255, sw - 305, 255};
    QTest::newRow("restored window 8340 x 5190")
        << 8340 << 5190 << TwipRect{50, 960, 8035, 3975} << TwipRect{8085, 960, 255, 3975}
        << TwipRect{50, 4935, 8035, 255};
    // Height kept, but the horizontal bar still moves below the canvas.
    QTest::newRow("300 high keeps the height")
        << sw << 300 << TwipRect{50, 960, sw - 305, 3975} << TwipRect{sw - 255, 600, 255, 4335}
        << TwipRect{50, 4935, sw - 305, 255};
    // Heights from 301 to 1215 shrink the canvas to 15 twips high, with the horizontal bar right
    // below it at 975.
    QTest::newRow("301 high: canvas one pixel")
        << sw << 301 << TwipRect{50, 960, sw - 305, 15} << TwipRect{sw - 255, 960, 255, 15}
        << TwipRect{50, 975, sw - 305, 255};
    QTest::newRow("1215 high: canvas one pixel")
        << sw << 1215 << TwipRect{50, 960, sw - 305, 15} << TwipRect{sw - 255, 960, 255, 15}
        << TwipRect{50, 975, sw - 305, 255};
    QTest::newRow("250 wide keeps the width")
        << 250 << sh << TwipRect{50, 960, 8055, sh - 1215} << TwipRect{8105, 960, 255, sh - 1215}
        << TwipRect{50, sh - 255, 8055, 255};
    // A width of 251 shrinks the canvas to 15 twips wide, and the vertical bar follows it at 65.
    QTest::newRow("251 wide: canvas one pixel")
        << 251 << sh << TwipRect{50, 960, 15, sh - 1215} << TwipRect{65, 960, 255, sh - 1215}
        << TwipRect{50, sh - 255, 15, 255};
    // Zero in both directions keeps the designed sizes for both, and the vertical bar keeps its
    // designed top of 600.
    QTest::newRow("zero area keeps everything but the left edges")
        << 0 << 0 << TwipRect{50, 960, 8055, 3975} << TwipRect{8105, 600, 255, 4335}
        << TwipRect{50, 4935, 8055, 255};
}

void TestZoomModel::layout()
{
    QFETCH(int, innerWidth);
    QFETCH(int, innerHeight);
    QFETCH(TwipRect, map);
    QFETCH(TwipRect, yScroll);
    QFETCH(TwipRect, xScroll);
    // A default-constructed layout is the designed placement the rows start from.
    const MapAreaLayout l = layoutMapArea(MapAreaLayout{}, innerWidth, innerHeight);
    QCOMPARE(l.map, map);
    QCOMPARE(l.yScroll, yScroll);
    QCOMPARE(l.xScroll, xScroll);
    // Laying out again for the same size changes nothing.
    QCOMPARE(layoutMapArea(l, innerWidth, innerHeight), l);
}


QTEST_GUILESS_MAIN(TestZoomModel)
#include "tst_zoommodel.moc"
