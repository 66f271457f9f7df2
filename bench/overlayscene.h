#pragma once

// What the overlay benchmarks draw: a north-up calibration and summits,
// a track and waypoints at random places of an image rectangle, so that all
// of them are in view.
#include "core/calibration/calibrationmodel.h"
#include "core/state/programstate.h"

#include <QRandomGenerator>
#include <QRectF>

#include <functional>
#include <memory>

namespace karte::bench {

// Longitude and latitude as linear functions of the image pixel, north up;
// the calibration from two reference points on them.
struct NorthUp {
    double longitude0 = 14.0;   // at x = 0
    double longitudeStep = 0;   // per pixel to the right
    double latitude0 = 51.0;    // at y = 0
    double latitudeStep = 0;    // per pixel down (negative)
    QPointF reference1, reference2;
};

// The name of summit i; "Gipfel i" unless given.
using SummitName = std::function<QString(QRandomGenerator& random, int i)>;

// A state calibrated by `calibration` with the view at (sx, sy) and zoom z,
// holding `summits`, `trackPoints` and `waypoints` inside `area` (image
// pixels). The track walks in steps of up to `step` image pixels.
inline std::unique_ptr<ProgramState> overlayScene(const NorthUp& calibration, float z, int sx, int sy,
                                                  const QRectF& area, int summits, int trackPoints, int waypoints,
                                                  quint32 seed = 42, const SummitName& summitName = {})
{
    auto state = std::make_unique<ProgramState>();
    auto lon = [&](double x) { return calibration.longitude0 + x * calibration.longitudeStep; };
    auto lat = [&](double y) { return calibration.latitude0 + y * calibration.latitudeStep; };
    const QPointF r1 = calibration.reference1;
    const QPointF r2 = calibration.reference2;
    calibration::setReferencePoint(*state, 1, float(r1.x()), float(r1.y()), lon(r1.x()), lat(r1.y()));
    calibration::setReferencePoint(*state, 2, float(r2.x()), float(r2.y()), lon(r2.x()), lat(r2.y()));
    state->mapView.z = z;
    state->mapView.sx = sx;
    state->mapView.sy = sy;

    QRandomGenerator random(seed);
    const double step = area.width() / 192; // 10 canvas pixels across a full-width area at zoom 1
    auto inside = [&](double margin) {
        return QPointF(area.left() + margin + random.generateDouble() * (area.width() - 2 * margin),
                       area.top() + margin + random.generateDouble() * (area.height() - 2 * margin));
    };
    auto degrees = [&](QPointF p) { return calibration::forward(state->calibration, float(p.x()), float(p.y())); };

    const QString types[] = {QStringLiteral("G"), QStringLiteral("W"), QStringLiteral("H"), QStringLiteral("P"),
                             QStringLiteral("C"), QStringLiteral("T"), QStringLiteral("X")};
    for (int i = 0; i < summits; ++i) {
        Summit& s = state->summits.entries[static_cast<std::size_t>(i)];
        const GeoPoint g = degrees(inside(step));
        s.GIPFELOST = g.longitude;
        s.GIPFELNORD = g.latitude;
        s.TYP = types[i % 7];
        s.POSFEHLER = static_cast<int16_t>(random.bounded(100));
        s.GIPFELNAME_D = summitName ? summitName(random, i) : QStringLiteral("Gipfel %1").arg(i);
    }
    state->summits.count = static_cast<int16_t>(summits);

    QPointF walk = inside(20 * step);
    for (int i = 1; i <= trackPoints; ++i) {
        walk += QPointF((random.generateDouble() * 2 - 1) * step, (random.generateDouble() * 2 - 1) * step);
        walk.setX(qBound(area.left() + 1, walk.x(), area.right() - 1));
        walk.setY(qBound(area.top() + 1, walk.y(), area.bottom() - 1));
        state->track.entries[static_cast<std::size_t>(i)] = degrees(walk);
    }
    state->track.count = static_cast<int16_t>(trackPoints);

    for (int i = 1; i <= waypoints; ++i) {
        Waypoint& w = state->waypoints.entries[static_cast<std::size_t>(i)];
        const GeoPoint g = degrees(inside(step));
        w.longitude = g.longitude;
        w.latitude = g.latitude;
        w.name = QStringLiteral("WP %1").arg(i);
    }
    state->waypoints.count = static_cast<int16_t>(waypoints);
    return state;
}

} // namespace karte::bench
