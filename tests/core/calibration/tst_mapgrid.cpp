/*
 * Checks the map-grid conversions against PROJ's command-line tools. Each `agreesWithCs2cs` row
 * builds a MapGrid from a GridChoice and converts its points to the grid and back, comparing with
 * cs2cs, which is fed through stdin by `runTool`; geodesic distances are checked against geod. The
 * remaining tests cover the proposed UTM zone, display names, the exact German error texts for
 * refused grids, the WKT round trip, and a geographic grid that passes coordinates through
 * unchanged. Both helpers parse cs2cs output line by line. If any line lacks two fields, they fail
 * and hand back the whole raw output as the error text.
 */
#include "core/calibration/mapgrid.h"
#include "support/gistools.h"

#include <QTest>

#include <cmath>

using namespace karte;
using namespace karte::test;

// Registering GridChoice as a metatype lets QTest data columns and QFETCH carry it.
Q_DECLARE_METATYPE(karte::GridChoice)

namespace {

// cs2cs from EPSG:4326 (latitude first) to `target`: easting, northing.
// cs2cs writes the target's axes in the order its definition gives them
// (northing first for Gauß-Krüger); `northFirst` turns them.
std::optional<QList<GridPoint>> cs2csToGrid(int target, bool northFirst, const QList<GeoPoint>& points, QString* error)
{
    // One "latitude longitude" line per point, written with 17 significant digits so each double
    // reaches cs2cs without rounding.
    QByteArray input;
    for (const GeoPoint& p : points)
        input += QByteArray::number(p.latitude, 'g', 17) + ' ' + QByteArray::number(p.longitude, 'g', 17) + '\n';
    // `-d 6` asks for six decimals, micrometres for metre grids, far finer than the 1 mm tolerance
    // the test applies.
    const std::optional<QByteArray> out =
        runTool(QStringLiteral("cs2cs"),
                {QStringLiteral("-d"), QStringLiteral("6"), QStringLiteral("EPSG:4326"), QStringLiteral("EPSG:%1").arg(target)},
                error, input);
    if (!out)
        return std::nullopt;
    QList<GridPoint> result;
    // Trimming first keeps the final newline from producing an empty last line, which would fail
    // the two-field check; `simplified` collapses cs2cs's tabs and spaces so `split(' ')` yields
    // the fields, of which only the first two are used.
    for (const QByteArray& line : out->trimmed().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 2) {
            *error = QString::fromLatin1(*out);
            return std::nullopt;
        }
        // With `northFirst` the first field is the northing, so the two are swapped into
        // GridPoint's east, north order.
        result.append(northFirst ? GridPoint{f[1].toDouble(), f[0].toDouble()} : GridPoint{f[0].toDouble(), f[1].toDouble()});
    }
    return result;
}

// cs2cs from `source` (axes in its order) to EPSG:4326: longitude, latitude.
std::optional<QList<GeoPoint>> cs2csToDegrees(int source, bool northFirst, const QList<GridPoint>& points, QString* error)
{
    QByteArray input;
    for (const GridPoint& p : points) {
        // The input must follow the source CRS's own axis order, so a north-first grid gets its
        // northing written first.
        const double first = northFirst ? p.north : p.east;
        const double second = northFirst ? p.east : p.north;
        input += QByteArray::number(first, 'f', 6) + ' ' + QByteArray::number(second, 'f', 6) + '\n';
    }
    const std::optional<QByteArray> out =
        runTool(QStringLiteral("cs2cs"),
                {QStringLiteral("-d"), QStringLiteral("12"), QStringLiteral("EPSG:%1").arg(source), QStringLiteral("EPSG:4326")},
                error, input);
    if (!out)
        return std::nullopt;
    QList<GeoPoint> result;
    for (const QByteArray& line : out->trimmed().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 2) {
            *error = QString::fromLatin1(*out);
            return std::nullopt;
        }
        // EPSG:4326 output comes latitude first, while `GeoPoint::at` takes longitude first, hence
        // field 1 before field 0.
        result.append(GeoPoint::at(f[1].toDouble(), f[0].toDouble()));
    }
    return result;
}

} // namespace

// Each `_data` slot supplies rows to the slot of the same name without the suffix; QTest runs the
// test once per row.
class TestMapGrid : public QObject {
    Q_OBJECT
private slots:
    void agreesWithCs2cs_data();
    void agreesWithCs2cs();
    void geodesicAgreesWithGeod();
    void proposesUtmZone_data();
    void proposesUtmZone();
    void namesTheGrid_data();
    void namesTheGrid();
    void refusesUnknownGrids_data();
    void refusesUnknownGrids();
    void wktNamesTheGridAgain_data();
    void wktNamesTheGridAgain();
    void geographicConvertsNothing();
};

