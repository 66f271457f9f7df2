/*
 * Checks the reader and writer for points files and the fit file kept beside them. A
 * FullCalibration written to a temporary file must read back with the same grid choice and exactly
 * the same points. A fixture file laid out as QGIS saves it must read as well. A table of
 * malformed byte arrays must each give a specific status and German reason, with no grid and no
 * points left in the result. Each data-driven case pairs a _data method that fills QTest columns
 * with a test method that fetches them by name.
 */
#include "core/files/pointsfile.h"
#include "support/testfiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace karte;
using namespace karte::test;

// QTest columns and QFETCH can only carry types known to the meta-type system, so both enums need
// these declarations before addColumn can use them.
Q_DECLARE_METATYPE(karte::GridChoice)
Q_DECLARE_METATYPE(karte::PointsFileStatus)

namespace {

// The exact second line a written file must hold, line feed included; refusesUnusableFiles also
// prepends it to hand-made inputs.
const QByteArray header = QByteArrayLiteral("mapX,mapY,sourceX,sourceY,enable,dX,dY,residual\n");

// Gives the first line of a points file for a grid, using the WKT that the grid itself produces,
// so test inputs carry a CRS the reader can map back to that grid.
QByteArray crsLine(const GridChoice& choice)
{
    // MapGrid::create returns an object used through ->, and its WKT is encoded as UTF-8 to match
    // the byte-level file content.
    return "#CRS: " + MapGrid::create(choice)->wkt().toUtf8() + '\n';
}

} // namespace

class TestPointsFile : public QObject {
    Q_OBJECT
private slots:
    void writesAndReadsBack_data();
    void writesAndReadsBack();
    void readsWhatQgisWrites();
    void refusesUnusableFiles_data();
    void refusesUnusableFiles();
    void fitFileBeside();
};

void TestPointsFile::writesAndReadsBack_data()
{
    QTest::addColumn<GridChoice>("choice");
    QTest::addColumn<QList<ReferencePoint>>("points");
    // A projected grid with one switched-off point whose target has fractional metres, to show
    // that fractions and the enable flag survive the round trip.
    QTest::newRow("UTM 33N, one point off")
        << GridChoice::utm(33, false)
        << QList<ReferencePoint>{{{472.375, 472.5}, {431000, 5644000}, true},
                                 {{4252.125, 480.25}, {439000, 5644000}, true},
                                 {{4250.5, 4252.875}, {439000, 5636000}, true},
                                 {{470.0, 4250.0}, {431000.5, 5636000.25}, false}};
    // Row 0 is the case where the negated sourceY must not become "-0"; the long decimals check
    // that no digits are lost in writing.
    QTest::newRow("geographic, a point at row 0")
        << GridChoice::geographic()
        << QList<ReferencePoint>{{{0, 0}, {14.0123456789012, 50.9345678901234}, true},
                                 {{4310.75, 4402.5}, {14.1251, 50.8412}, true}};
    QTest::newRow("Gauß-Krüger 4") << GridChoice::gaussKrueger(4)
                                   << QList<ReferencePoint>{{{10, 20}, {4600000, 5650000}, true},
                                                            {{5000, 30}, {4610000, 5650010}, true},
                                                            {{4990, 5000}, {4610010, 5640000}, true}};
}

