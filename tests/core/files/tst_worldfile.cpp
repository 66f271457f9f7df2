/*
 * Checks world-file handling against GDAL's own tools. It covers reading the six numbers from many
 * text layouts and refusing malformed or singular files with a status and line. It also checks
 * that the world file beside a map is found in the order GDAL searches, and how a coordinate
 * system is classified from .prj text or a side file. Most tests build a map image and side files
 * in a temporary directory, run gdal_translate, gdalinfo, gdaltransform or gdalsrsinfo through the
 * support helpers, and compare their geotransform, points or EPSG code with the results of
 * worldfile and besidemap. The writer tests go the other way: they write a world file, .prj and
 * side file, and GDAL must read back the same transform and EPSG:4326.
 */
#include "core/files/besidemap.h"
#include "core/files/worldfile.h"
#include "support/gistools.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace karte;
using namespace karte::test;

// Registering these types lets the QTest data tables carry them as columns and lets QFETCH pull
// them back out.
Q_DECLARE_METATYPE(karte::WorldFileStatus)
Q_DECLARE_METATYPE(karte::CrsKind)
Q_DECLARE_METATYPE(karte::WorldFileUnits)
Q_DECLARE_METATYPE(karte::GeoTransform)

namespace {

// Width and height in pixels passed to unitsOf, so each of its cases is judged on the corners of a
// 7000 by 6000 pixel map.
constexpr QSize mapSize{7000, 6000};

// The map image in the format its extension names: a BMP written as bytes,
// the others converted from it by GDAL.
bool writeMapImage(const QString& path, QString* error)
{
    // Only the lower-cased suffix picks the path, so KARTE.BMP and karte.bmp are both written
    // directly as bytes.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"bmp")
        return writeBytes(path, bmpBytes(7, 6));
    // Other formats go through a temporary BMP next to the target, which is converted and then
    // deleted, so the pixels are the same 7 by 6 bitmap whatever the format.
    const QString bmp = path + QStringLiteral(".source.bmp");
    if (!writeBytes(bmp, bmpBytes(7, 6)))
        return false;
    // Both .jpg and .jpeg start with jp and become JPEG, png becomes PNG, and any other suffix,
    // such as tif or tiff, becomes GTiff.
    const QString format = suffix.startsWith(u"jp") ? QStringLiteral("JPEG")
                           : suffix == u"png"       ? QStringLiteral("PNG")
                                                    : QStringLiteral("GTiff");
    const QStringList args{QStringLiteral("-q"), QStringLiteral("-of"), format, bmp, path};
    // When this returns false, callers print error through QVERIFY2, so the tool's complaint ends
    // up in the failure message.
    const bool ok = runTool(QStringLiteral("gdal_translate"), args, error).has_value();
    QFile::remove(bmp);
    // Removing path.aux.xml as well leaves no side file beside the map, so later GDAL reads and
    // crsBesideMap see only the files a test writes itself.
    QFile::remove(path + QStringLiteral(".aux.xml"));
    return ok;
}

// A world file whose upper-left centre longitude tells which file it is.
QByteArray taggedWorldFile(int tag)
{
    // GDAL's origin is the pixel corner, half a pixel left of the centre value C. For tag 10, C is
    // 10.0005 and the corner longitude is 10.0005 - 0.001/2 = 10.0, so rounding gdalinfo's L0
    // gives the tag back. The same shift turns F = 50.9995 into a corner latitude of 51.0.
    return QStringLiteral("0.001\n0\n0\n-0.001\n%1.0005\n50.9995\n").arg(tag).toLatin1();
}

} // namespace

// Test slots that QTest runs in declaration order; each data-driven slot is run once per row of
// its matching _data slot.
class TestWorldFile : public QObject {
    Q_OBJECT
private slots:
    void readsShapes_data();
    void readsShapes();
    void refusesBadFiles_data();
    void refusesBadFiles();
    void candidatesInGdalOrder_data();
    void candidatesInGdalOrder();
    void agreesWithGdal_data();
    void agreesWithGdal();
    void crsOfText_data();
    void crsOfText();
    void crsBesideMap_data();
    void crsBesideMap();
    void unitsOf_data();
    void unitsOf();
    void writerBytes();
    void writtenFilesReadByGdal_data();
    void writtenFilesReadByGdal();
};

