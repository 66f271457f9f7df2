/*
 * Tests `calibrationexport::writeGisAndOziFiles`. Beside a map image, it writes a world file, a
 * .prj, a .aux.xml and a .map, and reports each as an ExportedFile with its path, a written flag,
 * an error and a note. Each test creates the image in a temporary directory and exports. It then
 * reads the results back with GDAL's command-line tools through the gistools helpers and compares
 * the geotransform and the pixel-to-degree results with the program's own calibration. Other tests
 * cover existing side files named in other letter case, a single file that cannot be written,
 * refusal of unusable calibrations, and calibrations held in a map grid. Every expected list gives
 * the order world file, .prj, .aux.xml, .map.
 */
#include "core/calibration/calibrationmodel.h"
#include "core/calibration/controlpoints.h"
#include "core/files/besidemap.h"
#include "core/files/calibrationexport.h"
#include "core/files/ozimapfile.h"
#include "core/files/worldfile.h"
#include "support/gistools.h"
#include "support/gridsheet.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace karte;
using namespace karte::test;

// These metatypes let the record, grid and fit kind travel through QTest data columns.
Q_DECLARE_METATYPE(karte::CalibrationRecord)
Q_DECLARE_METATYPE(karte::GridChoice)
Q_DECLARE_METATYPE(karte::FitKind)

namespace {

// The image size is passed to the export separately from the image file; the pixels checked below
// reach up to its last pixel centre.
const QSize mapSize(7000, 6000);

// The worked example's calibration: rotated by 8°, as set in the dialog.
CalibrationRecord workedExample()
{
    // The two calls give the reference points 1 and 2 as pixel x, pixel y, longitude, latitude;
    // the same pixels reappear in `gdalPlacesTheMap`.
    ProgramState state;
    calibration::setReferencePoint(state, 1, 112, 830, 14.1203, 50.8711);
    calibration::setReferencePoint(state, 2, 975, 245, 14.2318, 50.9346);
    return state.calibration;
}

bool writeImage(const QString& path, QString* error)
{
    // BMP is written directly; any other format is converted from a temporary BMP by
    // gdal_translate, choosing JPEG for suffixes beginning "jp" (jpg, jpeg) and PNG otherwise.
    if (QFileInfo(path).suffix().compare(u"bmp", Qt::CaseInsensitive) == 0)
        return writeBytes(path, bmpBytes(7, 6));
    const QString bmp = path + QStringLiteral(".quelle.bmp");
    const QString format = QFileInfo(path).suffix().startsWith(u"jp", Qt::CaseInsensitive) ? QStringLiteral("JPEG")
                                                                                           : QStringLiteral("PNG");
    const bool ok = writeBytes(bmp, bmpBytes(7, 6))
                    && runTool(QStringLiteral("gdal_translate"),
                               {QStringLiteral("-q"), QStringLiteral("-of"), format, bmp, path}, error);
    // Both files are removed whatever the outcome: the temporary BMP, and the .aux.xml that
    // gdal_translate may leave beside the image. Otherwise an .aux.xml would already exist before
    // the export and the expected file lists would not hold.
    QFile::remove(bmp);
    QFile::remove(path + QStringLiteral(".aux.xml"));
    return ok;
}

// Keeps the reported order and drops entries whose write failed, so one comparison checks both
// which files were written and their order.
QStringList writtenPaths(const QList<ExportedFile>& files)
{
    QStringList paths;
    for (const ExportedFile& f : files) {
        if (f.written)
            paths << f.path;
    }
    return paths;
}

} // namespace

class TestCalibrationExport : public QObject {
    Q_OBJECT
private slots:
    void gdalPlacesTheMap_data();
    void gdalPlacesTheMap();
    void replacesWhatGdalWouldReadFirst();
    void oneFailureLeavesTheOthersWritten();
    void nothingForAnUncalibratedMap_data();
    void nothingForAnUncalibratedMap();
    void inTheMapsGrid_data();
    void inTheMapsGrid();
};

void TestCalibrationExport::gdalPlacesTheMap_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("BMP") << "karte.bmp"
                         << QStringList{"karte.wld", "karte.prj", "karte.bmp.aux.xml", "karte.map"};
    QTest::newRow("JPEG") << "scan.jpeg" << QStringList{"scan.wld", "scan.prj", "scan.jpeg.aux.xml", "scan.map"};
    QTest::newRow("PNG with blanks and umlauts")
        << "Blatt Görlitz.png"
        << QStringList{"Blatt Görlitz.wld", "Blatt Görlitz.prj", "Blatt Görlitz.png.aux.xml", "Blatt Görlitz.map"};
}

