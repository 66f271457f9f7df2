/*
 * Pixel-exact tests for overlay drawing through QImageCanvas: summit symbols, waypoint squares,
 * lines, rectangles, circles and text labels, drawn directly or stamped from StampCache masks.
 * Most tests draw the same primitives once through the canvas and once through a QPainter with
 * antialiasing off, over the same noise background, and require identical images. Other tests
 * compare the set of non-white pixels with hand-built blocks, check clipping at extreme int
 * coordinates, refilling a full cache, and copyVisiblePart's scaled copy. A canvas is always
 * scoped in braces, so it is gone before its image is read or compared.
 */
#include "core/overlay/overlay.h"
#include "ui/platform/qimagecanvas.h"
#include "ui/platform/scaledcopy.h"
#include "ui/platform/stampcache.h"
#include "support/testimages.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <limits>
#include <memory>

using namespace karte;
using namespace karte::test;

namespace {

// Opaque ARGB values, compared directly with QImage::pixel results.
constexpr QRgb white = 0xffffffff;
constexpr QRgb red = 0xffff0000;
constexpr QRgb yellow = 0xffffff00;

// The same base font goes to the canvas and, through QImageCanvas::canvasFont, to the reference
// QPainter, so both render text with matching metrics.
QFont labelFont()
{
    QFont font(QStringLiteral("Small Fonts"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(6.75);
    return font;
}


// The pixels of the image that are not white, as "x,y".
QSet<QString> nonWhite(const QImage& image)
{
    // Any pixel differing from opaque white counts, alpha included.
    QSet<QString> result;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != white)
                result.insert(QStringLiteral("%1,%2").arg(x).arg(y));
    return result;
}

// Both corners are inclusive, so block(20, 7, 20, 7) is the single pixel (20, 7).
QSet<QString> block(int x1, int y1, int x2, int y2)
{
    QSet<QString> result;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            result.insert(QStringLiteral("%1,%2").arg(x).arg(y));
    return result;
}

} // namespace

class TestOverlayPixels : public QObject {
    Q_OBJECT

private slots:
    void paintsSummitSymbolAndWaypointSquare();
    void linesSetBothEndPixels();
    void stampsMatchDirectPainting();
    void wholeOutlinesMatchQPainter_data();
    void wholeOutlinesMatchQPainter();
    void hugeCircleFinishes();
    void labelMasksStartAfreshWhenFull();
    void labelsMatchQPainter_data();
    void labelsMatchQPainter();
    void preparedLabelsMatchQPainter_data();
    void preparedLabelsMatchQPainter();
    void extremeCoordinatesAreClipped();
    void scaledCopyLeavesNoStalePixels_data();
    void scaledCopyLeavesNoStalePixels();
};

void TestOverlayPixels::paintsSummitSymbolAndWaypointSquare()
{
    // Summit "G" at image (110, 55) and a waypoint at image (150, 100), shown
    // with sx 100, sy 50, z 2: canvas (20, 10) and (100, 100).
    auto state = std::make_unique<ProgramState>();
    CalibrationRecord& cal = state->calibration;
    // A power-of-two step is exact in float and double, so the summit and waypoint positions,
    // built as whole multiples of it, map back to whole image pixels without rounding drift.
    const double step = 1.0 / 1024.0;
    cal.L0 = 13.0;
    cal.B0 = 51.0;
    cal.Lx = float(step);
    cal.By = float(-step);
    cal.maß = float(step);
    state->mapView.sx = 100;
    state->mapView.sy = 50;
    state->mapView.z = 2;
    // Summits are filled from index 0 and waypoints from index 1, each with count 1.
    Summit& s = state->summits.entries[0];
    s.GIPFELOST = 13.0 + 110 * step;
    s.GIPFELNORD = 51.0 - 55 * step;
    s.TYP = QStringLiteral("G");
    s.POSFEHLER = -1; // no circle, no name: the symbol alone
    state->summits.count = 1;
    Waypoint& w = state->waypoints.entries[1];
    w.longitude = 13.0 + 150 * step;
    w.latitude = 51.0 - 100 * step;
    state->waypoints.count = 1;

    QImage image = filledImage(400, 300, white);
    {
        QImageCanvas canvas(image, labelFont());
        VisibleGeoBox box;
        geinmalen(*state, canvas, box);
    }
    // A red triangle with its apex at (20, 7), widening by two pixels every two rows: widths 1, 3,
    // 5 and 7 down to row 13.
    const QSet<QString> triangle = block(20, 7, 20, 7) + block(19, 8, 21, 9) + block(18, 10, 22, 11)
        + block(17, 12, 23, 13);
    // A 5 by 5 yellow square centred on the waypoint at (100, 100).
    const QSet<QString> square = block(98, 98, 102, 102); // filled
    // Equality with the union means nothing else was drawn: no circle, no name, no stray pixel.
    QCOMPARE(nonWhite(image), triangle + square);
    QCOMPARE(image.pixel(20, 7), red);
    QCOMPARE(image.pixel(17, 13), red);
    QCOMPARE(image.pixel(100, 100), yellow);
    QCOMPARE(image.pixel(98, 102), yellow);
}

void TestOverlayPixels::linesSetBothEndPixels()
{
    QImage image = filledImage(20, 20, white);
    {
        QImageCanvas canvas(image, labelFont());
        // Both ends are set: (2, 2) to (6, 2) gives five pixels, and the vertical line runs from
        // row 9 up to row 4.
        canvas.line(2, 2, 6, 2, 12);   // horizontal
        canvas.line(10, 9, 10, 4, 12); // vertical, upwards
        // A one-pixel diagonal step sets just its two end pixels.
        canvas.line(13, 13, 14, 14, 12);
    }
    QCOMPARE(nonWhite(image), block(2, 2, 6, 2) + block(10, 4, 10, 9) + block(13, 13, 13, 13) + block(14, 14, 14, 14));
}

void TestOverlayPixels::stampsMatchDirectPainting()
{
    // Whatever the canvas stamps from its masks must equal what QPainter
    // paints for the same primitive, at every position, over any map, and
    // where the primitive is clipped at an edge.
    const QFont font = QImageCanvas::canvasFont(labelFont());
    // Names with diacritics, descenders, an umlaut, punctuation and a single wide letter.
    const QStringList names{QStringLiteral("Lilienstein"), QStringLiteral("Růžovský vrch"),
                            QStringLiteral("jgÄ_,'"),
                            QStringLiteral("W")};
    struct Line {
        int x1, y1, x2, y2;
    };
    // The lines include ones crossing the left edge (x -3) and the right edge (x 205 on a 200-wide
    // image), plus one of zero length.
    const QList<Line> lines{{30, 30, 35, 21}, {60, 40, 57, 34}, {5, 70, 5, 60}, {80, 80, 40, 60},
                            {-3, 10, 4, 12}, {195, 5, 205, 9}, {10, 10, 10, 10}};
    // Places at x -2 and 190 clip circles and labels at the edges; radius 300 reaches past the
    // whole image.
    const QList<QPoint> places{{20, 20}, {21, 57}, {150, 90}, {-2, 50}, {190, 95}};

    const QImage background = noiseImage(200, 100);
    QImage stamped = background;
    QImage painted = background;
    StampCache cache;
    // Both images keep what the first pass drew, so the second pass draws on top of it; labels and
    // lines are shifted by one pixel so the cached masks land at new offsets.
    for (int pass = 0; pass < 2; ++pass) { // the second pass draws from the cache
        {
            QImageCanvas canvas(stamped, labelFont(), &cache);
            // The test expects text colour 1 to match the (0, 0, 128) pen, circle colour 7 the
            // (192, 192, 192) pen and line colour 13 the (255, 0, 255) pen used below.
            canvas.setTextColor(1);
            for (const QPoint& p : places) {
                for (int r : {0, 1, 2, 7, 30, 100, 300})
                    canvas.circle(p.x(), p.y(), r, 7);
                for (const QString& name : names) {
                    canvas.setTextPosition(p.x() + pass, p.y() + 3);
                    canvas.text(name);
                }
            }
            for (const Line& l : lines)
                canvas.line(l.x1 + pass, l.y1, l.x2 + pass, l.y2, 13);
        }
        {
            QPainter painter(&painted);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setRenderHint(QPainter::TextAntialiasing, false);
            painter.setFont(font);
            painter.setBrush(Qt::NoBrush);
            for (const QPoint& p : places) {
                painter.setPen(QImageCanvas::linePen(QColor(192, 192, 192)));
                for (int r : {0, 1, 2, 7, 30, 100, 300})
                    painter.drawEllipse(p, r, r);
                painter.setPen(QImageCanvas::linePen(QColor(0, 0, 128)));
                for (const QString& name : names)
                    painter.drawText(p.x() + pass, p.y() + 3 + painter.fontMetrics().ascent(), name);
            }
            painter.setPen(QImageCanvas::linePen(QColor(255, 0, 255)));
            for (const Line& l : lines)
                painter.drawLine(l.x1 + pass, l.y1, l.x2 + pass, l.y2);
        }
        QCOMPARE(stamped, painted);
    }
    // Guards against both sides drawing nothing and still comparing equal.
    QVERIFY(stamped != background);
}

void TestOverlayPixels::wholeOutlinesMatchQPainter_data()
{
    QTest::addColumn<int>("radius"); // of a circle, or -1 for the line
    QTest::addColumn<QPoint>("lineEnd");
    // Radii on both sides of 128 and 256, up to the largest circle mask.
    for (int r : {3, 4, 5, 45, 127, 128, 255, 256, 511, StampCache::maxCircleRadius})
        QTest::addRow("circle of radius %d", r) << r << QPoint();
    // Line offsets reach maxLineExtent along each axis, in both directions, and on the diagonal.
    const int most = StampCache::maxLineExtent;
    for (const QPoint d : {QPoint(most, most), QPoint(-most, 17), QPoint(1, -most), QPoint(-most, 0), QPoint(31, 30)})
        QTest::addRow("line by %d, %d", d.x(), d.y()) << -1 << d;
}

void TestOverlayPixels::wholeOutlinesMatchQPainter()
{
    // The largest masks, wholly inside the canvas: every pixel of the
    // outline as QPainter sets it, none more.
    QFETCH(int, radius);
    QFETCH(QPoint, lineEnd);
    // The centre is at side / 2 = maxCircleRadius + 4, leaving four white pixels beyond the
    // largest circle on every side.
    const int side = 2 * StampCache::maxCircleRadius + 9;
    const QPoint centre(side / 2, side / 2);
    QImage stamped = filledImage(side, side, white);
    QImage painted = stamped;
    StampCache cache;
    {
        QImageCanvas canvas(stamped, labelFont(), &cache);
        if (radius >= 0)
            canvas.circle(centre.x(), centre.y(), radius, 7);
        else
            canvas.line(centre.x(), centre.y(), centre.x() + lineEnd.x(), centre.y() + lineEnd.y(), 7);
    }
    {
        QPainter painter(&painted);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QImageCanvas::linePen(QColor(192, 192, 192)));
        painter.setBrush(Qt::NoBrush);
        if (radius >= 0)
            painter.drawEllipse(centre, radius, radius);
        else
            painter.drawLine(centre, centre + lineEnd);
    }
    // A blank result would otherwise pass if QPainter also drew nothing.
    QVERIFY(stamped != filledImage(side, side, white));
    QCOMPARE(stamped, painted);
}