// D and B are zero in every row, so readsShapes checks them once without a column. The rows vary
// line ends (LF, CR LF, CR alone, none at the end), separators, exponents, signs, a byte order
// mark, over-long decimals and trailing text.
void TestWorldFile::readsShapes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("A");
    QTest::addColumn<double>("E");
    QTest::addColumn<double>("C");
    QTest::addColumn<double>("F");
    QTest::newRow("written by GDAL: ten decimals, LF") << fixtureBytes("worldfile_gdal_degrees.wld") << 0.001
                                                       << -0.001 << 14.0005 << 50.9995;
    QTest::newRow("CR LF, exponents") << QByteArray("1.5E-05\r\n0\r\n0\r\n-1.25e-5\r\n14.1\r\n50.9\r\n") << 1.5e-05
                                      << -1.25e-05 << 14.1 << 50.9;
    QTest::newRow("all on one line, tabs") << QByteArray("0.5\t0 0\t-0.25  7 8") << 0.5 << -0.25 << 7.0 << 8.0;
    QTest::newRow("blank lines, blanks, no last line end")
        << QByteArray("\n\n  2 \n\n 0\n0 \n -2\n\n100.5\n  -45.25") << 2.0 << -2.0 << 100.5 << -45.25;
    QTest::newRow("byte order mark, plus signs") << QByteArray("\xEF\xBB\xBF+1\n+0\n-0\n-1\n+.5\n5.\n") << 1.0 << -1.0
                                                 << 0.5 << 5.0;
    QTest::newRow("25 significant digits")
        << QByteArray("0.0000142714285714285714285714\n0\n0\n-0.00000900007200000000000001\n"
                      "14.08777124999999999999999\n50.94439800000000000000001\n")
        << 1.42714285714285714e-05 << -9.000072e-06 << 14.08777125 << 50.944398;
    QTest::newRow("text after the six numbers is ignored")
        << QByteArray("1\n0\n0\n-1\n3\n4\nerstellt von Hand\n") << 1.0 << -1.0 << 3.0 << 4.0;
    QTest::newRow("CR alone") << QByteArray("1\r0\r0\r-1\r3\r4\r") << 1.0 << -1.0 << 3.0 << 4.0;
}

// Every row must read with status Read and a values record. QCOMPARE on doubles allows a small
// relative fuzz, so long decimal inputs only need to match the nearest double within it.
void TestWorldFile::readsShapes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(double, A);
    QFETCH(double, E);
    QFETCH(double, C);
    QFETCH(double, F);
    const WorldFileReadResult result = worldfile::read(bytes);
    QCOMPARE(result.status, WorldFileStatus::Read);
    QVERIFY(result.values);
    QCOMPARE(result.values->A, A);
    QCOMPARE(result.values->E, E);
    QCOMPARE(result.values->C, C);
    QCOMPARE(result.values->F, F);
    QCOMPARE(result.values->D, 0.0);
    // Only the byte-order-mark row has -0, on the third line, which is B; an equality test against
    // 0.0 cannot see the sign of a zero, so signbit is used.
    QVERIFY(!std::signbit(result.values->B)); // "-0" reads as 0
}

// line is the line where reading stopped, counted from 1. For too few values it is one past the
// last number: 1 for empty input, and 6 after five numbers with CR LF counting as one line end.
// For a bad value it is the line holding it, and it is 0 for Singular, which concerns the six
// values as a whole.
void TestWorldFile::refusesBadFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<WorldFileStatus>("status");
    QTest::addColumn<int>("line");
    using S = WorldFileStatus;
    QTest::newRow("empty") << QByteArray() << S::TooFewValues << 1;
    QTest::newRow("five numbers") << QByteArray("1\n0\n0\n-1\n3\n") << S::TooFewValues << 6;
    QTest::newRow("five numbers, CR LF") << QByteArray("1\r\n0\r\n0\r\n-1\r\n3\r\n") << S::TooFewValues << 6;
    QTest::newRow("decimal comma") << QByteArray("0,001\n0\n0\n-0,001\n14\n51\n") << S::BadValue << 1;
    QTest::newRow("text on line 3") << QByteArray("1\n0\nnull\n-1\n3\n4\n") << S::BadValue << 3;
    QTest::newRow("nan") << QByteArray("1\n0\n0\n-1\nnan\n4\n") << S::BadValue << 5;
    QTest::newRow("inf") << QByteArray("1\n0\n0\n-1\n3\ninf\n") << S::BadValue << 6;
    QTest::newRow("beyond double") << QByteArray("1\n0\n0\n1E400\n3\n4\n") << S::BadValue << 4;
    QTest::newRow("number with unit") << QByteArray("1m\n0\n0\n-1\n3\n4\n") << S::BadValue << 1;
    QTest::newRow("binary garbage") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << S::BadValue << 1;
    // The explicit length keeps the embedded NUL in the array; a NUL inside the fifth line makes
    // that line a bad value instead of a short number 3.
    QTest::newRow("NUL inside a number") << QByteArray("1\n0\n0\n-1\n3\0" "5\n4\n", 15) << S::BadValue << 5;
    // Rows are in world-file order A, D, B, E. Here A = 0, D = 1, B = 0 and E = -1, so A*E - B*D =
    // 0. In the next row, 1*4 - 2*2 = 0 as well.
    QTest::newRow("A and B zero") << QByteArray("0\n1\n0\n-1\n3\n4\n") << S::Singular << 0;
    QTest::newRow("rows and columns parallel") << QByteArray("1\n2\n2\n4\n3\n4\n") << S::Singular << 0;
    QTest::newRow("all zero") << QByteArray("0 0 0 0 0 0") << S::Singular << 0;
    QTest::newRow("steps beyond double when squared") << QByteArray("1E300\n0\n0\n-1E300\n3\n4\n") << S::Singular << 0;
}

