/*
 * Tests the KMZ writer in kmzfile: how a map's size is capped for the overlay image, the order and
 * placement of the overlay's four corners, the layout of the zip archive, and that a failed write
 * leaves nothing behind. The helpers read local zip headers straight from the bytes, make a small
 * JPEG by running gdal_translate on a generated bitmap, and take a ring's signed area to check its
 * winding. readByOgr writes a real KMZ and reads it back with ogrinfo, so it needs GDAL's
 * command-line tools to run.
 */
#include "core/calibration/controlpoints.h"
#include "core/files/kmzfile.h"
#include "support/gistools.h"
#include "support/gridsheet.h"
#include "support/testfiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>

using namespace karte;
using namespace karte::test;

// Lets the data rows carry GeoTransform values through QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(karte::GeoTransform)

namespace {

// The entries of a zip in the order of their local headers: name,
// compression method, the stored bytes.
struct ZipEntry {
    QByteArray name;
    // Stays -1 until read from a header; in a zip header 0 means stored and 8 means deflated.
    int method = -1;
    QByteArray data;
};

// Walks the local file headers from the start. Each header is 30 fixed bytes, with the method at
// offset 8, the compressed size at 18, and the name and extra-field lengths at 26 and 28. The
// name, the extra field and the data follow it. The walk stops when fewer than 30 bytes remain or
// when the next 4 bytes are not a local header signature, as at the central directory.
QList<ZipEntry> zipEntries(const QByteArray& zip)
{
    QList<ZipEntry> entries;
    qsizetype at = 0;
    auto u16 = [&](qsizetype i) { return qFromLittleEndian<quint16>(zip.constData() + i); };
    auto u32 = [&](qsizetype i) { return qFromLittleEndian<quint32>(zip.constData() + i); };
    while (at + 30 <= zip.size() && zip.mid(at, 4) == QByteArray("PK\x03\x04")) {
        ZipEntry e;
        e.method = u16(at + 8);
        const qsizetype compressed = u32(at + 18);
        const qsizetype nameLength = u16(at + 26);
        const qsizetype extraLength = u16(at + 28);
        e.name = zip.mid(at + 30, nameLength);
        e.data = zip.mid(at + 30 + nameLength + extraLength, compressed);
        entries << e;
        // The next header follows the data directly; for example, a 7-byte name, no extra field
        // and 100 stored bytes move the offset by 30 + 7 + 0 + 100 = 137.
        at += 30 + nameLength + extraLength + compressed;
    }
    return entries;
}

// A small real JPEG, made by GDAL.
QByteArray smallJpeg(const QTemporaryDir& dir, QString* error)
{
    const QString bmp = dir.filePath("quelle.bmp");
    const QString jpg = dir.filePath("quelle.jpg");
    // A 16 × 12 bitmap; readByOgr later checks that the image packed in the KMZ still has this
    // size.
    if (!writeBytes(bmp, bmpBytes(16, 12)))
        return {};
    const QStringList args{QStringLiteral("-q"), QStringLiteral("-of"), QStringLiteral("JPEG"), bmp, jpg};
    if (!runTool(QStringLiteral("gdal_translate"), args, error))
        return {};
    return fileBytes(jpg);
}

// Twice the signed area of the ring (longitude as x, latitude as y):
// positive when counter-clockwise.
double signedArea(const QList<GeoPoint>& ring)
{
    double a = 0;
    for (qsizetype i = 0; i < ring.size(); ++i) {
        const GeoPoint& p = ring[i];
        const GeoPoint& q = ring[(i + 1) % ring.size()];
        // Shoelace sum, where the modulo pairs the last point with the first to close the ring.
        // For the north-up corners in cornersInKmlOrder, the sum is 2 × 0.07 × 0.06 = 0.0084.
        a += p.longitude * q.latitude - q.longitude * p.latitude;
    }
    return a;
}

} // namespace

class TestKmzFile : public QObject {
    Q_OBJECT
private slots:
    void imageSize_data();
    void imageSize();
    void cornersInKmlOrder();
    void cornersFromTheFullCalibration();
    void readByOgr_data();
    void readByOgr();
    void archiveLayout();
    void failedWriteLeavesNothing();
};

// Maps with neither side above 8192 keep their size. Otherwise the longer side becomes 8192 and
// the shorter one is scaled by the same ratio and rounded: 6000 × 8192 / 10000 = 4915.2 gives
// 4915, and 6000 × 8192 / 20000 = 2457.6 gives 2458. The strip shows that the short side stays at
// 1 where scaling would round it to 0.
void TestKmzFile::imageSize_data()
{
    QTest::addColumn<QSize>("map");
    QTest::addColumn<QSize>("inKmz");
    QTest::newRow("scan of 7000 × 6000") << QSize(7000, 6000) << QSize(7000, 6000);
    QTest::newRow("exactly 8192") << QSize(8192, 100) << QSize(8192, 100);
    QTest::newRow("wide") << QSize(10000, 6000) << QSize(8192, 4915);
    QTest::newRow("tall") << QSize(6000, 20000) << QSize(2458, 8192);
    QTest::newRow("square") << QSize(9000, 9000) << QSize(8192, 8192);
    QTest::newRow("a strip") << QSize(100000, 1) << QSize(8192, 1);
}