// A save and a load give the grid and every point back exactly; the file
// has the CRS line, the header and sourceY as the negative row.
void TestPointsFile::writesAndReadsBack()
{
    QFETCH(GridChoice, choice);
    QFETCH(QList<ReferencePoint>, points);
    // defaultFit takes the point count, and isUsable must hold before anything is written, so a
    // failure here points at the calibration, not at the file code.
    const FullCalibration calibration(MapGrid::create(choice), FullCalibration::defaultFit(points.size()), points);
    QVERIFY2(calibration.isUsable(), qPrintable(calibration.error()));
    QTemporaryDir dir;
    // The points path is the image path with ".points" appended, as the next line checks.
    const QString path = pointsfile::pathFor(dir.filePath("karte.bmp"));
    QCOMPARE(path, dir.filePath("karte.bmp.points"));
    QString error;
    QVERIFY2(pointsfile::write(calibration, path, &error), qPrintable(error));
    const QList<QByteArray> lines = fileBytes(path).split('\n');
    QVERIFY(lines[0].startsWith("#CRS: "));
    QCOMPARE(lines[1] + '\n', header);
    QVERIFY(lines[2].split(',')[3].startsWith(points[0].pixel.y == 0 ? "0" : "-"));

    const PointsFileRead read = pointsfile::readFile(path);
    QCOMPARE(read.status, PointsFileStatus::Read);
    QCOMPARE(read.grid->choice(), choice);
    QCOMPARE(read.points.size(), points.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        QCOMPARE(read.points[i].pixel.x, points[i].pixel.x);
        QCOMPARE(read.points[i].pixel.y, points[i].pixel.y);
        // Reading negates sourceY again, so row 0 could come back as -0.0. That value equals 0.0
        // and passes the comparison above, but signbit still catches it.
        QVERIFY(!std::signbit(read.points[i].pixel.y));
        QCOMPARE(read.points[i].grid.east, points[i].grid.east);
        QCOMPARE(read.points[i].grid.north, points[i].grid.north);
        QCOMPARE(read.points[i].enabled, points[i].enabled);
    }
}

// A file as QGIS saves it: WKT2 on the CRS line, a point switched off.
void TestPointsFile::readsWhatQgisWrites()
{
    // KARTE_FIXTURES is a string literal naming the fixture folder, joined to the file name at
    // compile time.
    const PointsFileRead read =
        pointsfile::readFile(QStringLiteral(KARTE_FIXTURES "/points_utm33_wkt2_qgis.points"));
    QCOMPARE(read.status, PointsFileStatus::Read);
    // The WKT2 text on the CRS line must resolve to the same GridChoice that utm(33, false) gives.
    QCOMPARE(read.grid->choice(), GridChoice::utm(33, false));
    QCOMPARE(read.points.size(), 4);
    QCOMPARE(read.points[1].pixel.x, 4252.375);
    // The row is read back positive from the negated sourceY column.
    QCOMPARE(read.points[1].pixel.y, 472.5);
    QCOMPARE(read.points[1].grid.east, 439000.0);
    QVERIFY(!read.points[3].enabled);
}