// Every refused file must leave values empty, so a caller can test values alone. Status and line
// must both match the row.
void TestWorldFile::refusesBadFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(WorldFileStatus, status);
    QFETCH(int, line);
    const WorldFileReadResult result = worldfile::read(bytes);
    QCOMPARE(result.status, status);
    QCOMPARE(result.line, line);
    QVERIFY(!result.values);
}

// Each row lists, in order, the names offered for that extension: the three-letter form, the
// extension plus w, for JPEG also .jpw, and .wld last.
void TestWorldFile::candidatesInGdalOrder_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<QStringList>("candidates");
    // Names some programs use that GDAL does not read for that extension.
    QTest::addColumn<QStringList>("decoys");
    QTest::newRow("bmp") << "karte.bmp" << QStringList{"karte.bpw", "karte.bmpw", "karte.wld"}
                         << QStringList{"karte.bmw"};
    QTest::newRow("jpg") << "karte.jpg" << QStringList{"karte.jgw", "karte.jpgw", "karte.jpw", "karte.wld"}
                         << QStringList{"karte.jpegw"};
    QTest::newRow("jpeg") << "karte.jpeg" << QStringList{"karte.jgw", "karte.jpegw", "karte.jpw", "karte.wld"}
                          << QStringList{"karte.jpgw"};
    QTest::newRow("png") << "karte.png" << QStringList{"karte.pgw", "karte.pngw", "karte.wld"}
                         << QStringList{"karte.pnw"};
    QTest::newRow("tif") << "karte.tif" << QStringList{"karte.tfw", "karte.tifw", "karte.wld"}
                         << QStringList{"karte.tiffw"};
    QTest::newRow("tiff") << "karte.tiff" << QStringList{"karte.tfw", "karte.tiffw", "karte.wld"}
                          << QStringList{"karte.tifw"};
    // An upper-case map name keeps its base name, but every candidate extension is lower case.
    QTest::newRow("upper-case map name") << "BLATT12.PNG"
                                         << QStringList{"BLATT12.pgw", "BLATT12.pngw", "BLATT12.wld"}
                                         << QStringList{};
}