void TestOverlayPixels::hugeCircleFinishes()
{
    QImage image = filledImage(50, 50, white);
    {
        QImageCanvas canvas(image, labelFont());
        // The outline of radius 32767 lies far outside the 50 by 50 image and must only finish;
        // radius 0 may set the centre pixel, so either outcome is accepted below.
        canvas.circle(25, 25, 32767, 7);
        canvas.circle(25, 25, -3, 7); // nothing
        canvas.circle(25, 25, 0, 7);
    }
    QVERIFY(image.pixel(25, 25) != white || nonWhite(image).isEmpty());
}

void TestOverlayPixels::preparedLabelsMatchQPainter_data()
{
    // Reuses the label rows of labelsMatchQPainter.
    labelsMatchQPainter_data();
}

void TestOverlayPixels::preparedLabelsMatchQPainter()
{
    // Glyphs and pairs learnt ahead, all labels at once (as when a list is
    // loaded), give the pixels QPainter sets.
    QFETCH(QStringList, labels);
    StampCache cache;
    // Every label is learnt before any is drawn, unlike the other label tests, which fill the
    // cache while drawing.
    cache.prepare(labelFont(), labels);
    const QImage background = noiseImage(300, 200);
    QImage stamped = background;
    QImage painted = background;
    {
        QImageCanvas canvas(stamped, labelFont(), &cache);
        canvas.setTextColor(1);
        QPainter painter(&painted);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setFont(QImageCanvas::canvasFont(labelFont()));
        painter.setPen(QColor(0, 0, 128));
        for (int i = 0; i < labels.size(); ++i) {
            // Multiples of 37 and 13 taken modulo 230 and 180 spread the labels over the 300 by
            // 200 image.
            const QPoint p(3 + (i * 37) % 230, 3 + (i * 13) % 180);
            canvas.setTextPosition(p.x(), p.y());
            canvas.text(labels[i]);
            painter.drawText(p.x(), p.y() + painter.fontMetrics().ascent(), labels[i]);
        }
    }
    QCOMPARE(stamped, painted);
    QVERIFY(stamped != background);
}

