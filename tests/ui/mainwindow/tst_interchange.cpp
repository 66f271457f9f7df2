/*
 * Loads generated and example maps through the main window's load path and checks that the format
 * is found from the content. It also checks calibration taken from a world file or an OziExplorer
 * .map file beside the map, saving, and export. GDAL's command-line tools, reached through the
 * gistools support code, are the reference for the numbers. A side file has to be written before
 * the map is loaded, because the calibration is taken up at load time. Data-driven slots take
 * their rows from the matching _data functions, and every test starts in a fresh 900 × 700 window.
 */
#include "core/calibration/calibrationmodel.h"
#include "core/calibration/geotransform.h"
#include "core/view/pointerreadout.h"
#include "ui/mainwindow/mainwindow.h"
#include "support/gistools.h"
#include "support/mainwindowtest.h"
#include "support/testfiles.h"
#include "support/testimages.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QTest>

using namespace karte;
using namespace karte::test;

// Maps in JPEG, PNG and TIFF through "Karte Laden", calibrations from and
// for other programs, and a save that leaves the map file alone; GDAL's
// tools are the judges of what is read and written.
class TestInterchange : public MainWindowTest {
    Q_OBJECT
private slots:
    void init() { openWindow(900, 700); }
    void cleanup() { closeWindow(); }

    void loadsEveryFormatByContent_data();
    void loadsEveryFormatByContent();
    void worldFileCalibratesAsGdalReadsIt_data();
    void worldFileCalibratesAsGdalReadsIt();
    void oziMapCalibrates();
    void unusableWorldFileIsTold();
    void calibratedJpegOpensGeoreferencedInGdal();
    void saveLeavesTheMapFileAlone_data();
    void saveLeavesTheMapFileAlone();
    void exportRefusedWithoutCalibration();
    void examplesOpenCalibrated_data();
    void examplesOpenCalibrated();

private:
    QString writeImage(const QString& name, const char* format, int width = 300, int height = 200);
    // The result of an export shows only through _messages and the files that appear beside the
    // map.
    void exportieren() { _window->findChild<QAction*>(QStringLiteral("exportieren"))->trigger(); }
};

// Writes a positionImage of the given size, at quality 100, into the temporary directory under the
// given name and Qt format. If that fails, qFatal ends the whole run, since every caller relies on
// the file being there.
QString TestInterchange::writeImage(const QString& name, const char* format, int width, int height)
{
    const QString path = tempPath(name);
    if (!positionImage(width, height).save(path, format, 100))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestInterchange::loadsEveryFormatByContent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("JPEG") << QStringLiteral("karte.jpg") << QByteArray("jpeg");
    QTest::newRow("PNG") << QStringLiteral("karte.png") << QByteArray("png");
    QTest::newRow("TIFF") << QStringLiteral("karte.tif") << QByteArray("tiff");
    // In these rows the file suffix contradicts the content, and the expected format is the
    // content's. A loader that trusted the suffix would fail here.
    QTest::newRow("PNG named .bmp") << QStringLiteral("falsch.bmp") << QByteArray("png");
    QTest::newRow("BMP named .jpeg") << QStringLiteral("falsch.jpeg") << QByteArray("bmp");
}

void TestInterchange::loadsEveryFormatByContent()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    const QString path = writeImage(name, format.constData());
    laden(path);
    QVERIFY2(_messages.isEmpty(), qPrintable(_messages.join(u'\n')));
    QCOMPARE(label("lblkdatei")->text(), path);
    QCOMPARE(_window->document().format(), format);
    QCOMPARE(_window->mapImage().size(), QSize(300, 200));
    // JPEG is lossy, so for that row only the size is checked.
    if (format != "jpeg") // lossless formats give the pixels back
        QCOMPARE(_window->mapImage(), positionImage(300, 200));
}

void TestInterchange::worldFileCalibratesAsGdalReadsIt_data()
{
    QTest::addColumn<QByteArray>("world");
    // Turned by a degree, 1:25 000 at 300 dpi near 14° E, 51° N.
    QTest::newRow("1:25 000") << QByteArray("0.0000118\n-0.0000003\n-0.0000002\n-0.0000075\n14.10001\n50.99998\n");
    // An overview sheet, 1:1 000 000, where single-precision steps alone
    // would be 2E-7 degrees off at the far corner.
    QTest::newRow("1:1 000 000") << QByteArray("0.00119047619047619\n-0.0000123456789\n-0.0000234567891\n"
                                               "-0.000749999999999\n5.000595238095238\n55.99962500000\n");
}