// With a world file under every name, the one we take is the one GDAL
// takes; then that one goes, and so on down the list. Files GDAL does not
// read are never taken.
void TestWorldFile::candidatesInGdalOrder()
{
    QFETCH(QString, map);
    QFETCH(QStringList, candidates);
    QFETCH(QStringList, decoys);
    // A fresh temporary directory per row keeps files from earlier rows out of the search; it is
    // deleted when dir goes out of scope.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString mapPath = dir.filePath(map);
    QString error;
    QVERIFY2(writeMapImage(mapPath, &error), qPrintable(error));

    QStringList expected;
    for (const QString& name : candidates)
        expected << dir.filePath(name);
    // Before any world file exists, worldFileCandidates already returns the full ordered list as
    // paths inside the directory.
    QCOMPARE(besidemap::worldFileCandidates(mapPath), expected);

    // Tags 10, 11, 12 and so on follow list order, so the tag GDAL reports names the candidate it
    // chose.
    for (qsizetype i = 0; i < candidates.size(); ++i)
        QVERIFY(writeBytes(dir.filePath(candidates[i]), taggedWorldFile(int(10 + i))));
    for (const QString& decoy : decoys)
        QVERIFY(writeBytes(dir.filePath(decoy), taggedWorldFile(99)));

    // Each pass checks that GDAL, findWorldFiles and worldFilePathForWriting all pick candidate i,
    // then deletes that file so candidate i + 1 comes first in the next pass.
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const std::optional<GdalInfo> info = gdalInfo(mapPath, &error);
        // The failure message joins the tool error with gdalinfo's text when there is any.
        QVERIFY2(info && info->transform, qPrintable(error + QString::fromUtf8(info ? info->text : QByteArray())));
        // lround turns the corner longitude, for example 10.0 for tag 10, into the integer tag.
        const int gdalTag = int(std::lround(info->transform->L0));
        QCOMPARE(gdalTag, int(10 + i));
        const QStringList ours = besidemap::findWorldFiles(mapPath);
        QCOMPARE(ours.constFirst(), dir.filePath(candidates[i]));
        // While some candidate exists, the writer names the one that would be read, so a rewrite
        // replaces the file GDAL uses instead of adding a second one.
        QCOMPARE(besidemap::worldFilePathForWriting(mapPath), dir.filePath(candidates[i]));
        QVERIFY(QFile::remove(dir.filePath(candidates[i])));
    }
    // With only decoys left, nothing is found, and the writer falls back to the last candidate,
    // the .wld name. gdalinfo reports no transform, which shows GDAL ignores the decoys too.
    QVERIFY(besidemap::findWorldFiles(mapPath).isEmpty());
    QCOMPARE(besidemap::worldFilePathForWriting(mapPath), expected.constLast());
    const std::optional<GdalInfo> info = gdalInfo(mapPath, &error);
    QVERIFY2(info, qPrintable(error));
    QVERIFY(!info->transform);
}

// Rows pair a map name with the world-file name placed beside it. They cover rotation terms,
// 17-digit and over-long decimals, CR LF, and case mismatch between map and world file.
void TestWorldFile::agreesWithGdal_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("worldFile");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("written by GDAL") << "karte.bmp" << "karte.wld" << fixtureBytes("worldfile_gdal_degrees.wld");
    QTest::newRow("rotated, 17 digits, CR LF")
        << "karte.bmp" << "karte.bpw"
        << QByteArray("1.4271400088909984e-04\r\n1.2571930165306572e-05\r\n1.9935279875737615e-05\r\n"
                      "-9.0000721008982509e-05\r\n14.087794632045231\r\n50.944349640347744\r\n");
    QTest::newRow("upper-case names, LF only")
        << "BLATT12.BMP" << "BLATT12.BPW"
        << QByteArray("0.000027777777777778\n0.000000000000000000\n0.000000000000000000\n"
                      "-0.000018518518518519\n9.500013888888889\n48.249990740740741\n");
    QTest::newRow("upper-case world file beside a lower-case map")
        << "karte.png" << "KARTE.PGW" << QByteArray("2.5E-5\n-1.5E-6\n-1.75E-6\n-2.0E-5\n-70.5\n-33.25\n");
    QTest::newRow("many decimals, blanks")
        << "karte.jpg" << "karte.jgw"
        << QByteArray("  0.0000172413793103448275862069  \n  0.0000000000000000000000000001\n"
                      "  -0.0000000000000000000000000001\n  -0.0000111111111111111111111111\n"
                      "  179.50000862068965517241379\n  -89.49999444444444444444\n");
}

// gdalinfo's geotransform for the map equals ours to 1E-12, and
// gdaltransform gives our forward transform to 1E-9 degrees.
void TestWorldFile::agreesWithGdal()
{
    QFETCH(QString, map);
    QFETCH(QString, worldFile);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString mapPath = dir.filePath(map);
    QString error;
    QVERIFY2(writeMapImage(mapPath, &error), qPrintable(error));
    QVERIFY(writeBytes(dir.filePath(worldFile), bytes));

    const QStringList found = besidemap::findWorldFiles(mapPath);
    // findWorldFiles must return exactly this one file, spelled as written on disk even when its
    // case differs from the map's.
    QCOMPARE(found, QStringList{dir.filePath(worldFile)});
    const WorldFileReadResult read = worldfile::readFile(found.constFirst());
    QCOMPARE(read.status, WorldFileStatus::Read);
    // toGeoTransform moves the pixel-centre values C and F to the corner origin GDAL reports, so
    // the two transforms can be compared coefficient by coefficient.
    const GeoTransform ours = worldfile::toGeoTransform(*read.values);

    const std::optional<GdalInfo> info = gdalInfo(mapPath, &error);
    QVERIFY2(info && info->transform, qPrintable(error));
    // transformMismatch returns an empty string when all six coefficients agree within 1e-12, and
    // otherwise a description used as the failure message.
    const QString mismatch = transformMismatch(ours, *info->transform, 1e-12);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    // The corners (0, 0) and (7000, 6000) plus fractional pixels test the forward model away from
    // whole pixels; they need not lie inside the 7 by 6 image written above.
    const QList<ImagePoint> pixels{{0, 0}, {7000, 6000}, {3500.5, 17.25}, {6999.5, 0.5}};
    const std::optional<QList<GeoPoint>> gdal = gdalTransform(mapPath, pixels, {}, &error);
    QVERIFY2(gdal, qPrintable(error));
    for (qsizetype i = 0; i < pixels.size(); ++i) {
        const GeoPoint g = ours.forward(pixels[i].x, pixels[i].y);
        QVERIFY(std::fabs(g.longitude - gdal->at(i).longitude) < 1e-9);
        QVERIFY(std::fabs(g.latitude - gdal->at(i).latitude) < 1e-9);
    }
}