void TestMapGrid::agreesWithCs2cs_data()
{
    QTest::addColumn<GridChoice>("choice");
    QTest::addColumn<QList<GeoPoint>>("points");
    QTest::addColumn<bool>("northFirst");
    // Three points shared by several rows, so different grids are checked on the same positions.
    const QList<GeoPoint> saxony{GeoPoint::at(14.1, 50.9), GeoPoint::at(13.7373, 51.0504), GeoPoint::at(12.3, 50.4)};
    QTest::newRow("UTM 33N") << GridChoice::utm(33, false) << saxony << false;
    // Zone 33 begins at 12° E: points on both sides of its edge, the western
    // ones 3.0° and more from its meridian.
    QTest::newRow("UTM 33N at its western edge")
        << GridChoice::utm(33, false)
        << QList<GeoPoint>{GeoPoint::at(11.999, 50.9), GeoPoint::at(12.0, 50.9), GeoPoint::at(12.001, 50.9),
                           GeoPoint::at(11.5, 47.3)} << false;
    // 12.2° E lies east of zone 32's edge at 12° E, so zone 32 must convert a point outside its
    // own zone just as cs2cs does.
    QTest::newRow("UTM 32N east of its edge") << GridChoice::utm(32, false) << QList<GeoPoint>{GeoPoint::at(12.2, 50.9)} << false;
    QTest::newRow("UTM 19S") << GridChoice::utm(19, true) << QList<GeoPoint>{GeoPoint::at(-70.1, -33.4)} << false;
    // Gauß-Krüger rows are north-first because cs2cs writes their northing first.
    QTest::newRow("Gauß-Krüger 4 (DHDN, datum shift)") << GridChoice::gaussKrueger(4) << saxony << true;
    QTest::newRow("Gauß-Krüger 5 (DHDN)") << GridChoice::gaussKrueger(5) << QList<GeoPoint>{GeoPoint::at(14.9, 51.2)} << true;
    QTest::newRow("S-JTSK Křovák") << GridChoice::krovak()
                                   << QList<GeoPoint>{GeoPoint::at(14.1, 50.9), GeoPoint::at(14.42, 50.08)} << false;
    QTest::newRow("EPSG:25833 (ETRS89 UTM)") << GridChoice::fromEpsg(25833) << saxony << false;
    // LAEA Europe is also north-first, like Gauß-Krüger.
    QTest::newRow("EPSG:3035 (LAEA Europe)") << GridChoice::fromEpsg(3035) << saxony << true;
}

// Both directions against PROJ's own command, to 1 mm and 1E-8°.
void TestMapGrid::agreesWithCs2cs()
{
    QFETCH(GridChoice, choice);
    QFETCH(QList<GeoPoint>, points);
    QFETCH(bool, northFirst);
    QString error;
    // `create` returns null and fills `error` when the choice cannot be built.
    const std::shared_ptr<const MapGrid> grid = MapGrid::create(choice, &error);
    QVERIFY2(grid, qPrintable(error));
    const std::optional<QList<GridPoint>> theirs = cs2csToGrid(choice.epsgCode(), northFirst, points, &error);
    QVERIFY2(theirs, qPrintable(error));
    for (qsizetype i = 0; i < points.size(); ++i) {
        const std::optional<GridPoint> ours = grid->toGrid(points[i]);
        QVERIFY(ours);
        // Tolerance 1E-3 in grid units, i.e. 1 mm for these metre grids.
        QVERIFY2(std::fabs(ours->east - theirs->at(i).east) < 1e-3 && std::fabs(ours->north - theirs->at(i).north) < 1e-3,
                 qPrintable(QStringLiteral("%1: ours %2 %3, cs2cs %4 %5").arg(i)
                                .arg(ours->east, 0, 'f', 4).arg(ours->north, 0, 'f', 4)
                                .arg(theirs->at(i).east, 0, 'f', 4).arg(theirs->at(i).north, 0, 'f', 4)));
    }
    // And back, from the grid coordinates cs2cs wrote (to 1E-8°, 1 mm).
    const std::optional<QList<GeoPoint>> degrees = cs2csToDegrees(choice.epsgCode(), northFirst, *theirs, &error);
    QVERIFY2(degrees, qPrintable(error));
    for (qsizetype i = 0; i < points.size(); ++i) {
        const std::optional<GeoPoint> back = grid->toDegrees(theirs->at(i));
        QVERIFY(back);
        QVERIFY2(std::fabs(back->longitude - degrees->at(i).longitude) < 1e-8
                     && std::fabs(back->latitude - degrees->at(i).latitude) < 1e-8,
                 qPrintable(QStringLiteral("%1: back %2 %3").arg(i).arg(back->longitude, 0, 'g', 12)
                                .arg(back->latitude, 0, 'g', 12)));
    }
    // Whole arrays in place give the same.
    QList<double> x, y;
    for (const GeoPoint& p : points) {
        x << p.longitude;
        y << p.latitude;
    }
    // The `size_t` casts are needed because `qsizetype` is signed and `std::span` takes an
    // unsigned extent.
    QVERIFY(grid->toGrid(std::span(x.data(), size_t(x.size())), std::span(y.data(), size_t(y.size()))));
    for (qsizetype i = 0; i < points.size(); ++i)
        QVERIFY(std::fabs(x[i] - theirs->at(i).east) < 1e-3 && std::fabs(y[i] - theirs->at(i).north) < 1e-3);
}