void TestInterchange::worldFileCalibratesAsGdalReadsIt()
{
    QFETCH(QByteArray, world);
    // The world file blatt.jgw is written next to blatt.jpg before laden, so the load can find it.
    const QString map = writeImage(QStringLiteral("blatt.jpg"), "jpeg", 700, 600);
    QVERIFY(writeBytes(tempPath(QStringLiteral("blatt.jgw")), world));
    laden(map);
    QVERIFY2(_messages.isEmpty(), qPrintable(_messages.join(u'\n')));
    QVERIFY(calibration::isCalibrated(_state->calibration));
    // The summary must differ from the all-zero one that a zero calibration would give.
    QVERIFY(label("lblkalib")->text() != QStringLiteral("Nordabweichung 0° Maßstab:  0Meter/Pixel"));

    // Beyond the image too: a 7000 × 6000 scan of the same sheet.
    const QList<ImagePoint> pixels{{0, 0}, {350.5, 300.25}, {699, 599}, {12.75, 580}, {7000, 6000}};
    QString error;
    // GDAL maps the same pixels through its own reading of the JPEG and its world file. The pixel
    // (7000, 6000) lies far outside the 700 × 600 image, so extrapolation is compared as well.
    const std::optional<QList<GeoPoint>> gdal = gdalTransform(map, pixels, {}, &error);
    QVERIFY2(gdal, qPrintable(error));
    for (int i = 0; i < pixels.size(); ++i) {
        PointerPosition position;
        pointer::readout(_state->calibration, {}, float(pixels[i].x), float(pixels[i].y), position);
        // Each point must agree with GDAL to within 1e-7 degrees; the failure message gives the
        // point's index.
        QVERIFY2(std::fabs(position.E - (*gdal)[i].longitude) < 1e-7, qPrintable(QString::number(i)));
        QVERIFY2(std::fabs(position.N - (*gdal)[i].latitude) < 1e-7, qPrintable(QString::number(i)));
    }
}

void TestInterchange::oziMapCalibrates()
{
    const QString map = writeImage(QStringLiteral("ozi.png"), "png", 400, 300);
    // Two points in degrees and minutes: pixel (10, 20) is 50°59'N 14°6'E, and pixel (390, 280) is
    // 50°57'N 14°10'E, which is 14.1667° E.
    const QByteArray ozi = "OziExplorer Map Data File Version 2.2\r\nozi\r\nC:\\Karten\\ozi.png\r\n1 ,Map Code,\r\n"
                           "WGS 84,WGS 84,   0.0000,   0.0000,WGS 84\r\nReserved 1\r\nReserved 2\r\n"
                           "Magnetic Variation,,,E\r\nMap Projection,Latitude/Longitude,PolyCal,No,AutoCalOnly,No,"
                           "BSBUseWPX,No\r\n"
                           "Point01,xy,   10,   20,in, deg,  50, 59.0000,N,  14,  6.0000,E, grid,   ,           ,"
                           "           ,N\r\n"
                           "Point02,xy,  390,  280,in, deg,  50, 57.0000,N,  14, 10.0000,E, grid,   ,           ,"
                           "           ,N\r\n"
                           "Projection Setup,,,,,,,,,,\r\n";
    QVERIFY(writeBytes(tempPath(QStringLiteral("ozi.map")), ozi));
    laden(map);
    QVERIFY2(_messages.isEmpty(), qPrintable(_messages.join(u'\n')));
    QVERIFY(calibration::isCalibrated(_state->calibration));
    // The two points become the reference points of the two-point model.
    QCOMPARE(_state->calibration.cx1, 10.0f);
    // 50 + 57/60 gives 50.95, the latitude of Point02, taken over as reference point 2.
    QCOMPARE(_state->calibration.Bgrd2, 50 + 57.0 / 60);
    // Pixel (390, 280) fed forward through the model must return Point02's longitude, 14 + 10/60,
    // within 1e-6.
    const GeoPoint p = calibration::forward(_state->calibration, 390, 280);
    QVERIFY(std::fabs(p.longitude - (14 + 10.0 / 60)) < 1e-6);
}