void TestPointsFile::refusesUnusableFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<PointsFileStatus>("status");
    QTest::addColumn<QString>("reason");
    const QByteArray utm = crsLine(GridChoice::utm(33, false));
    const QByteArray two = "431000,5644000,472,-472,1,0,0,0\n439000,5644000,4252,-472,1,0,0,0\n";
    const QString notPoints = QStringLiteral("Das ist keine Passpunktdatei (erwartet: „#CRS: “ und "
                                             "„mapX,mapY,sourceX,sourceY,…“).");
    // Builds the reason text for a bad value on a given line.
    auto bad = [](int line) {
        return QStringLiteral("Die Passpunktdatei hat in Zeile %1 keinen brauchbaren Wert.").arg(line);
    };
    QTest::newRow("empty") << QByteArray() << PointsFileStatus::NotPointsFile << notPoints;
    // The size 9 is passed explicitly because the literal begins with a NUL byte, which would
    // otherwise end the array at once.
    QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe#CRS\x01\n\x02", 9) << PointsFileStatus::NotPointsFile
                                    << notPoints;
    // A header and valid points are not enough: without the "#CRS: " first line the bytes are not
    // a points file.
    QTest::newRow("no CRS line (older QGIS)") << header + two << PointsFileStatus::NotPointsFile << notPoints;
    QTest::newRow("a world file") << QByteArray("2.1\n0\n0\n-2.1\n430000\n5645000\n") << PointsFileStatus::NotPointsFile
                                  << notPoints;
    // A CRS that parses as WKT but matches no known grid is a different status from a missing CRS
    // line.
    QTest::newRow("unknown CRS")
        << "#CRS: PROJCS[\"Nirgendwo\",GEOGCS[\"x\"]]\n" + header + two << PointsFileStatus::UnknownCrs
        << QStringLiteral("Das Koordinatensystem der Passpunktdatei ist unbrauchbar: Das Koordinatensystem ist nicht "
                          "bekannt.");
    // An empty CRS text gives the same status and reason as an unknown one.
    QTest::newRow("empty CRS") << "#CRS: \n" + header + two << PointsFileStatus::UnknownCrs
                               << QStringLiteral("Das Koordinatensystem der Passpunktdatei ist unbrauchbar: Das "
                                                 "Koordinatensystem ist nicht bekannt.");
    // One unparsable field is enough to refuse the whole file.
    QTest::newRow("not a number") << utm + header + two + "431000,abc,1,-1,1,0,0,0\n" << PointsFileStatus::BadValue
                                  << bad(5);
    QTest::newRow("NaN") << utm + header + "nan,5644000,472,-472,1,0,0,0\n" + two << PointsFileStatus::BadValue << bad(3);
    // 1E400 overflows a double. This line has only five fields, so the trailing dX, dY and
    // residual fields are optional.
    QTest::newRow("1E400") << utm + header + two + "1E400,5644000,472,-472,1\n" << PointsFileStatus::BadValue << bad(5);
    // 1E12 is a valid double but is refused as a pixel column.
    QTest::newRow("huge") << utm + header + "431000,5644000,1E12,-472,1\n" + two << PointsFileStatus::BadValue << bad(3);
    // In a geographic grid, 91 in the second field is refused even though the number parses.
    QTest::newRow("latitude 91 in degrees") << crsLine(GridChoice::geographic()) + header + "14,91,0,0,1\n14.1,50,9,-9,1\n"
                                            << PointsFileStatus::BadValue << bad(3);
    // Three fields are fewer than the five a point line needs.
    QTest::newRow("three fields") << utm + header + "431000,5644000,472\n" + two << PointsFileStatus::BadValue << bad(3);
    // Only 2 is shown refused here; the rows around it use 1 and 0.
    QTest::newRow("enable is 2") << utm + header + "431000,5644000,472,-472,2\n" + two << PointsFileStatus::BadValue
                                 << bad(3);
    // Parsing succeeds, but fewer than two enabled points give a separate status.
    QTest::newRow("one point") << utm + header + "431000,5644000,472,-472,1,0,0,0\n" << PointsFileStatus::TooFewPoints
                               << QStringLiteral("Die Passpunktdatei hat weniger als zwei eingeschaltete Punkte.");
    // Switched-off points do not count toward the minimum of two.
    QTest::newRow("two, one off") << utm + header + "431000,5644000,472,-472,1\n439000,5644000,4252,-472,0\n"
                                  << PointsFileStatus::TooFewPoints
                                  << QStringLiteral("Die Passpunktdatei hat weniger als zwei eingeschaltete Punkte.");
}

void TestPointsFile::refusesUnusableFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(PointsFileStatus, status);
    QFETCH(QString, reason);
    // read works on bytes without touching a file.
    const PointsFileRead read = pointsfile::read(bytes);
    QCOMPARE(read.status, status);
    QCOMPARE(read.reason, reason);
    // Every refusal must leave neither a grid nor any points for a caller to use by mistake.
    QVERIFY(!read.grid);
    QVERIFY(read.points.isEmpty());
}

void TestPointsFile::fitFileBeside()
{
    QTemporaryDir dir;
    const QString points = dir.filePath("karte.bmp.points");
    // The fit path is the points path with ".fit" appended.
    const QString fit = pointsfile::fitPathFor(points);
    QCOMPARE(fit, dir.filePath("karte.bmp.points.fit"));
    // No fit file exists yet, so readFit yields an empty result.
    QVERIFY(!pointsfile::readFit(fit));
    for (FitKind kind : {FitKind::Helmert, FitKind::Affine, FitKind::Polynomial2}) {
        // Each kind is written over the previous one, so each check reads only the latest write.
        QVERIFY(pointsfile::writeFit(kind, fit));
        QCOMPARE(pointsfile::readFit(fit), kind);
    }
    // The loop ends with Polynomial2, which is stored as the word "Polynom2" and a line feed.
    QCOMPARE(fileBytes(fit), QByteArray("Polynom2\n"));
    QVERIFY(writeBytes(fit, "Spline\n"));
    // A word that names no kind reads as empty, just like a missing file.
    QVERIFY(!pointsfile::readFit(fit));
}

// QTEST_GUILESS_MAIN runs the tests without a GUI application, and the .moc include supplies the
// meta-object code for the Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(TestPointsFile)
#include "tst_pointsfile.moc"