void TestKmzFile::imageSize()
{
    QFETCH(QSize, map);
    QFETCH(QSize, inKmz);
    QCOMPARE(kmzfile::imageSizeFor(map), inKmz);
}

void TestKmzFile::cornersInKmlOrder()
{
    // North-up: lower-left first, then counter-clockwise on the ground.
    const GeoTransform t{14.0, 1e-5, 0, 51.0, 0, -1e-5};
    // The origin is 14, 51 with 1e-5 degrees per pixel, and latitude falls with the rows. So the
    // 7000 × 6000 image spans 0.07 degrees east and 0.06 south. Lower-left is pixel (0, 6000) at
    // 14.0, 50.94, lower-right is at 14.07, upper-right is at latitude 51, and upper-left is back
    // at longitude 14.
    const QList<GeoPoint> c = kmzfile::overlayCorners(t, QSize(7000, 6000));
    QCOMPARE(c.size(), 4);
    QCOMPARE(c[0].longitude, 14.0);
    QCOMPARE(c[0].latitude, 51.0 - 0.06);
    QCOMPARE(c[1].longitude, 14.07);
    QCOMPARE(c[2].latitude, 51.0);
    QCOMPARE(c[3].longitude, 14.0);
    QVERIFY(signedArea(c) > 0);
    // Turned by 30°, still counter-clockwise.
    const double a = 30 * M_PI / 180;
    // The coefficients turn the pixel axes by 30° and keep 1e-5 degrees per pixel; the corners
    // must keep their winding on a turned map.
    const GeoTransform turned{14.0, 1e-5 * std::cos(a), 1e-5 * std::sin(a), 51.0, 1e-5 * std::sin(a),
                              -1e-5 * std::cos(a)};
    QVERIFY(signedArea(kmzfile::overlayCorners(turned, QSize(7000, 6000))) > 0);
}