// WGS 84 in degrees counts as Wgs84 in every spelling tried: WKT 1 and 2, any keyword case, EPSG
// code, URN, OGC:CRS84, PROJ string, or with a byte order mark. Projected, geocentric and compound
// systems, other datums, and text that does not parse count as Other; only blank text is None.
void TestWorldFile::crsOfText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<CrsKind>("kind");
    using K = CrsKind;
    QTest::newRow("our .prj") << worldfile::prjBytes() << K::Wgs84;
    QTest::newRow("ESRI .prj") << fixtureBytes("prj_esri_wgs84.prj") << K::Wgs84;
    QTest::newRow("WKT 1, lines and indents")
        << QByteArray("GEOGCS[\"WGS 84\",\n    DATUM[\"WGS_1984\",\n"
                      "        SPHEROID[\"WGS 84\",6378137,298.257223563]],\n"
                      "    PRIMEM[\"Greenwich\",0],\n    UNIT[\"degree\",0.0174532925199433]]\n")
        << K::Wgs84;
    QTest::newRow("WKT 2 with ensemble")
        << QByteArray("GEOGCRS[\"WGS 84\",ENSEMBLE[\"World Geodetic System 1984 ensemble\",MEMBER[\"World Geodetic "
                      "System 1984 (G2139)\"],ELLIPSOID[\"WGS 84\",6378137,298.257223563]],CS[ellipsoidal,2],"
                      "ID[\"EPSG\",4326]]")
        << K::Wgs84;
    QTest::newRow("WKT 2 with a realisation as datum")
        << QByteArray("GEOGCRS[\"WGS 84 (G1762)\",DATUM[\"World Geodetic System 1984 (G1762)\",ELLIPSOID[\"WGS 84\","
                      "6378137,298.257223563]],CS[ellipsoidal,2]]")
        << K::Wgs84;
    QTest::newRow("lower-case keywords") << QByteArray("geogcs[\"wgs 84\",datum[\"wgs_1984\"]]") << K::Wgs84;
    QTest::newRow("EPSG code") << QByteArray(" EPSG:4326\r\n") << K::Wgs84;
    QTest::newRow("EPSG code, lower case") << QByteArray("epsg:4326") << K::Wgs84;
    QTest::newRow("URN") << QByteArray("urn:ogc:def:crs:EPSG::4326") << K::Wgs84;
    QTest::newRow("OGC:CRS84") << QByteArray("OGC:CRS84") << K::Wgs84;
    QTest::newRow("PROJ string") << QByteArray("+proj=longlat +datum=WGS84 +no_defs") << K::Wgs84;
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF") + worldfile::prjBytes() << K::Wgs84;
    QTest::newRow("nothing") << QByteArray(" \r\n\t") << K::None;
    QTest::newRow("UTM in WGS 84")
        << QByteArray("PROJCS[\"WGS 84 / UTM zone 32N\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\"]],UNIT[\"metre\",1]]")
        << K::Other;
    QTest::newRow("WKT 2 projected") << QByteArray("PROJCRS[\"ETRS89 / UTM zone 32N\",BASEGEOGCRS[\"ETRS89\"]]")
                                     << K::Other;
    QTest::newRow("ETRS89 in degrees")
        << QByteArray("GEOGCS[\"ETRS89\",DATUM[\"European_Terrestrial_Reference_System_1989\",SPHEROID[\"GRS 1980\","
                      "6378137,298.257222101,AUTHORITY[\"EPSG\",\"7019\"]],TOWGS84[0,0,0,0,0,0,0]]]")
        << K::Other;
    // WGS 84 occurs here only inside the TOWGS84 keyword, which must not be taken as the system's
    // own name.
    QTest::newRow("DHDN named WGS 84 nowhere but in TOWGS84")
        << QByteArray("GEOGCS[\"DHDN\",DATUM[\"Deutsches_Hauptdreiecksnetz\",SPHEROID[\"Bessel 1841\",6377397.155,"
                      "299.1528128],TOWGS84[598.1,73.7,418.2,0.202,0.045,-2.455,6.7]]]")
        << K::Other;
    QTest::newRow("geocentric WGS 84")
        << QByteArray("GEODCRS[\"WGS 84\",DATUM[\"World Geodetic System 1984\"],CS[Cartesian,3]]") << K::Other;
    QTest::newRow("other EPSG code") << QByteArray("EPSG:25832") << K::Other;
    QTest::newRow("PROJ string, projected") << QByteArray("+proj=utm +zone=32 +datum=WGS84") << K::Other;
    QTest::newRow("PROJ string, other datum") << QByteArray("+proj=longlat +datum=potsdam") << K::Other;
    QTest::newRow("compound") << QByteArray("COMPD_CS[\"WGS 84 + EGM96\",GEOGCS[\"WGS 84\"]]") << K::Other;
    QTest::newRow("a word") << QByteArray("Gauss-Krueger") << K::Other;
    QTest::newRow("brackets without keyword") << QByteArray("[\"WGS 84\"]") << K::Other;
    QTest::newRow("unclosed quote") << QByteArray("GEOGCS[\"WGS 84") << K::Other;
    QTest::newRow("binary garbage") << QByteArray("\x01\xFF[\0\"", 5) << K::Other;
}