void TestInterchange::unusableWorldFileIsTold()
{
    const QString map = writeImage(QStringLiteral("komma.png"), "png");
    // The world file uses decimal commas. The map must still load, uncalibrated, with one message
    // naming komma.pgw.
    QVERIFY(writeBytes(tempPath(QStringLiteral("komma.pgw")), "0,0001\n0\n0\n-0,0001\n14\n51\n"));
    laden(map);
    QCOMPARE(_messages.size(), 1);
    QVERIFY2(_messages[0].contains(QStringLiteral("komma.pgw")) && _messages[0].endsWith(QStringLiteral("unkalibriert angezeigt.")),
             qPrintable(_messages[0]));
    QVERIFY(!calibration::isCalibrated(_state->calibration));
    QCOMPARE(label("lblkdatei")->text(), map);
}

void TestInterchange::calibratedJpegOpensGeoreferencedInGdal()
{
    const QString map = writeImage(QStringLiteral("scan.jpg"), "jpeg", 640, 480);
    const QByteArray jpeg = fileBytes(map);
    laden(map);
    // Two reference points are set directly, at pixels (40, 400) and (600, 60), which span most of
    // the 640 × 480 image.
    calibration::setReferencePoint(*_state, 1, 40, 400, 14.05, 50.90);
    calibration::setReferencePoint(*_state, 2, 600, 60, 14.15, 50.95);
    QVERIFY(calibration::isCalibrated(_state->calibration));

    abspeichern();
    QVERIFY2(_messages.isEmpty(), qPrintable(_messages.join(u'\n')));
    // The JPEG bytes are kept from before the load. Saving must leave them byte for byte and only
    // add scan.cal.
    QCOMPARE(fileBytes(map), jpeg); // never encoded anew
    QVERIFY(QFile::exists(tempPath(QStringLiteral("scan.cal"))));

    exportieren();
    // Export reports every file it wrote in a single message, and all five side files must be
    // named in it.
    QCOMPARE(_messages.size(), 1);
    for (const char* name : {"scan.wld", "scan.prj", "scan.jpg.aux.xml", "scan.map", "scan.kmz"})
        QVERIFY2(_messages[0].contains(QLatin1String(name)), qPrintable(_messages[0]));
    QCOMPARE(fileBytes(map), jpeg);

    QString error;
    const std::optional<GdalInfo> info = gdalInfo(map, &error);
    QVERIFY2(info, qPrintable(error));
    QVERIFY(info->epsg4326);
    QVERIFY(info->transform);
    // GDAL must see the JPEG as EPSG:4326 with a geotransform matching the calibration to 1e-12.
    // The .map file is compared with the looser limit of 1e-9.
    const QString mismatch = transformMismatch(GeoTransform::fromRecord(_state->calibration), *info->transform, 1e-12);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    const std::optional<GdalInfo> ozi = gdalInfo(tempPath(QStringLiteral("scan.map")), &error);
    QVERIFY2(ozi && ozi->transform, qPrintable(error));
    const QString oziMismatch = transformMismatch(GeoTransform::fromRecord(_state->calibration), *ozi->transform, 1e-9);
    QVERIFY2(oziMismatch.isEmpty(), qPrintable(oziMismatch));
    const std::optional<QByteArray> kml =
        runTool(QStringLiteral("ogrinfo"), {QStringLiteral("-al"), tempPath(QStringLiteral("scan.kmz"))}, &error);
    QVERIFY2(kml, qPrintable(error));
    QVERIFY2(kml->contains("POLYGON"), kml->constData());
}

void TestInterchange::saveLeavesTheMapFileAlone_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("replacedMeanwhile");
    // "bmp8" stands for an indexed 8-bit BMP saved with the suffix .bmp. In the "replaced
    // meanwhile" rows the file is overwritten with bytes that are not an image at all.
    QTest::newRow("8-bit BMP, unchanged") << QByteArray("bmp8") << false;
    QTest::newRow("PNG, unchanged") << QByteArray("png") << false;
    QTest::newRow("TIFF, replaced meanwhile") << QByteArray("tiff") << true;
    QTest::newRow("BMP, replaced meanwhile") << QByteArray("bmp8") << true;
}