void TestMapGrid::geodesicAgreesWithGeod()
{
    // The pairs run from a few metres to nearly antipodal, the range where geodesic solvers differ
    // most.
    const QList<std::pair<GeoPoint, GeoPoint>> pairs{
        {GeoPoint::at(14.1, 50.9), GeoPoint::at(14.3, 50.8)},
        {GeoPoint::at(14.1, 50.9), GeoPoint::at(14.1000301, 50.9000198)}, // about 3 m
        {GeoPoint::at(-70.1, -33.4), GeoPoint::at(13.4, 52.5)},           // across the world
        {GeoPoint::at(0, 0), GeoPoint::at(179.5, 0.3)},                   // nearly antipodal
    };
    QByteArray input;
    for (const auto& [a, b] : pairs) {
        // geod expects "lat1 lon1 lat2 lon2" per line, latitude first like the cs2cs input.
        input += QByteArray::number(a.latitude, 'g', 17) + ' ' + QByteArray::number(a.longitude, 'g', 17) + ' '
                 + QByteArray::number(b.latitude, 'g', 17) + ' ' + QByteArray::number(b.longitude, 'g', 17) + '\n';
    }
    QString error;
    // `-I` makes geod solve the inverse problem; `+units=m` makes the distance come out in metres.
    const std::optional<QByteArray> out = runTool(
        QStringLiteral("geod"), {QStringLiteral("+ellps=WGS84"), QStringLiteral("-I"), QStringLiteral("+units=m")}, &error,
        input);
    QVERIFY2(out, qPrintable(error));
    const QList<QByteArray> lines = out->trimmed().split('\n');
    QCOMPARE(lines.size(), pairs.size());
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        // geod ends each line with the distance after the two azimuths, so the last field is
        // taken.
        const double theirs = lines[i].simplified().split(' ').last().toDouble();
        const double ours = geodesicDistance(pairs[i].first, pairs[i].second);
        QVERIFY2(std::fabs(ours - theirs) < 1e-3, qPrintable(QStringLiteral("%1: ours %2, geod %3").arg(i)
                                                                  .arg(ours, 0, 'f', 4).arg(theirs, 0, 'f', 4)));
    }
}

void TestMapGrid::proposesUtmZone_data()
{
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<int>("epsg");
    // Expected codes follow EPSG's UTM numbering on WGS 84: 326zz north of the equator, 327zz
    // south. For example, 14.1° E gives (14.1 + 180) / 6 = 32.35, which means zone 33, i.e. 32633.
    QTest::newRow("Saxony") << 14.1 << 50.9 << 32633;
    // A point exactly on 12° E belongs to the eastern zone 33; 11.9999° E still belongs to zone
    // 32.
    QTest::newRow("just west of 12° E") << 11.9999 << 50.9 << 32632;
    QTest::newRow("on 12° E") << 12.0 << 50.9 << 32633;
    QTest::newRow("Chile") << -70.1 << -33.4 << 32719;
    // Both +180° and −180° are expected in zone 1, while 179.99° falls in zone 60.
    QTest::newRow("180° E is zone 1") << 180.0 << 10.0 << 32601;
    QTest::newRow("-180° is zone 1") << -180.0 << 10.0 << 32601;
    QTest::newRow("just west of 180°") << 179.99 << 10.0 << 32660;
}

void TestMapGrid::proposesUtmZone()
{
    QFETCH(double, longitude);
    QFETCH(double, latitude);
    QFETCH(int, epsg);
    QCOMPARE(proposeUtm(GeoPoint::at(longitude, latitude)).epsgCode(), epsg);
}