// A calibration in the map's grid places the corners through its full
// transform, not through the best affine that the record's coefficients
// hold (they differ by metres for a second-order fit).
void TestKmzFile::cornersFromTheFullCalibration()
{
    ProgramState state;
    state.mapView.mapWidth = test::sheetSize.width();
    state.mapView.mapHeight = test::sheetSize.height();
    // An empty message means the sheet's points were accepted; with a second-order fit the record
    // also carries a full calibration.
    QCOMPARE(controlpoints::apply(state, test::utmSheet(FitKind::Polynomial2, 9, 6.0)), QString());
    const CalibrationRecord& record = state.calibration;
    QVERIFY(record.full);
    const QList<GeoPoint> corners = kmzfile::overlayCorners(record, test::sheetSize);
    const double w = test::sheetSize.width(), h = test::sheetSize.height();
    // Pixels in overlay order (lower-left, lower-right, upper-right, upper-left), the same order
    // cornersInKmlOrder checks.
    const QList<ImagePoint> pixels{{0, h}, {w, h}, {w, 0}, {0, 0}};
    QCOMPARE(corners.size(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(corners[i], *record.full->forward(pixels[i]));
    // The corners differ from those of the record's affine, which shows that the full transform
    // placed them.
    QVERIFY(corners != kmzfile::overlayCorners(GeoTransform::fromRecord(record), test::sheetSize));
    // The KML holds the first corner's longitude in Qt's shortest round-trip form, so no digits
    // are lost in writing.
    QVERIFY(kmzfile::docKml(corners, QStringLiteral("blatt"))
                .contains(QString::number(corners[0].longitude, 'g', QLocale::FloatingPointShortest).toLatin1()));
    // Without one, the record's transform as before.
    CalibrationRecord twoPoint = record;
    // With no full calibration, overlayCorners falls back to the affine held in the record's
    // coefficients.
    twoPoint.full.reset();
    QCOMPARE(kmzfile::overlayCorners(twoPoint, test::sheetSize),
             kmzfile::overlayCorners(GeoTransform::fromRecord(record), test::sheetSize));
}

void TestKmzFile::readByOgr_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<GeoTransform>("transform");
    QTest::newRow("rotated") << "karte.kmz"
                             << GeoTransform{14.0877697522496, 1.42714E-04, 1.993528E-05, 50.9443925, 1.257193E-05,
                                             -9.000072E-05};
    // Negative coordinates, plus a file name with characters that KML must escape; readByOgr
    // expects the name back unescaped.
    QTest::newRow("west and south, a name to escape")
        << "Karte Süd & <Nord>.kmz" << GeoTransform{-70.123456789, 1.7e-5, -3.1e-6, -33.456789, -2.9e-6, -1.5e-5};
}

// ogrinfo (LIBKML) reads the overlay as a polygon through our corners, to
// 1E-9 degrees, with the name we gave it.
void TestKmzFile::readByOgr()
{
    QFETCH(QString, file);
    QFETCH(GeoTransform, transform);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    const QByteArray jpeg = smallJpeg(dir, &error);
    QVERIFY2(!jpeg.isEmpty(), qPrintable(error));
    const QString path = dir.filePath(file);
    const QSize mapSize(7000, 6000);
    // The file name in the path also names the overlay.
    QVERIFY2(kmzfile::writeKmz(path, transform, mapSize, jpeg, &error), qPrintable(error));

    // Without the older KML driver, which has no ground overlays.
    const QStringList args{QStringLiteral("--config"), QStringLiteral("OGR_SKIP"), QStringLiteral("KML"),
                           QStringLiteral("-ro"), QStringLiteral("-al"), path};
    const std::optional<QByteArray> out = runTool(QStringLiteral("ogrinfo"), args, &error);
    QVERIFY2(out, qPrintable(error));
    const QString text = QString::fromUtf8(*out);
    // Confirms that LIBKML read the file, since the skipped KML driver would not report the
    // overlay.
    QVERIFY2(text.contains(QStringLiteral("using driver `LIBKML' successful")), out->constData());
    // Captures the vertex list between "POLYGON ((" and the first closing parenthesis.
    const QRegularExpressionMatch polygon =
        QRegularExpression(QStringLiteral("POLYGON \\(\\(([^)]*)\\)\\)")).match(text);
    QVERIFY2(polygon.hasMatch(), out->constData());
    const QStringList vertices = polygon.captured(1).split(u',');
    QCOMPARE(vertices.size(), 5); // closed ring
    const QList<GeoPoint> corners = kmzfile::overlayCorners(transform, mapSize);
    // The ring has five vertices because the first is repeated to close it; i % 4 maps the fifth
    // back to corner 0.
    for (int i = 0; i < 5; ++i) {
        const QStringList xy = vertices[i].trimmed().split(u' ');
        QCOMPARE(xy.size(), 2);
        const GeoPoint& expected = corners[i % 4];
        QVERIFY(std::fabs(xy[0].toDouble() - expected.longitude) < 1e-9);
        QVERIFY(std::fabs(xy[1].toDouble() - expected.latitude) < 1e-9);
    }
    // The overlay is named after the file without its extension, for example "Karte Süd & <Nord>"
    // in the second row.
    QVERIFY2(text.contains(QStringLiteral("Name (String) = ") + QFileInfo(file).completeBaseName()),
             out->constData());
    QVERIFY(text.contains(QStringLiteral("icon (String) = files/karte.jpg")));

    // The image inside is the JPEG GDAL made, whole.
    const std::optional<GdalInfo> image =
        gdalInfo(QStringLiteral("/vsizip/") + path + QStringLiteral("/files/karte.jpg"), &error);
    QVERIFY2(image, qPrintable(error));
    // The image entry is opened through GDAL's /vsizip/ path; finding the 16 × 12 size of the
    // source shows the JPEG was stored whole.
    QVERIFY(image->text.contains("Size is 16, 12"));
}

void TestKmzFile::archiveLayout()
{
    // 5006 bytes that the archive must hold unchanged.
    const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(5000, 'x') + QByteArray("\xFF\xD9", 2);
    QString error;
    const GeoTransform t{14, 1e-5, 0, 51, 0, -1e-5};
    const std::optional<QByteArray> kmz =
        kmzfile::kmzBytes(t, QSize(7000, 6000), QStringLiteral("karte"), jpeg, &error);
    QVERIFY2(kmz, qPrintable(error));
    const QList<ZipEntry> entries = zipEntries(*kmz);
    QCOMPARE(entries.size(), 2);
    // doc.kml first, as Google Earth takes the first .kml; deflated.
    QCOMPARE(entries[0].name, QByteArray("doc.kml"));
    QCOMPARE(entries[0].method, 8);
    // The JPEG stored as it came.
    QCOMPARE(entries[1].name, QByteArray("files/karte.jpg"));
    QCOMPARE(entries[1].method, 0);
    QCOMPARE(entries[1].data, jpeg);
    // Headers plus the compressed KML add under 1000 bytes, so the image was neither expanded nor
    // stored twice.
    QVERIFY(kmz->size() < jpeg.size() + 1000);
}

void TestKmzFile::failedWriteLeavesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray jpeg(100, 'j');
    const GeoTransform t{14, 1e-5, 0, 51, 0, -1e-5};
    QString error;
    // The parent folder "fehlt" does not exist, so the write must fail and say why.
    QVERIFY(!kmzfile::writeKmz(dir.filePath("fehlt/karte.kmz"), t, QSize(70, 60), jpeg, &error));
    QVERIFY(!error.isEmpty());
    // A folder where the file should go stays a folder, with what it held.
    QVERIFY(QDir(dir.path()).mkpath("karte.kmz/inhalt"));
    error.clear();
    QVERIFY(!kmzfile::writeKmz(dir.filePath("karte.kmz"), t, QSize(70, 60), jpeg, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(dir.filePath("karte.kmz/inhalt")).isDir());
    // Only the folder remains, with no temporary or partial file left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"karte.kmz"});
}

QTEST_GUILESS_MAIN(TestKmzFile)
#include "tst_kmzfile.moc"
