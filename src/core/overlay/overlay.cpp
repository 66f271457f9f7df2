#include "core/overlay/overlay.h"

#include "core/calibration/calibrationmodel.h"
#include "core/calibration/fullcalibration.h"
#include "core/overlay/summitsymbol.h"
#include "core/state/numberformat.h"
#include "core/state/showntext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace karte {

namespace {

constexpr int darkBlue = 1;
constexpr int lightGrey = 7;
constexpr int magenta = 13;
constexpr int yellow = 14;

bool inBox(const VisibleGeoBox& box, double longitude, double latitude)
{
    return box.Lmin < longitude && longitude < box.Lmax && box.Bmin < latitude && latitude < box.Bmax;
}

bool onCanvas(const CanvasPoint& p, int w, int h)
{
    return 0 < p.x && p.x < w && 0 < p.y && p.y < h;
}

// Converts, in one pass through PROJ, the entries first..last of a table
// whose degrees a full calibration has not converted yet: after a table or
// the calibration changed, not on every redraw.
template <class DegreesOf>
void rememberTable(const FullCalibration* full, FullCalibration::Table table, int first, int last,
                   DegreesOf degreesOf)
{
    if (!full)
        return;
    std::vector<int> indices;
    std::vector<GeoPoint> degrees;
    for (int i = first; i <= last; ++i) {
        const GeoPoint g = degreesOf(i);
        if (!full->remembered(table, i, g)) {
            indices.push_back(i);
            degrees.push_back(g);
        }
    }
    if (!indices.empty())
        full->remember(table, indices, degrees);
}

// Where a table entry lands on the canvas: through the pixels a full
// calibration remembered, else the two-point arithmetic.
std::optional<CanvasPoint> place(const Viewport& view, FullCalibration::Table table, int index, double longitude,
                                 double latitude)
{
    const FullCalibration* full = view.calibration.full.get();
    if (!full)
        return view.geoToCanvas(longitude, latitude);
    const GeoPoint g = GeoPoint::at(longitude, latitude);
    const FullCalibration::RememberedPixel* r = full->remembered(table, index, g);
    if (!r) {
        // Degrees that never compare equal (NaN).
        const std::optional<calibration::ImagePixel> p = calibration::inverseToPixel(view.calibration, longitude, latitude);
        return p ? std::optional(view.pixelToCanvas(*p)) : std::nullopt;
    }
    if (!r->placed)
        return std::nullopt;
    return view.pixelToCanvas({r->x, r->y});
}

void drawReferenceCross(Canvas& canvas, float cx, float cy, int sx, int sy, float z)
{
    if (cx == 0 || cy == 0)
        return;
    const float fx = (cx - float(sx)) * z;
    const float fy = (cy - float(sy)) * z;
    // A centre that far away is off every canvas; limiting it keeps the
    // arm ends within int.
    constexpr int far = 1000000;
    const int x = std::clamp(roundHalfEven(fx), -far, far);
    const int y = std::clamp(roundHalfEven(fy), -far, far);
    canvas.line(x + 7, y - 7, x - 7, y + 7, magenta);
    canvas.line(x + 7, y + 7, x - 7, y - 7, magenta);
}

void drawSummits(const ProgramState& state, Canvas& canvas, const VisibleGeoBox& box, const Viewport& view,
                 float m)
{
    const int w = canvas.width();
    const int h = canvas.height();
    canvas.setTextColor(darkBlue);
    const SummitTable& table = state.summits;
    const int count = std::min(table.count < 0 ? 0 : int(table.count), SummitTable::capacity);
    rememberTable(view.calibration.full.get(), FullCalibration::Table::Summits, 0, count - 1, [&](int i) {
        const Summit& s = table.entries[static_cast<std::size_t>(i)];
        return GeoPoint::at(s.GIPFELOST, s.GIPFELNORD);
    });
    for (int i = 0; i < count && i < SummitTable::capacity; ++i) {
        const Summit& s = table.entries[static_cast<std::size_t>(i)];
        if (!inBox(box, s.GIPFELOST, s.GIPFELNORD))
            continue;
        const std::optional<CanvasPoint> p = place(view, FullCalibration::Table::Summits, i, s.GIPFELOST, s.GIPFELNORD);
        if (!p)
            continue;
        const float r = float(s.POSFEHLER) / m * view.z;
        const int16_t radius = roundHalfEven16(r); // clamped to the 16-bit range
        if (!onCanvas(*p, w, h))
            continue;
        // A negative position error has no circle to show, whatever it rounds to.
        if (s.POSFEHLER >= 0 && radius >= 0)
            canvas.circle(p->x, p->y, radius, lightGrey);
        drawSummitSymbol(canvas, s.TYP, p->x, p->y);
        canvas.setTextPosition(p->x - 8, p->y + 3);
        canvas.text(shownText(s.displayName()));
    }
}

void drawTrack(const ProgramState& state, Canvas& canvas, const VisibleGeoBox& box, const Viewport& view)
{
    // (0, 0) stands for "no previous point", so a point placed exactly at the
    // canvas's top-left corner starts a new polyline.
    CanvasPoint previous;
    const TrackTable& table = state.track;
    const int count = std::min(table.count < 0 ? 0 : int(table.count), TrackTable::capacity);
    rememberTable(view.calibration.full.get(), FullCalibration::Table::Track, 1, count,
                  [&](int i) -> GeoPoint { return table.entries[static_cast<std::size_t>(i)]; });
    for (int i = 1; i <= count && i <= TrackTable::capacity; ++i) {
        const TrackPoint& t = table.entries[static_cast<std::size_t>(i)];
        std::optional<CanvasPoint> current;
        if (inBox(box, t.longitude, t.latitude))
            current = place(view, FullCalibration::Table::Track, i, t.longitude, t.latitude);
        if (!current) {
            previous = CanvasPoint{};
            continue;
        }
        if (previous.x != 0 || previous.y != 0)
            canvas.line(previous.x, previous.y, current->x, current->y, magenta);
        previous = *current;
    }
}

void drawWaypoints(const ProgramState& state, Canvas& canvas, const VisibleGeoBox& box, const Viewport& view)
{
    const int w = canvas.width();
    const int h = canvas.height();
    const WaypointTable& table = state.waypoints;
    const int count = std::min(table.count < 0 ? 0 : int(table.count), WaypointTable::capacity);
    rememberTable(view.calibration.full.get(), FullCalibration::Table::Waypoints, 1, count,
                  [&](int i) -> GeoPoint { return table.entries[static_cast<std::size_t>(i)]; });
    for (int i = 1; i <= count && i <= WaypointTable::capacity; ++i) {
        const Waypoint& wp = table.entries[static_cast<std::size_t>(i)];
        if (!inBox(box, wp.longitude, wp.latitude))
            continue;
        // Coefficients read from an edited calibration file can make the
        // denominators 0 while the box is not a single point: such a
        // waypoint cannot be placed and is left out.
        const std::optional<CanvasPoint> p = place(view, FullCalibration::Table::Waypoints, i, wp.longitude, wp.latitude);
        if (!p || !onCanvas(*p, w, h))
            continue;
        canvas.rect(p->x - 2, p->y - 2, p->x + 2, p->y + 2, yellow);
        // The text colour is the canvas's own: dark blue once a summit pass
        // has set it.
        canvas.setTextPosition(p->x - 8, p->y + 3);
        canvas.text(shownText(wp.name));
    }
}

} // namespace

void geinmalen(const ProgramState& state, Canvas& canvas, VisibleGeoBox& box)
{
    const Viewport view = Viewport::of(state, canvas.width(), canvas.height());
    const CalibrationRecord& cal = view.calibration;
    box = view.visibleGeoBox();

    drawReferenceCross(canvas, cal.cx1, cal.cy1, view.sx, view.sy, view.z);
    drawReferenceCross(canvas, cal.cx2, cal.cy2, view.sx, view.sy, view.z);
    if (cal.full) {
        // The further reference points of "Passpunkte", switched-on ones.
        const QList<ReferencePoint>& points = cal.full->points();
        for (qsizetype i = 2; i < points.size(); ++i) {
            if (points[i].enabled)
                drawReferenceCross(canvas, float(points[i].pixel.x), float(points[i].pixel.y), view.sx, view.sy,
                                   view.z);
        }
    }

    if (calibration::placesSummits(cal)) {
        drawSummits(state, canvas, box, view, calibration::metresPerPixel(cal.maß));
        drawTrack(state, canvas, box, view);
    }
    drawWaypoints(state, canvas, box, view);
}

} // namespace karte