void TestMapGrid::namesTheGrid_data()
{
    QTest::addColumn<GridChoice>("choice");
    QTest::addColumn<QString>("name");
    QTest::newRow("UTM north") << GridChoice::utm(33, false) << QStringLiteral("UTM 33N");
    QTest::newRow("UTM south") << GridChoice::utm(7, true) << QStringLiteral("UTM 7S");
    QTest::newRow("Gauß-Krüger") << GridChoice::gaussKrueger(4) << QStringLiteral("Gauß-Krüger 4");
    // Built by aggregate initialisation instead of `fromEpsg`, and named by its code alone.
    QTest::newRow("EPSG") << GridChoice{GridKind::Epsg, 0, false, 25833} << QStringLiteral("EPSG:25833");
}

void TestMapGrid::namesTheGrid()
{
    QFETCH(GridChoice, choice);
    QFETCH(QString, name);
    QCOMPARE(choice.displayName(), name);
}

void TestMapGrid::refusesUnknownGrids_data()
{
    QTest::addColumn<GridChoice>("choice");
    QTest::addColumn<QString>("reason");
    // The messages are compared verbatim, so any change to MapGrid's wording must be carried into
    // these rows.
    QTest::newRow("unknown code") << GridChoice::fromEpsg(99999) << QStringLiteral("EPSG:99999 ist PROJ nicht bekannt.");
    QTest::newRow("geographic CRS") << GridChoice::fromEpsg(4258)
                                    << QStringLiteral("EPSG:4258 ist kein projiziertes Koordinatensystem.");
    QTest::newRow("negative code") << GridChoice::fromEpsg(-5) << QStringLiteral("EPSG:-5 ist kein gültiger Code.");
    // Zones outside 1–60 for UTM and 2–5 for Gauß-Krüger are refused, as the messages state.
    QTest::newRow("UTM zone 61") << GridChoice::utm(61, false) << QStringLiteral("Die UTM-Zone 61 gibt es nicht (1 bis 60).");
    QTest::newRow("Gauß-Krüger zone 6") << GridChoice::gaussKrueger(6)
                                        << QStringLiteral("Die Gauß-Krüger-Zone 6 gibt es hier nicht (2 bis 5).");
}

void TestMapGrid::refusesUnknownGrids()
{
    QFETCH(GridChoice, choice);
    QFETCH(QString, reason);
    QString error;
    QVERIFY(!MapGrid::create(choice, &error));
    QCOMPARE(error, reason);
}

void TestMapGrid::wktNamesTheGridAgain_data()
{
    QTest::addColumn<GridChoice>("choice");
    QTest::newRow("geographic") << GridChoice::geographic();
    QTest::newRow("UTM 33N") << GridChoice::utm(33, false);
    QTest::newRow("UTM 19S") << GridChoice::utm(19, true);
    QTest::newRow("Gauß-Krüger 4") << GridChoice::gaussKrueger(4);
    QTest::newRow("Křovák") << GridChoice::krovak();
    QTest::newRow("EPSG:25833") << GridChoice::fromEpsg(25833);
}

// The WKT is one line and leads back to the same grid.
void TestMapGrid::wktNamesTheGridAgain()
{
    QFETCH(GridChoice, choice);
    // No error pointer is passed here; a null grid simply fails the QVERIFY.
    const std::shared_ptr<const MapGrid> grid = MapGrid::create(choice);
    QVERIFY(grid);
    const QString wkt = grid->wkt();
    QVERIFY(!wkt.isEmpty());
    QVERIFY(!wkt.contains(u'\n'));
    QString error;
    const std::shared_ptr<const MapGrid> again = MapGrid::fromWkt(wkt, &error);
    QVERIFY2(again, qPrintable(error + u' ' + wkt));
    // The round trip must give back the same GridChoice under `operator==`, not just an equivalent
    // CRS.
    QCOMPARE(again->choice(), choice);
}

void TestMapGrid::geographicConvertsNothing()
{
    const std::shared_ptr<const MapGrid> grid = MapGrid::create(GridChoice::geographic());
    QVERIFY(grid && grid->isGeographic());
    const std::optional<GridPoint> g = grid->toGrid(GeoPoint::at(14.123456789, 50.987654321));
    QVERIFY(g);
    // A geographic grid leaves the degrees as they are: east carries the longitude, north the
    // latitude.
    QCOMPARE(g->east, 14.123456789);
    QCOMPARE(g->north, 50.987654321);
    QString error;
    // Malformed WKT yields the generic "unknown coordinate system" message instead of a parser
    // detail.
    QVERIFY(!MapGrid::fromWkt(QStringLiteral("GEOGCS[kaputt"), &error));
    QCOMPARE(error, QStringLiteral("Das Koordinatensystem ist nicht bekannt."));
}

// Runs the tests under a QCoreApplication; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestMapGrid)
#include "tst_mapgrid.moc"
