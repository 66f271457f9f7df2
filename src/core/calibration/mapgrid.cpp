/*
 * Wraps PROJ to convert between a map's grid and WGS 84 degrees. create() turns a GridChoice into
 * an EPSG code, then loads that projected CRS and a transformation to EPSG:4326 in the grid's own
 * quiet context. The geographic grid gets no PROJ objects, so its conversions leave the values as
 * they are. fromWkt() works out a WKT text's EPSG code and hands it to create(). The destructor
 * frees the transformation and the CRS before the context they were made in, while
 * geodesicDistance() and metresPerDegree() work directly on the WGS 84 ellipsoid.
 */
#include "core/calibration/mapgrid.h"

#include <QByteArray>

#include <geodesic.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace karte {

namespace {

// WGS 84 semi-major axis in metres and flattening, shared by the geodesic and the curvature radii
// below.
constexpr double wgs84A = 6378137.0;
constexpr double wgs84F = 1 / 298.257223563;

// A context that keeps PROJ's messages off the terminal: an unknown code is
// a normal outcome here, told in German by the caller.
PJ_CONTEXT* quietContext()
{
    PJ_CONTEXT* context = proj_context_create();
    proj_log_level(context, PJ_LOG_NONE);
    return context;
}

bool isProjected(PJ* crs)
{
    const PJ_TYPE type = proj_get_type(crs);
    return type == PJ_TYPE_PROJECTED_CRS;
}

bool isGeographicCrs(PJ* crs)
{
    const PJ_TYPE type = proj_get_type(crs);
    // Both 2D and 3D geographic systems count, so a latitude/longitude system with height is
    // recognised as well.
    return type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS;
}

} // namespace

int GridChoice::epsgCode() const
{
    switch (kind) {
    case GridKind::Geographic:
        return 4326;
    case GridKind::Utm:
        // Zone 33 north gives 32633 and zone 33 south 32733; a zone outside 1..60 gives 0, which
        // create() reports as a missing zone.
        return zone >= 1 && zone <= 60 ? (south ? 32700 : 32600) + zone : 0;
    case GridKind::GaussKrueger:
        // Zones 2..5 give 31466..31469, e.g. zone 4 gives 31468; any other zone gives 0.
        return zone >= 2 && zone <= 5 ? 31464 + zone : 0;
    case GridKind::Krovak:
        return 5514;
    case GridKind::Epsg:
        return epsg;
    }
    // Reached only for a kind value outside the enumeration.
    return 0;
}

QString GridChoice::displayName() const
{
    switch (kind) {
    case GridKind::Geographic:
        return QStringLiteral("Geographisch");
    case GridKind::Utm:
        return QStringLiteral("UTM %1%2").arg(zone).arg(QChar(south ? u'S' : u'N'));
    case GridKind::GaussKrueger:
        return QStringLiteral("Gauß-Krüger %1").arg(zone);
    case GridKind::Krovak:
        return QStringLiteral("S-JTSK Křovák");
    case GridKind::Epsg:
        break;
    }
    // The Epsg kind falls through to here.
    return QStringLiteral("EPSG:%1").arg(epsg);
}

// Inverse of epsgCode(), so a code of a named grid gets that choice and its display name.
GridChoice GridChoice::fromEpsg(int code)
{
    if (code == 4326)
        return geographic();
    if (code >= 32601 && code <= 32660)
        return utm(code - 32600, false);
    if (code >= 32701 && code <= 32760)
        return utm(code - 32700, true);
    if (code >= 31466 && code <= 31469)
        return gaussKrueger(code - 31464);
    if (code == 5514)
        return krovak();
    // Any other code becomes an Epsg choice; its zone is not used.
    return {GridKind::Epsg, 0, false, code};
}

GridChoice proposeUtm(GeoPoint position)
{
    // fmod keeps the sign of its first argument, so a negative remainder is moved up: longitude
    // 13.4 gives 193.4 and zone floor(32.23) + 1 = 33; longitude −190 gives −10, then 350, and
    // zone 59.
    double longitude = std::fmod(position.longitude + 180.0, 360.0);
    if (longitude < 0)
        longitude += 360.0;
    int zone = int(std::floor(longitude / 6.0)) + 1;
    // A tiny negative remainder plus 360 can round to exactly 360, which would give zone 61; the
    // clamp keeps the zone in 1..60.
    zone = std::clamp(zone, 1, 60);
    // Latitude exactly 0 counts as north.
    return GridChoice::utm(zone, position.latitude < 0);
}

MapGrid::MapGrid(const GridChoice& choice)
    : _choice(choice)
{
}

MapGrid::~MapGrid()
{
    // The transformation and the CRS are destroyed before the context they belong to.
    if (_toDegrees)
        proj_destroy(_toDegrees);
    if (_crs)
        proj_destroy(_crs);
    if (_context)
        proj_context_destroy(_context);
}