void TestWorldFile::crsOfText()
{
    QFETCH(QByteArray, text);
    QFETCH(CrsKind, kind);
    QCOMPARE(worldfile::crsOfText(text), kind);
}

// decidedBy names the file that settled the answer, relative to the temporary directory; empty
// means no file did. A side file with an SRS wins over the .prj, and the .prj is used when the
// side file has no SRS or does not parse.
void TestWorldFile::crsBesideMap_data()
{
    QTest::addColumn<QByteArray>("auxXml"); // beside karte.bmp; empty: none
    QTest::addColumn<QByteArray>("prj");
    QTest::addColumn<CrsKind>("kind");
    QTest::addColumn<QString>("decidedBy");
    using K = CrsKind;
    const QByteArray utm = "PROJCS[\"WGS 84 / UTM zone 32N\",GEOGCS[\"WGS 84\"]]";
    QTest::newRow("none") << QByteArray() << QByteArray() << K::None << "";
    QTest::newRow("ours") << worldfile::auxXmlBytes() << worldfile::prjBytes() << K::Wgs84 << "karte.bmp.aux.xml";
    QTest::newRow(".prj alone") << QByteArray() << fixtureBytes("prj_esri_wgs84.prj") << K::Wgs84 << "karte.prj";
    QTest::newRow("side file written by GDAL, WKT escaped") << fixtureBytes("auxxml_gdal_wgs84.aux.xml")
                                                            << QByteArray() << K::Wgs84 << "karte.bmp.aux.xml";
    QTest::newRow("side file in UTM by GDAL") << fixtureBytes("auxxml_gdal_utm32.aux.xml") << QByteArray() << K::Other
                                              << "karte.bmp.aux.xml";
    // GDAL takes the side file and reads no .prj for a BMP.
    QTest::newRow("side file before .prj") << worldfile::auxXmlBytes() << utm << K::Wgs84 << "karte.bmp.aux.xml";
    QTest::newRow("side file without SRS: the .prj")
        << QByteArray("<PAMDataset><Metadata/></PAMDataset>") << utm << K::Other << "karte.prj";
    QTest::newRow("broken side file: the .prj")
        << QByteArray("<PAMDataset><SRS>EPSG:25832</SRS>") << worldfile::prjBytes() << K::Wgs84 << "karte.prj";
    // A side file whose root is not PAMDataset is passed over, and with no .prj the result is
    // None.
    QTest::newRow("side file of another kind") << QByteArray("<kml><SRS>EPSG:4326</SRS></kml>") << QByteArray()
                                               << K::None << "";
    // The SRS here exists only through nested entity references; the expected None with no
    // decidedBy shows they are not turned into a system.
    QTest::newRow("entity expansion")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE PAMDataset [<!ENTITY a \"EPSG:4326\">"
                      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                      "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]><PAMDataset><SRS>&f;</SRS></PAMDataset>")
        << QByteArray() << K::None << "";
    // An SRS that could come only from a file outside the side file also yields None and no path.
    QTest::newRow("external entity")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE PAMDataset [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
                      "<PAMDataset><SRS>&x;</SRS></PAMDataset>")
        << QByteArray() << K::None << "";
}

