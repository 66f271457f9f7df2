#include "ui/platform/mapimage.h"
#include "ui/platform/scaledcopy.h"

#include <QRandomGenerator>
#include <QTest>

using namespace karte;

namespace {

constexpr QRgb white = 0xFFFFFFFF;

QImage noiseImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
    }
    return image;
}

QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black); // the previous frame: nothing of it may remain
    return image;
}

} // namespace

class TestScaledCopy : public QObject {
    Q_OBJECT
private slots:
    void zoomOneAndAboveAsBefore_data();
    void zoomOneAndAboveAsBefore();
    void zoomOutTakesTheFittingCopy_data();
    void zoomOutTakesTheFittingCopy();
    void smoothAtQuarterZoom();
};

void TestScaledCopy::zoomOneAndAboveAsBefore_data()
{
    QTest::addColumn<int>("sx");
    QTest::addColumn<int>("sy");
    QTest::addColumn<float>("z");
    // Zoom factors the buttons give (powers of the fourth root of 2).
    for (float z : {1.0f, 1.18920708f, 1.41421354f, 2.0f, 3.36358571f, 8.0f}) {
        QTest::addRow("z %g inside", double(z)) << 13 << 7 << z;
        QTest::addRow("z %g at the right and bottom edge", double(z)) << 290 << 180 << z;
        QTest::addRow("z %g beyond the image", double(z)) << 400 << 0 << z;
    }
}

void TestScaledCopy::zoomOneAndAboveAsBefore()
{
    QFETCH(int, sx);
    QFETCH(int, sy);
    QFETCH(float, z);
    const MapImage map(noiseImage(301, 203));
    QImage before = canvas(97, 61);
    QImage now = canvas(97, 61);
    copyVisiblePart(before, map.full(), sx, sy, z);
    copyVisiblePart(now, map, sx, sy, z);
    QCOMPARE(now, before);
}

void TestScaledCopy::zoomOutTakesTheFittingCopy_data()
{
    QTest::addColumn<int>("sx");
    QTest::addColumn<int>("sy");
    QTest::addColumn<float>("z");
    QTest::addColumn<int>("level");
    QTest::newRow("z 0.25: the quarter") << 8 << 4 << 0.25f << 2;
    QTest::newRow("z 0.25, odd scroll") << 7 << 5 << 0.25f << 2;
    QTest::newRow("z 0.3: the half") << 10 << 20 << 0.297301769f << 1;
    QTest::newRow("z 0.5: the half") << 10 << 20 << 0.5f << 1;
    QTest::newRow("z 0.59: the full image") << 3 << 3 << 0.594603539f << 0;
    QTest::newRow("z 0.25 at the edge") << 280 << 150 << 0.25f << 2;
}

void TestScaledCopy::zoomOutTakesTheFittingCopy()
{
    // Each canvas pixel shows the pixel of the copy under its centre, or
    // white where its left or top edge lies beyond the map.
    QFETCH(int, sx);
    QFETCH(int, sy);
    QFETCH(float, z);
    QFETCH(int, level);
    const MapImage map(noiseImage(301, 203));
    const QImage& copy = map.level(level);
    const double scale = 1 << level;
    QImage target = canvas(97, 61);
    copyVisiblePart(target, map, sx, sy, z);
    int mapPixels = 0;
    for (int y = 0; y < target.height(); ++y) {
        for (int x = 0; x < target.width(); ++x) {
            const bool beyond = sx + x / double(z) >= 301 || sy + y / double(z) >= 203;
            QRgb expected = white;
            if (!beyond) {
                const int u = std::min(int((sx + (x + 0.5) / z) / scale), copy.width() - 1);
                const int v = std::min(int((sy + (y + 0.5) / z) / scale), copy.height() - 1);
                expected = copy.pixel(u, v);
                ++mapPixels;
            }
            QCOMPARE(target.pixel(x, y), expected);
        }
    }
    QVERIFY(mapPixels > 0);
}

void TestScaledCopy::smoothAtQuarterZoom()
{
    // One-pixel lines every 4 pixels, as the contours of a scan: picked
    // pixel by pixel at zoom 0.25 they vanish or turn solid, averaged they
    // are an even grey.
    QImage lines(400, 400, QImage::Format_RGB32);
    lines.fill(white);
    for (int y = 0; y < lines.height(); y += 4)
        std::fill_n(reinterpret_cast<QRgb*>(lines.scanLine(y)), lines.width(), qRgb(0, 0, 0));
    const MapImage map(lines);
    QImage target = canvas(80, 80);
    copyVisiblePart(target, map, 0, 0, 0.25f);
    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x)
            QCOMPARE(qRed(target.pixel(x, y)), 192); // three white of four: 191.25, rounded at each level
}

QTEST_GUILESS_MAIN(TestScaledCopy)
#include "tst_scaledcopy.moc"
