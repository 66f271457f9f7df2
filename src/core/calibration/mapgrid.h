#pragma once

#include "core/state/points.h"

#include <QString>

#include <memory>
#include <optional>
#include <span>

struct PJconsts;
struct pj_ctx;

namespace karte {

// Coordinates in a map's grid: easting and northing in metres for a
// projected grid; longitude and latitude in degrees (east, north) for the
// geographic one.
struct GridPoint {
    double east = 0;
    double north = 0;
};

// Which grid a map is drawn in ("Kartengitter").
enum class GridKind {
    Geographic,   // longitude/latitude on WGS 84, no projection
    Utm,          // WGS 84 / UTM, zone 1..60, north or south
    GaussKrueger, // DHDN / 3-degree Gauß-Krüger, zone 2..5
    Krovak,       // S-JTSK / Křovák East North (EPSG:5514)
    Epsg,         // any projected CRS PROJ knows by its EPSG code
};

struct GridChoice {
    GridKind kind = GridKind::Geographic;
    int zone = 33;      // Utm: 1..60; GaussKrueger: 2..5
    bool south = false; // Utm only
    int epsg = 0;       // Epsg only

    // The EPSG code of the grid (4326 for Geographic), 0 for a Utm or
    // GaussKrueger zone out of range.
    int epsgCode() const;
    // A German name for the window and messages ("UTM 33N", "Gauß-Krüger 4",
    // "EPSG:25833").
    QString displayName() const;
    bool operator==(const GridChoice&) const = default;

    static GridChoice geographic() { return {}; }
    static GridChoice utm(int zone, bool south) { return {GridKind::Utm, zone, south, 0}; }
    static GridChoice gaussKrueger(int zone) { return {GridKind::GaussKrueger, zone, false, 0}; }
    static GridChoice krovak() { return {GridKind::Krovak, 0, false, 0}; }
    // A Utm, GaussKrueger or Krovak choice when the code is one of theirs.
    static GridChoice fromEpsg(int code);
};

// The UTM zone and hemisphere of a position (degrees): zone
// floor((longitude + 180) / 6) + 1, south below the equator. The Norwegian
// and Svalbard exceptions are not applied.
GridChoice proposeUtm(GeoPoint position);

// One grid and its conversions to and from WGS 84 longitude/latitude
// (EPSG:4326), each through PROJ with the transformation PROJ chooses; the
// geographic grid converts nothing. Made once per change of grid; not copied.
class MapGrid {
public:
    // Nullopt-like failure: nullptr with a German reason in `error`
    // ("EPSG:99999 ist PROJ nicht bekannt.").
    static std::shared_ptr<const MapGrid> create(const GridChoice& choice, QString* error = nullptr);
    // The grid of a WKT text (WKT1 or WKT2), identified with its EPSG code:
    // a geographic CRS on WGS 84 gives the geographic grid.
    static std::shared_ptr<const MapGrid> fromWkt(const QString& wkt, QString* error = nullptr);

    ~MapGrid();
    MapGrid(const MapGrid&) = delete;
    MapGrid& operator=(const MapGrid&) = delete;

    const GridChoice& choice() const { return _choice; }
    bool isGeographic() const { return _choice.kind == GridKind::Geographic; }

    // In place: east/north (grid) -> longitude/latitude (degrees), or the
    // reverse. Longitude and easting first. False when PROJ cannot convert a
    // point (that point is then infinite).
    bool toDegrees(std::span<double> eastLongitude, std::span<double> northLatitude) const;
    bool toGrid(std::span<double> longitudeEast, std::span<double> latitudeNorth) const;

    std::optional<GeoPoint> toDegrees(GridPoint grid) const;
    std::optional<GridPoint> toGrid(GeoPoint degrees) const;

    // The grid's coordinate system as WKT on one line: WKT1 as GDAL writes
    // it where that can hold it, else WKT2 (2019).
    QString wkt() const;

private:
    explicit MapGrid(const GridChoice& choice);
    bool transform(int direction, std::span<double> x, std::span<double> y) const;

    GridChoice _choice;
    pj_ctx* _context = nullptr;
    PJconsts* _crs = nullptr;       // the grid's CRS
    PJconsts* _toDegrees = nullptr; // grid -> EPSG:4326, longitude first
};

// The geodesic distance in metres between two positions (degrees) on the
// WGS 84 ellipsoid.
double geodesicDistance(GeoPoint a, GeoPoint b);

// Metres per degree of longitude and of latitude on the WGS 84 ellipsoid at
// a latitude (degrees): the radii of curvature in the prime vertical times
// cos(latitude), and of the meridian.
struct MetresPerDegree {
    double east = 0;
    double north = 0;
};
MetresPerDegree metresPerDegree(double latitude);

} // namespace karte