void TestOverlayPixels::extremeCoordinatesAreClipped()
{
    QImage image = filledImage(60, 60, white);
    {
        QImageCanvas canvas(image, labelFont());
        // Lines spanning the whole int range must clip to row 30 and column 40 without
        // overflowing; the next one lies wholly to the right and must leave nothing.
        canvas.line(std::numeric_limits<int>::min(), 30, std::numeric_limits<int>::max(), 30, 13);
        canvas.line(40, std::numeric_limits<int>::min(), 40, std::numeric_limits<int>::max(), 13);
        canvas.line(std::numeric_limits<int>::max() - 5, 0, std::numeric_limits<int>::max(), 5, 13);
        // The filled rectangle from x INT_MIN to x 5 and from y 50 down clips to columns 0 to 5 of
        // rows 50 to 59.
        canvas.rect(std::numeric_limits<int>::min(), 50, 5, std::numeric_limits<int>::max(), 14);
        // The far circle and the far label must set no pixel at all.
        canvas.circle(std::numeric_limits<int>::max(), 10, 32767, 7);
        canvas.setTextPosition(std::numeric_limits<int>::max(), std::numeric_limits<int>::min());
        canvas.text(QStringLiteral("weit weg"));
    }
    QCOMPARE(nonWhite(image), block(0, 30, 59, 30) + block(40, 0, 40, 59) + block(0, 50, 5, 59));
}