void TestInterchange::saveLeavesTheMapFileAlone()
{
    QFETCH(QByteArray, format);
    QFETCH(bool, replacedMeanwhile);
    // For "bmp8" the file suffix becomes "bmp"; for the other rows the format name itself is the
    // suffix.
    const QString path = tempPath(QStringLiteral("karte.") + QString::fromLatin1(format == "bmp8" ? "bmp" : format));
    const QImage image = positionImage(120, 90);
    QVERIFY(format == "bmp8" ? image.convertToFormat(QImage::Format_Indexed8).save(path, "BMP")
                             : image.save(path, format.constData()));
    laden(path);
    QVERIFY(_messages.isEmpty());
    QByteArray bytes = fileBytes(path);
    if (replacedMeanwhile) {
        QTest::qWait(20); // a later modification time
        bytes = "another program's file";
        QVERIFY(writeBytes(path, bytes));
    }
    // Saving takes place after any replacement, so the loader must notice that the file on disk
    // changed.
    abspeichern();
    QVERIFY2(_messages.isEmpty(), qPrintable(_messages.join(u'\n')));
    // Only a BMP that was replaced is written again, as the image loaded;
    // other formats are never encoded anew.
    if (replacedMeanwhile && format == "bmp8")
        QCOMPARE(QImage(path).convertToFormat(QImage::Format_RGB32), _window->mapImage());
    else
        QCOMPARE(fileBytes(path), bytes);
}

void TestInterchange::exportRefusedWithoutCalibration()
{
    // With no map loaded, export must refuse and name that reason.
    exportieren();
    QCOMPARE(_messages, QStringList{QStringLiteral("Es ist keine Karte geladen; es wurde nichts exportiert.")});
    const QString path = writeImage(QStringLiteral("roh.png"), "png");
    laden(path);
    // Earlier messages are cleared, so the second refusal is compared on its own.
    _messages.clear();
    exportieren();
    QCOMPARE(_messages, QStringList{QStringLiteral("Die Karte ist nicht kalibriert; es wurde nichts exportiert.")});
    QVERIFY(!QFile::exists(tempPath(QStringLiteral("roh.wld"))));
    QVERIFY(!QFile::exists(tempPath(QStringLiteral("roh.kmz"))));
}

// The examples in other programs' formats show the example sheet where
// its own calibration file puts it.
void TestInterchange::examplesOpenCalibrated_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("offset"); // of the image within the sheet
    // The offset is the sheet pixel under the image's pixel (0, 0). For the PNG, image pixel (400,
    // 300) must match sheet pixel (1500, 1100).
    QTest::newRow("JPEG with world file") << QStringLiteral("beispielscan.jpg") << QPoint(0, 0);
    QTest::newRow("PNG with OziExplorer file") << QStringLiteral("beispielausschnitt.png") << QPoint(1100, 800);
    QTest::newRow("TIFF with world file") << QStringLiteral("beispielausschnitt_sued.tif") << QPoint(300, 300);
}

void TestInterchange::examplesOpenCalibrated()
{
    QFETCH(QString, name);
    QFETCH(QPoint, offset);
    // The example sheet is loaded first and its calibration copied as the reference. The second
    // load then replaces that calibration.
    laden(QStringLiteral(KARTE_EXAMPLES "/beispielkarte.bmp"));
    const CalibrationRecord sheet = _state->calibration;
    laden(QStringLiteral(KARTE_EXAMPLES "/") + name);
    QVERIFY2(_messages.isEmpty(), qPrintable(_messages.join(u'\n')));
    QVERIFY(calibration::isCalibrated(_state->calibration));
    for (const QPoint p : {QPoint(0, 0), QPoint(400, 300), QPoint(799, 599)}) {
        const GeoPoint here = calibration::forward(_state->calibration, p.x(), p.y());
        const GeoPoint there = calibration::forward(sheet, p.x() + offset.x(), p.y() + offset.y());
        // The OziExplorer file holds minutes to 4 decimals: within 1E-6°.
        QVERIFY(std::fabs(here.longitude - there.longitude) < 2e-6);
        QVERIFY(std::fabs(here.latitude - there.latitude) < 2e-6);
    }
}

QTEST_MAIN(TestInterchange)
#include "tst_interchange.moc"