// After the export, gdalinfo of the map reports EPSG:4326 and the record's
// geotransform to 1E-12, gdaltransform gives the program's read-out to
// 1E-9 degrees, and gdalinfo of the .map the same geotransform to 1E-9.
void TestCalibrationExport::gdalPlacesTheMap()
{
    QFETCH(QString, map);
    QFETCH(QStringList, files);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString mapPath = dir.filePath(map);
    QString error;
    QVERIFY2(writeImage(mapPath, &error), qPrintable(error));
    const CalibrationRecord record = workedExample();

    const QList<ExportedFile> outcome = calibrationexport::writeGisAndOziFiles(mapPath, mapSize, record);
    QStringList expected;
    for (const QString& name : files)
        expected << dir.filePath(name);
    // QCOMPARE on the lists also checks order, so the export must report files in the world file,
    // .prj, .aux.xml, .map sequence.
    QCOMPARE(writtenPaths(outcome), expected);

    const GeoTransform ours = GeoTransform::fromRecord(record);
    // GDAL opens both the image itself and the .map, which is the last expected file; the image
    // must match to 1E-12, the .map to 1E-9.
    for (const QString& dataset : {mapPath, dir.filePath(files.constLast())}) {
        const std::optional<GdalInfo> info = gdalInfo(dataset, &error);
        QVERIFY2(info && info->transform, qPrintable(error));
        QVERIFY2(info->epsg4326, info->text.constData());
        const double tolerance = dataset == mapPath ? 1e-12 : 1e-9;
        const QString mismatch = transformMismatch(ours, *info->transform, tolerance);
        QVERIFY2(mismatch.isEmpty(), qPrintable(dataset + QStringLiteral(": ") + mismatch));
    }

    // The corner pixel, the two reference pixels, the centre of the last pixel (6999.5, 5999.5 for
    // the 7000 × 6000 size) and the middle.
    const QList<ImagePoint> pixels{{0, 0}, {112, 830}, {975, 245}, {6999.5, 5999.5}, {3500, 3000}};
    const std::optional<QList<GeoPoint>> gdal = gdalTransform(mapPath, pixels, {}, &error);
    QVERIFY2(gdal, qPrintable(error));
    for (qsizetype i = 0; i < pixels.size(); ++i) {
        // `calibration::forward` takes float pixel coordinates, hence the casts; every value here
        // is exact in float.
        const GeoPoint readOut = calibration::forward(record, float(pixels[i].x), float(pixels[i].y));
        QVERIFY(std::fabs(readOut.longitude - gdal->at(i).longitude) < 1e-9);
        QVERIFY(std::fabs(readOut.latitude - gdal->at(i).latitude) < 1e-9);
    }
}

// A world file GDAL reads before karte.wld and side files in other letter
// case are written in place, so that GDAL reads ours and no second copy
// lies beside them.
void TestCalibrationExport::replacesWhatGdalWouldReadFirst()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString mapPath = dir.filePath("karte.jpg");
    QString error;
    QVERIFY2(writeImage(mapPath, &error), qPrintable(error));
    // Pre-existing side files in upper case, one describing UTM zone 32, plus an .aux.xml from
    // GDAL; the export must write into these names rather than create karte.wld and karte.prj next
    // to them.
    QVERIFY(writeBytes(dir.filePath("KARTE.JGW"), fixtureBytes("worldfile_utm32_metres.wld")));
    QVERIFY(writeBytes(dir.filePath("KARTE.PRJ"), "PROJCS[\"ETRS89 / UTM zone 32N\"]"));
    QVERIFY(writeBytes(dir.filePath("karte.jpg.aux.xml"), fixtureBytes("auxxml_gdal_utm32.aux.xml")));

    const QList<ExportedFile> outcome = calibrationexport::writeGisAndOziFiles(mapPath, mapSize, workedExample());
    QCOMPARE(writtenPaths(outcome), (QStringList{dir.filePath("KARTE.JGW"), dir.filePath("KARTE.PRJ"),
                                                 dir.filePath("karte.jpg.aux.xml"), dir.filePath("karte.map")}));
    // The directory listing proves that no lower-case duplicates were created: only the image and
    // the four side files remain.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
             (QStringList{"KARTE.JGW", "KARTE.PRJ", "karte.jpg", "karte.jpg.aux.xml", "karte.map"}));
    // KARTE.PRJ's UTM text has been replaced, so it now reads as WGS 84.
    QCOMPARE(worldfile::crsOfText(fileBytes(dir.filePath("KARTE.PRJ"))), CrsKind::Wgs84);

    const std::optional<GdalInfo> info = gdalInfo(mapPath, &error);
    QVERIFY2(info && info->transform, qPrintable(error));
    QVERIFY(info->epsg4326);
    // The geotransform GDAL reads must come from our export, so its L0 matches the record's.
    QVERIFY(std::fabs(info->transform->L0 - workedExample().L0) < 1e-12);
}