void TestOverlayPixels::scaledCopyLeavesNoStalePixels_data()
{
    QTest::addColumn<int>("sx");
    QTest::addColumn<float>("z");
    QTest::addColumn<int>("mapColumns"); // canvas columns showing the map; the rest white
    QTest::newRow("map covers the canvas") << 2 << 1.f << 8;
    QTest::newRow("map ends inside the canvas") << 15 << 1.f << 5;
    QTest::newRow("zoom 2, map ends inside") << 18 << 2.f << 4;
}

void TestOverlayPixels::scaledCopyLeavesNoStalePixels()
{
    // The redraw paints over the previous frame: nothing of it may remain.
    QFETCH(int, sx);
    QFETCH(float, z);
    QFETCH(int, mapColumns);
    QImage map = noiseImage(20, 20);
    QImage target(8, 8, QImage::Format_RGB32);
    // Black marks the previous frame: any black pixel left in the map columns fails the
    // comparison, as does any pixel not turned white.
    target.fill(Qt::black);
    // With sx 15 and z 1, source columns 15 to 19 give 5 canvas columns; with sx 18 and z 2,
    // columns 18 and 19 each fill two, giving 4.
    copyVisiblePart(target, map, sx, 0, z);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The source column truncates x / z: with z 2, canvas column 3 reads column sx + 1.
            const QRgb expected = x < mapColumns ? map.pixel(sx + int(float(x) / z), int(float(y) / z)) : white;
            QCOMPARE(target.pixel(x, y), expected);
        }
}

void TestOverlayPixels::labelMasksStartAfreshWhenFull()
{
    // A label drawn from a full cache, after the cache has started afresh,
    // sets the same pixels as before.
    StampCache cache;
    const QString name = QStringLiteral("Hoher Schneeberg");
    // Each call builds a fresh image and canvas, but all share one cache.
    auto draw = [&] {
        QImage image = filledImage(120, 30, white);
        QImageCanvas canvas(image, labelFont(), &cache);
        canvas.setTextColor(1);
        canvas.setTextPosition(5, 5);
        canvas.text(name);
        return image;
    };
    const QImage before = draw();
    QVERIFY(before != filledImage(120, 30, white));
    // The loop runs maxTexts + 1 times, adding one text more than the cache holds.
    for (std::size_t i = 0; i <= StampCache::maxTexts; ++i)
        cache.text(QString::number(i));
    QCOMPARE(draw(), before);
}