std::shared_ptr<const MapGrid> MapGrid::create(const GridChoice& choice, QString* error)
{
    auto fail = [error](const QString& why) -> std::shared_ptr<const MapGrid> {
        if (error)
            *error = why;
        return nullptr;
    };
    // new rather than make_shared because the constructor is private. The grid owns each PROJ
    // object from the moment it is made, so on every failure path below the destructor of the
    // dropped pointer frees what was made so far.
    std::shared_ptr<MapGrid> grid(new MapGrid(choice));
    if (choice.kind == GridKind::Geographic)
        return grid;
    const int code = choice.epsgCode();
    // Only an out-of-range zone or a non-positive Epsg code ends up here; the third message covers
    // the Epsg kind.
    if (code <= 0) {
        return fail(choice.kind == GridKind::Utm ? QStringLiteral("Die UTM-Zone %1 gibt es nicht (1 bis 60).").arg(choice.zone)
                    : choice.kind == GridKind::GaussKrueger
                        ? QStringLiteral("Die Gauß-Krüger-Zone %1 gibt es hier nicht (2 bis 5).").arg(choice.zone)
                        : QStringLiteral("EPSG:%1 ist kein gültiger Code.").arg(code));
    }
    grid->_context = quietContext();
    const QByteArray text = QByteArray::number(code);
    grid->_crs = proj_create_from_database(grid->_context, "EPSG", text.constData(), PJ_CATEGORY_CRS, 0, nullptr);
    if (!grid->_crs)
        return fail(QStringLiteral("EPSG:%1 ist PROJ nicht bekannt.").arg(code));
    // Geographic and other non-projected codes are refused here.
    if (!isProjected(grid->_crs))
        return fail(QStringLiteral("EPSG:%1 ist kein projiziertes Koordinatensystem.").arg(code));
    PJ* wgs84 = proj_create_from_database(grid->_context, "EPSG", "4326", PJ_CATEGORY_CRS, 0, nullptr);
    if (!wgs84)
        return fail(QStringLiteral("PROJ findet EPSG:4326 nicht (proj.db fehlt?)."));
    // No area of use and no options are passed, so PROJ picks the operation on its own.
    PJ* raw = proj_create_crs_to_crs_from_pj(grid->_context, grid->_crs, wgs84, nullptr, nullptr);
    proj_destroy(wgs84);
    if (!raw)
        return fail(QStringLiteral("PROJ kennt keinen Weg von EPSG:%1 nach WGS 84.").arg(code));
    // Easting and longitude first, whatever order the two CRS define.
    grid->_toDegrees = proj_normalize_for_visualization(grid->_context, raw);
    // The normalized transformation is a separate object, so the raw one is freed in either case.
    proj_destroy(raw);
    if (!grid->_toDegrees)
        return fail(QStringLiteral("PROJ kennt keinen Weg von EPSG:%1 nach WGS 84.").arg(code));
    return grid;
}

std::shared_ptr<const MapGrid> MapGrid::fromWkt(const QString& wkt, QString* error)
{
    PJ_CONTEXT* context = quietContext();
    const QByteArray text = wkt.toUtf8();
    // An empty text gives no CRS without calling PROJ and ends in the "nicht bekannt" message.
    PJ* crs = text.isEmpty() ? nullptr : proj_create(context, text.constData());
    int code = 0;
    bool geographic = false;
    if (crs && (isProjected(crs) || isGeographicCrs(crs))) {
        geographic = isGeographicCrs(crs);
        // The code the text names itself (AUTHORITY or ID) comes first: WKT1
        // carries no axis order, and PROJ then rates its own code lower.
        const char* authority = proj_get_id_auth_name(crs, 0);
        if (authority && QByteArray(authority) == "EPSG") {
            if (const char* c = proj_get_id_code(crs, 0))
                code = QByteArray(c).toInt();
        }
        int* confidence = nullptr;
        // PROJ is asked to identify the CRS only when the text carries no EPSG identifier.
        // Candidates are tried in list order, skipping those with confidence below 70, and the
        // first whose identifier has a code is taken.
        PJ_OBJ_LIST* found = code != 0 ? nullptr : proj_identify(context, crs, "EPSG", nullptr, &confidence);
        if (found) {
            for (int i = 0; i < proj_list_get_count(found) && code == 0; ++i) {
                if (confidence[i] < 70)
                    continue;
                PJ* candidate = proj_list_get(context, found, i);
                if (const char* c = proj_get_id_code(candidate, 0))
                    code = QByteArray(c).toInt();
                proj_destroy(candidate);
            }
            proj_int_list_destroy(confidence);
            proj_list_destroy(found);
        }
    }
    if (crs)
        proj_destroy(crs);
    // Only the code and the geographic flag pass on; create() builds its own context.
    proj_context_destroy(context);
    // A geographic CRS with any other code, or with none, falls to the error below.
    if (geographic && (code == 4326 || code == 4258 || code == 4979)) // WGS 84 or ETRS89
        return create(GridChoice::geographic(), error);
    // create() may still fail, e.g. when PROJ has no way from that code to WGS 84.
    if (!geographic && code > 0)
        return create(GridChoice::fromEpsg(code), error);
    if (error) {
        *error = geographic ? QStringLiteral("Das geographische Koordinatensystem ist nicht WGS 84.")
                            : QStringLiteral("Das Koordinatensystem ist nicht bekannt.");
    }
    return nullptr;
}