void TestCalibrationExport::oneFailureLeavesTheOthersWritten()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString mapPath = dir.filePath("karte.bmp");
    QVERIFY(writeBytes(mapPath, bmpBytes(7, 6)));
    // A directory named like the .prj cannot be overwritten by a file, which makes only that one
    // write fail.
    QVERIFY(QDir(dir.path()).mkdir("karte.prj")); // cannot be replaced by a file

    const QList<ExportedFile> outcome = calibrationexport::writeGisAndOziFiles(mapPath, mapSize, workedExample());
    QCOMPARE(outcome.size(), 4);
    // Index 1 is the .prj in the fixed reporting order; its error text names the file.
    QCOMPARE(outcome[1].path, dir.filePath("karte.prj"));
    QVERIFY(!outcome[1].written);
    QVERIFY(outcome[1].error.contains(QStringLiteral("karte.prj")));
    QCOMPARE(writtenPaths(outcome), (QStringList{dir.filePath("karte.wld"), dir.filePath("karte.bmp.aux.xml"),
                                                 dir.filePath("karte.map")}));
    QVERIFY(QFileInfo(dir.filePath("karte.prj")).isDir());
    // No temporary file stays behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 5);
}

void TestCalibrationExport::nothingForAnUncalibratedMap_data()
{
    QTest::addColumn<CalibrationRecord>("record");
    QTest::addColumn<QSize>("size");
    // Each row is unusable in a different way: an empty record, B0 moved to 89.99 so the corners
    // lie beyond the pole, Bx and By zeroed so the transform cannot be inverted, and an empty
    // image size.
    QTest::newRow("uncalibrated") << CalibrationRecord{} << mapSize;
    CalibrationRecord beyondPole = workedExample();
    beyondPole.B0 = 89.99;
    QTest::newRow("corners beyond the pole") << beyondPole << mapSize;
    CalibrationRecord flat = workedExample();
    flat.By = 0;
    flat.Bx = 0;
    QTest::newRow("not invertible") << flat << mapSize;
    QTest::newRow("no image") << workedExample() << QSize();
}

void TestCalibrationExport::nothingForAnUncalibratedMap()
{
    QFETCH(CalibrationRecord, record);
    QFETCH(QSize, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString mapPath = dir.filePath("karte.bmp");
    QVERIFY(writeBytes(mapPath, bmpBytes(7, 6)));
    // `canExport` refuses all four rows, and the export then returns an empty list and leaves only
    // the image in the directory.
    QVERIFY(!calibrationexport::canExport(record, size));
    QVERIFY(calibrationexport::writeGisAndOziFiles(mapPath, size, record).isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"karte.bmp"});
}

void TestCalibrationExport::inTheMapsGrid_data()
{
    QTest::addColumn<GridChoice>("grid");
    QTest::addColumn<FitKind>("fit");
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("bend"); // metres of distortion at the sheet's edge
    QTest::addColumn<QByteArray>("crs"); // a part of the .prj
    const GridChoice utm33 = GridChoice::utm(33, false);
    // Each row gives a fit kind with its point count, the distortion in metres and a fragment the
    // .prj must contain.
    QTest::newRow("UTM 33N, affine, 4 points") << utm33 << FitKind::Affine << 4 << 0.0 << QByteArray("UTM zone 33N");
    QTest::newRow("UTM 33N, Helmert, 2 points") << utm33 << FitKind::Helmert << 2 << 0.0
                                                << QByteArray("UTM zone 33N");
    QTest::newRow("UTM 33N, second order, 9 points bent by 6 m")
        << utm33 << FitKind::Polynomial2 << 9 << 6.0 << QByteArray("UTM zone 33N");
    QTest::newRow("Křovák, affine, 5 points") << GridChoice::krovak() << FitKind::Affine << 5 << 0.0
                                              << QByteArray("S-JTSK");
    QTest::newRow("geographic, affine, 4 points")
        << GridChoice::geographic() << FitKind::Affine << 4 << 0.0 << worldfile::prjBytes();
}