void TestWorldFile::crsBesideMap()
{
    QFETCH(QByteArray, auxXml);
    QFETCH(QByteArray, prj);
    QFETCH(CrsKind, kind);
    QFETCH(QString, decidedBy);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString map = dir.filePath("karte.bmp");
    QVERIFY(writeBytes(map, bmpBytes(7, 6)));
    if (!auxXml.isEmpty())
        QVERIFY(writeBytes(dir.filePath("karte.bmp.aux.xml"), auxXml));
    if (!prj.isEmpty())
        QVERIFY(writeBytes(dir.filePath("karte.prj"), prj));
    // path starts non-empty, so the test catches crsBesideMap leaving an old value in place when
    // nothing decides.
    QString path = QStringLiteral("stale");
    QCOMPARE(worldfile::crsBesideMap(map, &path), kind);
    QCOMPARE(path, decidedBy.isEmpty() ? QString() : dir.filePath(decidedBy));
}

// unitsOf judges the map's corners. For saxony the right edge is 14 + 2e-5 * 7000 = 14.14 and the
// bottom is 51 - 1.5e-5 * 6000 = 50.91, so it is Degrees. utm starts at 400000 and is OutOfRange
// unless a system is named Other, which gives OtherCrs before any range check.
void TestWorldFile::unitsOf_data()
{
    QTest::addColumn<GeoTransform>("transform");
    QTest::addColumn<CrsKind>("crs");
    QTest::addColumn<WorldFileUnits>("units");
    using K = CrsKind;
    using U = WorldFileUnits;
    const GeoTransform saxony{14.0, 2e-5, 0, 51.0, 0, -1.5e-5};
    const GeoTransform utm{400000, 10, 0, 5650000, 0, -10};
    // 0.1° per pixel from 175° E: the right edge at 875° E, the bottom at
    // 49° S; across the date line within 360° at 0.001° per pixel.
    const GeoTransform coarse{175, 0.1, 0, 51, 0, -0.0001};
    // dateLine reaches 175 + 0.001 * 7000 = 182 at its right edge; with no CRS file that longitude
    // makes it OutOfRange, while a WGS 84 file accepts it.
    const GeoTransform dateLine{175, 0.001, 0, -10, 0, -0.001};
    QTest::newRow("degrees, no file") << saxony << K::None << U::Degrees;
    QTest::newRow("degrees, WGS 84 file") << saxony << K::Wgs84 << U::Degrees;
    QTest::newRow("degrees, other system named") << saxony << K::Other << U::OtherCrs;
    QTest::newRow("metres, no file") << utm << K::None << U::OutOfRange;
    QTest::newRow("metres, WGS 84 file") << utm << K::Wgs84 << U::OutOfRange;
    QTest::newRow("metres, other system named") << utm << K::Other << U::OtherCrs;
    QTest::newRow("beyond 180° only at the far corner") << dateLine << K::None << U::OutOfRange;
    QTest::newRow("across the date line, WGS 84 file") << dateLine << K::Wgs84 << U::Degrees;
    QTest::newRow("beyond 360°, WGS 84 file") << coarse << K::Wgs84 << U::OutOfRange;
    // The bottom edge reaches -89.99 - 1e-5 * 6000 = -90.05, past the pole, so even a WGS 84 file
    // cannot make it Degrees.
    QTest::newRow("south pole passed at the bottom")
        << GeoTransform{14, 1e-5, 0, -89.99, 0, -1e-5} << K::Wgs84 << U::OutOfRange;
}

void TestWorldFile::unitsOf()
{
    QFETCH(GeoTransform, transform);
    QFETCH(CrsKind, crs);
    QFETCH(WorldFileUnits, units);
    QCOMPARE(worldfile::unitsOf(transform, crs, mapSize.width(), mapSize.height()), units);
}

