#include "core/files/trackthinning.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

namespace karte {

namespace {

constexpr double earthRadius = 6371008.8; // metres, the mean radius
constexpr double radiansPerDegree = std::numbers::pi / 180;
constexpr double infinity = std::numeric_limits<double>::infinity();

struct Metres {
    double x = 0;
    double y = 0;
};

// The run in a local equirectangular projection about its mean latitude,
// metres east and north of its first point.
std::vector<Metres> project(const TrackRun& run)
{
    double latitudeSum = 0;
    for (const TrackPoint& p : run)
        latitudeSum += p.latitude;
    const double meanLatitude = latitudeSum / double(run.size());
    const double kx = earthRadius * radiansPerDegree * std::cos(meanLatitude * radiansPerDegree);
    const double ky = earthRadius * radiansPerDegree;

    std::vector<Metres> out(run.size());
    double east = 0; // degrees from the first point, unwrapped across the antimeridian
    for (size_t i = 0; i < run.size(); ++i) {
        if (i > 0) {
            double step = run[i].longitude - run[i - 1].longitude;
            step -= 360 * std::round(step / 360);
            east += step;
        }
        out[i] = {kx * east, ky * (run[i].latitude - run[0].latitude)};
    }
    return out;
}

// Squared distance of p from the segment a–b; NaN (from non-finite input)
// counts as infinitely far, so that such a point is kept rather than
// compared unordered.
double distanceSquared(Metres p, Metres a, Metres b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    double px = p.x - a.x;
    double py = p.y - a.y;
    const double length2 = dx * dx + dy * dy;
    if (length2 > 0) {
        const double t = std::clamp((px * dx + py * dy) / length2, 0.0, 1.0);
        px -= t * dx;
        py -= t * dy;
    }
    const double d = px * px + py * py;
    return d >= 0 ? d : infinity;
}

// Every point's Douglas–Peucker significance, squared, written to `out`:
// the largest tolerance (squared) at which the algorithm still keeps the
// point. A point is chosen as the farthest from its span's chord; its
// significance is that distance, capped by the significance of the point
// that made its span, since the span exists only while that point is kept.
// Then the algorithm with tolerance ε keeps exactly the points whose
// significance exceeds ε. The first and last point get infinity.
void significances(const TrackRun& run, double* out)
{
    const size_t n = run.size();
    out[0] = infinity;
    out[n - 1] = infinity;
    if (n < 3)
        return;
    const std::vector<Metres> xy = project(run);

    // Quicksort-like: ordinary tracks split their spans somewhere inside,
    // costing n log n distances; a run built to split its spans one point
    // from the end would cost n²/2. Past this budget, spans are split at
    // their middle, which bounds the rest to n log n.
    int64_t budget = 8 * int64_t(n) * (std::bit_width(n) + 1);

    struct Span {
        size_t first;
        size_t last;
        double cap;
    };
    std::vector<Span> spans{{0, n - 1, infinity}};
    while (!spans.empty()) {
        const Span span = spans.back();
        spans.pop_back();
        if (span.last - span.first < 2)
            continue;
        const Metres a = xy[span.first];
        const Metres b = xy[span.last];
        size_t split = span.first + (span.last - span.first) / 2;
        double farthest = -1;
        if (budget > 0) {
            budget -= int64_t(span.last - span.first - 1);
            for (size_t i = span.first + 1; i < span.last; ++i) {
                const double d = distanceSquared(xy[i], a, b);
                if (d > farthest) {
                    farthest = d;
                    split = i;
                }
            }
        } else {
            farthest = distanceSquared(xy[split], a, b);
        }
        const double significance = std::min(farthest, span.cap);
        out[split] = significance;
        spans.push_back({span.first, split, significance});
        spans.push_back({split, span.last, significance});
    }
}

// Entries a run takes at least: its first and last point, and a break
// before it unless it is the first.
int64_t leastEntries(const TrackRun& run, bool first)
{
    return (run.size() == 1 ? 1 : 2) + (first ? 0 : 1);
}

} // namespace

int64_t trackEntries(const std::vector<TrackRun>& runs)
{
    int64_t entries = 0;
    int64_t nonEmpty = 0;
    for (const TrackRun& run : runs) {
        entries += int64_t(run.size());
        nonEmpty += run.empty() ? 0 : 1;
    }
    return entries + std::max<int64_t>(nonEmpty - 1, 0);
}

TrackThinning thinTrack(std::vector<TrackRun>& runs, int capacity)
{
    TrackThinning result;
    std::erase_if(runs, [](const TrackRun& run) { return run.empty(); });
    if (trackEntries(runs) <= capacity)
        return result;

    // Whole runs from the end, when not even the runs' ends fit.
    int64_t least = 0;
    size_t kept = 0;
    while (kept < runs.size() && least + leastEntries(runs[kept], kept == 0) <= capacity) {
        least += leastEntries(runs[kept], kept == 0);
        ++kept;
    }
    for (size_t i = kept; i < runs.size(); ++i) {
        ++result.droppedRuns;
        result.droppedRunPoints += int64_t(runs[i].size());
    }
    runs.resize(kept);
    const int64_t entries = trackEntries(runs);
    if (entries <= capacity)
        return result;

    // Significance of every point, all runs one after the other.
    size_t points = 0;
    for (const TrackRun& run : runs)
        points += run.size();
    std::vector<double> significance(points);
    std::vector<size_t> offsets;
    size_t offset = 0;
    for (const TrackRun& run : runs) {
        offsets.push_back(offset);
        significances(run, significance.data() + offset);
        offset += run.size();
    }

    // The smallest tolerance that fits: with `room` interior points allowed,
    // it is the (room + 1)-th largest significance; the points above it stay.
    const int64_t room = capacity - least;
    std::vector<double> interior;
    interior.reserve(points);
    for (size_t r = 0; r < runs.size(); ++r)
        for (size_t i = 1; i + 1 < runs[r].size(); ++i)
            interior.push_back(significance[offsets[r] + i]);
    const auto nth = interior.begin() + room;
    std::nth_element(interior.begin(), nth, interior.end(), std::greater<>());
    const double threshold = *nth;
    interior = {};
    result.tolerance = std::sqrt(threshold);

    for (size_t r = 0; r < runs.size(); ++r) {
        TrackRun& run = runs[r];
        const double* s = significance.data() + offsets[r];
        const size_t last = run.size() - 1;
        size_t out = 0;
        for (size_t i = 0; i <= last; ++i) {
            if (i == 0 || i == last || s[i] > threshold)
                run[out++] = run[i];
        }
        result.mergedPoints += int64_t(run.size() - out);
        run.resize(out);
        run.shrink_to_fit();
    }
    return result;
}

void storeTrack(const std::vector<TrackRun>& runs, TrackTable& table)
{
    const int capacity = static_cast<int>(std::min<size_t>(TrackTable::capacity, table.entries.size() - 1));
    table.count = 0;
    auto append = [&table](const TrackPoint& p) {
        ++table.count;
        table.entries[static_cast<size_t>(table.count)] = p;
    };
    for (const TrackRun& run : runs) {
        if (run.empty())
            continue;
        if (table.count > 0) {
            // A break only with room for a point after it, as a new segment
            // of the track file takes both or neither.
            if (table.count + 2 > capacity)
                return;
            append(TrackPoint::at(0, 0));
        }
        for (const TrackPoint& p : run) {
            if (table.count >= capacity)
                return;
            append(p);
        }
    }
}

namespace {

QString counted(int64_t n, const char* one, const char* many)
{
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? one : many);
}

} // namespace

QStringList trackCutsMessages(const TrackCuts& cuts)
{
    QStringList sentences;
    if (cuts.mergedPoints > 0)
        sentences << counted(cuts.mergedPoints, "Trackpunkt wurde", "Trackpunkte wurden")
                         + QStringLiteral(" zusammengefasst, damit der Track in die Tabelle (%1 Einträge) passt.")
                               .arg(TrackTable::capacity);
    if (cuts.droppedRuns > 0)
        sentences << counted(cuts.droppedRuns, "Tracksegment", "Tracksegmente") + QStringLiteral(" am Ende mit ")
                         + counted(cuts.droppedRunPoints, "Punkt", "Punkten")
                         + (cuts.droppedRuns == 1 ? QStringLiteral(" wurde") : QStringLiteral(" wurden"))
                         + QStringLiteral(" weggelassen: Die Tabelle fasst nicht einmal ihre Anfangs- "
                                          "und Endpunkte.");
    if (cuts.waypointsLeftOut > 0)
        sentences << counted(cuts.waypointsLeftOut, "Wegpunkt wurde", "Wegpunkte wurden")
                         + QStringLiteral(" weggelassen; die Tabelle fasst höchstens %1.").arg(WaypointTable::capacity);
    return sentences;
}

} // namespace karte