// A calibration in the map's grid is exported in that grid: gdaltransform
// of the map to EPSG:4326 gives the full calibration's degrees to 1E-7 at
// any pixel, or, for a second-order fit held as the best affine, within the
// largest deviation that the world file's note names.
void TestCalibrationExport::inTheMapsGrid()
{
    QFETCH(GridChoice, grid);
    QFETCH(FitKind, fit);
    QFETCH(int, points);
    QFETCH(double, bend);
    QFETCH(QByteArray, crs);
    // The fit is made in UTM 33N from the sheet points, optionally bent, and then re-expressed in
    // the row's grid with `withGrid`.
    const FullCalibration c = FullCalibration(MapGrid::create(GridChoice::utm(33, false)), fit,
                                              sheetPoints(points, bend))
                                  .withGrid(MapGrid::create(grid));
    QVERIFY2(c.isUsable(), qPrintable(c.error()));
    ProgramState state;
    // The state carries the sheet's dimensions before `apply`, which returns an empty string on
    // success and must leave a full calibration in the state.
    state.mapView.mapWidth = sheetSize.width();
    state.mapView.mapHeight = sheetSize.height();
    QCOMPARE(controlpoints::apply(state, c), QString());
    QVERIFY(state.calibration.full);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString mapPath = dir.filePath("blatt.bmp");
    QVERIFY(writeBytes(mapPath, bmpBytes(7, 6)));
    const QList<ExportedFile> outcome = calibrationexport::writeGisAndOziFiles(mapPath, sheetSize, state.calibration);
    QCOMPARE(writtenPaths(outcome), (QStringList{dir.filePath("blatt.wld"), dir.filePath("blatt.prj"),
                                                 dir.filePath("blatt.bmp.aux.xml"), dir.filePath("blatt.map")}));
    QVERIFY2(fileBytes(dir.filePath("blatt.prj")).contains(crs), fileBytes(dir.filePath("blatt.prj")).constData());
    // `gridAffine` gives the affine written to the world file, with its largest deviation in
    // metres from the full calibration.
    const std::optional<calibrationexport::GridAffine> affine = calibrationexport::gridAffine(c, sheetSize);
    QVERIFY(affine);
    if (fit == FitKind::Polynomial2) {
        qInfo("second order fit exported as best affine: largest deviation %.3f m", affine->worstMetres);
        // With 6 m of bend the best affine cannot match within 0.5 m. The world file's note gives
        // the deviation with two decimals and a decimal comma; for example, 1.234 becomes "1,23".
        QVERIFY(affine->worstMetres > 0.5);
        QCOMPARE(outcome[0].note, QStringLiteral("Die Ausgleichung 2. Ordnung ist als beste affine Transformation "
                                                 "exportiert; größte Abweichung %1 m.")
                                      .arg(QString::number(affine->worstMetres, 'f', 2).replace(u'.', u',')));
    } else {
        QVERIFY(outcome[0].note.isEmpty());
    }

    QList<ImagePoint> pixels;
    // A 5 × 5 lattice of pixels with steps of 1181 and y offset by half a pixel, spread over the
    // sheet.
    for (int i = 0; i <= 4; ++i) {
        for (int j = 0; j <= 4; ++j)
            pixels << ImagePoint{1181.0 * i, 1181.0 * j + 0.5};
    }
    QString error;
    const std::optional<QList<GeoPoint>> gdal =
        gdalTransform(mapPath, pixels, {QStringLiteral("-t_srs"), QStringLiteral("EPSG:4326")}, &error);
    QVERIFY2(gdal, qPrintable(error));
    double worstDegrees = 0, worstMetres = 0;
    for (qsizetype i = 0; i < pixels.size(); ++i) {
        const std::optional<GeoPoint> ours = c.forward(pixels[i]);
        QVERIFY(ours);
        worstDegrees = std::max({worstDegrees, std::fabs(ours->longitude - gdal->at(i).longitude),
                                 std::fabs(ours->latitude - gdal->at(i).latitude)});
        worstMetres = std::max(worstMetres, geodesicDistance(*ours, gdal->at(i)));
    }
    qInfo("largest difference to gdaltransform: %.2g degrees, %.3g m", worstDegrees, worstMetres);
    // A second-order fit is allowed its reported deviation plus 1 mm; an exactly representable fit
    // must agree to 1E-7°.
    if (fit == FitKind::Polynomial2)
        QVERIFY(worstMetres <= affine->worstMetres + 0.001);
    else
        QVERIFY(worstDegrees < 1e-7);
}

// Runs the tests without a GUI; the moc include serves the Q_OBJECT class declared in this file.
QTEST_GUILESS_MAIN(TestCalibrationExport)
#include "tst_calibrationexport.moc"