void TestWorldFile::writerBytes()
{
    // A user locale with a decimal comma changes nothing.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German));
    // GeoTransform lists L0, Lx, Ly, B0, Bx, By, and the file is written as A = Lx, D = Bx, B =
    // Ly, E = By. Then C = L0 + (Lx + Ly)/2 = 14.0877698 + 0.000071357 + 0.00000996764 =
    // 14.08785112464, and F = B0 + (Bx + By)/2 = 50.944353785605.
    const GeoTransform t{14.0877698, 1.42714E-04, 1.993528E-05, 50.9443925, 1.257193E-05, -9.000072E-05};
    const QByteArray bytes = worldfile::worldFileBytes(t);
    // The old default is restored before any QCOMPARE. A failing compare returns early and would
    // otherwise leave German set for the tests that follow.
    QLocale::setDefault(before);
    // C's "%.17g": 17 significant digits, trailing zeros dropped.
    QCOMPARE(bytes, QByteArray("0.000142714\r\n"
                               "1.2571929999999999e-05\r\n"
                               "1.9935280000000001e-05\r\n"
                               "-9.0000720000000002e-05\r\n"
                               "14.08785112464\r\n"
                               "50.944353785605003\r\n"));
    // Read back, the transform is the one written, to the last bit or one
    // rounding of the half-pixel shift.
    const GeoTransform back = worldfile::toGeoTransform(*worldfile::read(bytes).values);
    // Lx and By pass through the text at 17 digits unchanged, while L0 and B0 allow about two
    // units in the last place of a number near 14 or near 51.
    QCOMPARE(back.Lx, t.Lx);
    QCOMPARE(back.By, t.By);
    QVERIFY(std::fabs(back.L0 - t.L0) <= 2e-15 * 14);
    QVERIFY(std::fabs(back.B0 - t.B0) <= 2e-15 * 51);
    // Negative zeros come out as 0, and the half-pixel shift shows plainly: C = -0 + (1 + -0)/2 =
    // 0.5 and F = 0 + (-0 - 1)/2 = -0.5.
    QCOMPARE(worldfile::worldFileBytes(GeoTransform{-0.0, 1, -0.0, 0, -0.0, -1}),
             QByteArray("1\r\n0\r\n0\r\n-1\r\n0.5\r\n-0.5\r\n"));
}

// Rows cover north-up and rotated transforms, both hemispheres, and the BMP, PNG and JPEG
// candidate lists.
void TestWorldFile::writtenFilesReadByGdal_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<GeoTransform>("transform");
    QTest::newRow("north-up BMP") << "karte.bmp" << GeoTransform{13.5, 2.5e-5, 0, 51.25, 0, -1.6e-5};
    QTest::newRow("rotated PNG") << "karte.png" << GeoTransform{14.0877697522496, 1.42714E-04, 1.993528E-05,
                                                                50.9443925, 1.257193E-05, -9.000072E-05};
    QTest::newRow("rotated JPEG, west and south")
        << "karte.jpg" << GeoTransform{-70.123456789, 1.7e-5, -3.1e-6, -33.456789, -2.9e-6, -1.5e-5};
}

// World file, .prj and side file as we write them: GDAL reports EPSG:4326
// and our geotransform to 1E-12.
void TestWorldFile::writtenFilesReadByGdal()
{
    QFETCH(QString, map);
    QFETCH(GeoTransform, transform);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString mapPath = dir.filePath(map);
    QString error;
    QVERIFY2(writeMapImage(mapPath, &error), qPrintable(error));
    // No world file exists yet, so worldFilePathForWriting gives the last candidate, the .wld
    // name, as candidatesInGdalOrder shows.
    QVERIFY(writeBytes(besidemap::worldFilePathForWriting(mapPath), worldfile::worldFileBytes(transform)));
    QVERIFY(writeBytes(besidemap::prjPathFor(mapPath), worldfile::prjBytes()));
    QVERIFY(writeBytes(besidemap::auxXmlPathFor(mapPath), worldfile::auxXmlBytes()));

    const std::optional<GdalInfo> info = gdalInfo(mapPath, &error);
    QVERIFY2(info && info->transform, qPrintable(error));
    // gdalinfo's raw report is the failure message when it does not name EPSG:4326.
    QVERIFY2(info->epsg4326, info->text.constData());
    const QString mismatch = transformMismatch(transform, *info->transform, 1e-12);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    // GDAL itself names the .prj's system EPSG:4326.
    const std::optional<QByteArray> srs =
        runTool(QStringLiteral("gdalsrsinfo"), {QStringLiteral("-o"), QStringLiteral("epsg"),
                                                besidemap::prjPathFor(mapPath)}, &error);
    QVERIFY2(srs, qPrintable(error));
    // trimmed removes surrounding whitespace, such as the newline after the code.
    QCOMPARE(srs->trimmed(), QByteArray("EPSG:4326"));
}

// Runs the tests with a non-GUI application object, since nothing here draws.
QTEST_GUILESS_MAIN(TestWorldFile)
#include "tst_worldfile.moc"