void TestOverlayPixels::labelsMatchQPainter_data()
{
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<bool>("fromGlyphs"); // composed from glyph masks, else whole-label masks
    QStringList generated;
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZäöüßÄÖÜffffiil"
                                            "ěščřžýáíéůúťďňĚŠČŘŽÝÁÍÉŮÚŤĎŇ0123456789 .,-'()/");
    // A fixed seed gives the same 300 names on every run.
    QRandomGenerator random(5);
    for (int i = 0; i < 300; ++i) {
        QString name;
        // Name lengths run from 1 to 20 characters.
        for (int k = 0, n = 1 + int(random.bounded(20)); k < n; ++k)
            name += alphabet[int(random.bounded(alphabet.size()))];
        generated << name;
    }
    QTest::newRow("300 generated names") << generated << true;
    QTest::newRow("umlauts and Czech letters")
        << QStringList{QStringLiteral("Großer Winterberg"), QStringLiteral("Mönchsköpfe ÄÖÜ äöü ß"),
                       QStringLiteral("Růžovský vrch"), QStringLiteral("Děčínský Sněžník"),
                       QStringLiteral("Ještěd – Ďáblova ňůř"), QStringLiteral("ŘÍČANY ŤĚŽKÝ"), QStringLiteral("Žďár")}
        << true;
    QTest::newRow("kerned pairs") << QStringList{QStringLiteral("AVATAR"), QStringLiteral("To Ty Wa"),
                                                 QStringLiteral("LT\"Vy\""), QStringLiteral("P.A,Y.")}
                                  << true;
    QTest::newRow("ligatures") << QStringList{QStringLiteral("fi"), QStringLiteral("Pfaffenstein"),
                                              QStringLiteral("Affl"), QStringLiteral("ffiffl"),
                                              QStringLiteral("Waffe.f,fT")}
                               << true;
    // For these texts glyphRun must return false, so they are drawn as whole-label masks.
    QTest::newRow("scripts and signs shaped beyond pairs")
        << QStringList{QStringLiteral("جبل"), QStringLiteral("הר"), QStringLiteral("e\u0301"),
                       QStringLiteral("a\tb"), QStringLiteral("Gipfel \U0001F3D4"), QStringLiteral("富士山"),
                       QStringLiteral("a\u00ADb"), QStringLiteral("हिमालय"), QStringLiteral("Schaffffeld")}
        << false;
}

void TestOverlayPixels::labelsMatchQPainter()
{
    // Labels composed from glyph masks set exactly the pixels QPainter sets,
    // at every position and where the canvas clips them; so do the texts
    // drawn as whole-label masks.
    QFETCH(QStringList, labels);
    QFETCH(bool, fromGlyphs);
    const QFont font = QImageCanvas::canvasFont(labelFont());
    StampCache cache;
    // The font is set before glyphRun is asked, so the check uses the canvas font's shaping.
    cache.useFont(font);
    GlyphRun run;
    for (const QString& label : labels)
        QVERIFY2(cache.glyphRun(label, run) == fromGlyphs, qPrintable(label));

    const QImage background = noiseImage(300, 200);
    // Each pass starts from fresh copies of the background; only the cache carries over from the
    // first pass.
    for (int pass = 0; pass < 2; ++pass) { // the second from the masks the first left
        QImage stamped = background;
        QImage painted = background;
        {
            QImageCanvas canvas(stamped, labelFont(), &cache);
            canvas.setTextColor(1);
            QPainter painter(&painted);
            painter.setRenderHint(QPainter::TextAntialiasing, false);
            painter.setFont(font);
            painter.setPen(QColor(0, 0, 128));
            for (int i = 0; i < labels.size(); ++i) {
                // Inside, and across each edge.
                const QPoint places[] = {{3 + (i * 37) % 230, 3 + (i * 13) % 180}, {-9, 20 + i % 150},
                                         {290 - i % 3, 40}, {100, -4}, {120 + i % 5, 195}};
                for (const QPoint& p : places) {
                    canvas.setTextPosition(p.x() + pass, p.y());
                    canvas.text(labels[i]);
                    painter.drawText(p.x() + pass, p.y() + painter.fontMetrics().ascent(), labels[i]);
                }
            }
        }
        QCOMPARE(stamped, painted);
        QVERIFY(stamped != background);
    }
}

QTEST_MAIN(TestOverlayPixels)
#include "tst_overlaypixels.moc"