bool MapGrid::transform(int direction, std::span<double> x, std::span<double> y) const
{
    // Both spans must be equal in length, because the same count is handed to PROJ for each.
    if (x.size() != y.size())
        return false;
    // The geographic grid has no transformation: its coordinates already are degrees and stay as
    // they are; empty spans also succeed.
    if (!_toDegrees || x.empty())
        return true;
    proj_errno_reset(_toDegrees);
    // Contiguous doubles, so the stride is sizeof(double); no third coordinate or time is given.
    const size_t converted = proj_trans_generic(_toDegrees, PJ_DIRECTION(direction), x.data(), sizeof(double), x.size(),
                                                y.data(), sizeof(double), y.size(), nullptr, 0, 0, nullptr, 0, 0);
    if (converted != x.size())
        return false;
    // PROJ marks a failed point with infinite values, so a matching count is not enough; one
    // non-finite point fails the whole call while the other points stay converted.
    for (size_t i = 0; i < x.size(); ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]))
            return false;
    }
    return true;
}

bool MapGrid::toDegrees(std::span<double> eastLongitude, std::span<double> northLatitude) const
{
    // The transformation runs from the grid's CRS to EPSG:4326, so forward means grid to degrees
    // and inverse the reverse.
    return transform(PJ_FWD, eastLongitude, northLatitude);
}

bool MapGrid::toGrid(std::span<double> longitudeEast, std::span<double> latitudeNorth) const
{
    return transform(PJ_INV, longitudeEast, latitudeNorth);
}

std::optional<GeoPoint> MapGrid::toDegrees(GridPoint grid) const
{
    double x = grid.east, y = grid.north;
    // One point is passed as spans of length one.
    if (!toDegrees(std::span(&x, 1), std::span(&y, 1)))
        return std::nullopt;
    return GeoPoint::at(x, y);
}

std::optional<GridPoint> MapGrid::toGrid(GeoPoint degrees) const
{
    double x = degrees.longitude, y = degrees.latitude;
    if (!toGrid(std::span(&x, 1), std::span(&y, 1)))
        return std::nullopt;
    return GridPoint{x, y};
}

QString MapGrid::wkt() const
{
    // A projected grid uses its own context and CRS; the geographic grid has none, so a temporary
    // context and EPSG:4326 are made and freed below.
    PJ_CONTEXT* context = _context;
    PJ* crs = _crs;
    PJ_CONTEXT* own = nullptr;
    if (!crs) { // geographic: EPSG:4326
        own = quietContext();
        context = own;
        crs = proj_create_from_database(own, "EPSG", "4326", PJ_CATEGORY_CRS, 0, nullptr);
    }
    const char* options[] = {"MULTILINE=NO", nullptr};
    // When PROJ cannot write the CRS as GDAL's WKT1 it returns null and WKT2 2019 is tried. The
    // text belongs to the PROJ object, so it is copied into the QString before that object is
    // destroyed.
    const char* text = crs ? proj_as_wkt(context, crs, PJ_WKT1_GDAL, options) : nullptr;
    if (!text && crs)
        text = proj_as_wkt(context, crs, PJ_WKT2_2019, options);
    // An empty string when the CRS could not be made or neither form could be written.
    const QString result = text ? QString::fromUtf8(text) : QString();
    if (own) {
        if (crs)
            proj_destroy(crs);
        proj_context_destroy(own);
    }
    return result;
}

double geodesicDistance(GeoPoint a, GeoPoint b)
{
    // Set up once, on first use, by the static initialisation, and then reused by every call.
    static const geod_geodesic geodesic = [] {
        geod_geodesic g;
        geod_init(&g, wgs84A, wgs84F);
        return g;
    }();
    double distance = 0;
    // geod_inverse takes latitude before longitude; the azimuths are not requested.
    geod_inverse(&geodesic, a.latitude, a.longitude, b.latitude, b.longitude, &distance, nullptr, nullptr);
    return distance;
}

MetresPerDegree metresPerDegree(double latitude)
{
    // e² = f(2 − f), the first eccentricity squared.
    const double e2 = wgs84F * (2 - wgs84F);
    const double phi = latitude * std::numbers::pi / 180;
    const double s = std::sin(phi);
    const double w = std::sqrt(1 - e2 * s * s);
    const double primeVertical = wgs84A / w;
    const double meridian = wgs84A * (1 - e2) / (w * w * w);
    const double radian = std::numbers::pi / 180;
    // At the equator w = 1, so east = a·π/180 ≈ 111 319.5 m and north = a(1 − e²)·π/180 ≈ 110
    // 574.3 m per degree.
    return {primeVertical * std::cos(phi) * radian, meridian * radian};
}

} // namespace karte
