/*
 * Checks thinTrack, which fits runs of track points into a capacity of table entries, and
 * storeTrack, which writes runs into a TrackTable. A track takes one entry per point plus one
 * break between neighbouring runs. A reference Douglas–Peucker, in local metres, shows that the
 * points kept match the reference at the reported tolerance. It also shows that any slightly
 * smaller tolerance would overflow, so that tolerance is the smallest that fits. When even the run
 * ends cannot fit, trailing runs are dropped and counted. Data rows pass the runs as a QVariant
 * holding a QList<TrackRun>.
 */
#include "core/files/trackthinning.h"

#include <QList>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace karte;

namespace {

// Random walks of GPS-like steps (about 10 m) near 50.9° N, 14.1° E.
std::vector<TrackRun> randomRuns(quint32 seed, const QList<int>& sizes)
{
    // A fixed seed makes every run the same on each test run; the walk carries on from run to run,
    // so neighbouring runs join up.
    QRandomGenerator random(seed);
    std::vector<TrackRun> runs;
    double latitude = 50.9;
    double longitude = 14.1;
    for (int size : sizes) {
        TrackRun run;
        for (int i = 0; i < size; ++i) {
            // Steps of up to ±1e-4° latitude (about 11 m) and ±1.5e-4° longitude.
            latitude += (random.generateDouble() - 0.5) * 2e-4;
            longitude += (random.generateDouble() - 0.5) * 3e-4;
            run.push_back(TrackPoint::at(longitude, latitude));
        }
        runs.push_back(run);
    }
    return runs;
}

// A straight line east across the antimeridian with one point 50 m north
// of it in the middle.
std::vector<TrackRun> acrossAntimeridian()
{
    TrackRun run;
    for (int i = -20; i <= 20; ++i) {
        // 41 points from 179.97 to 180.01; for example i = 11 gives 180.001, which wraps to
        // -179.999.
        double longitude = 179.99 + i * 0.001;
        if (longitude > 180)
            longitude -= 360;
        // 0.00045° of latitude is about 50 m, so with capacity 3 only the ends and this bump fit.
        run.push_back(TrackPoint::at(longitude, i == 0 ? 10.00045 : 10.0));
    }
    return {run};
}

// Spans that the algorithm splits one point from their end: a zigzag whose
// amplitude grows with every point.
std::vector<TrackRun> growingZigzag(int size)
{
    TrackRun run;
    for (int i = 0; i < size; ++i)
        run.push_back(TrackPoint::at(14.0 + 1e-7 * i, 50.0 + (i % 2 ? 1 : -1) * 1e-6 * i));
    return {run};
}

// The Douglas–Peucker algorithm as written down, on the projection the
// header names, for a given tolerance in metres: which points it keeps.
std::vector<std::vector<bool>> douglasPeucker(const std::vector<TrackRun>& runs, double tolerance)
{
    std::vector<std::vector<bool>> kept;
    for (const TrackRun& run : runs) {
        // Metres per degree of arc, from the mean Earth radius.
        const double radius = 6371008.8 * std::numbers::pi / 180;
        double meanLatitude = 0;
        for (const TrackPoint& p : run)
            meanLatitude += p.latitude / double(run.size());
        std::vector<QPointF> xy;
        double east = 0;
        for (size_t i = 0; i < run.size(); ++i) {
            if (i > 0)
                east += std::remainder(run[i].longitude - run[i - 1].longitude, 360.0);
            // x scales longitude by the cosine of the run's mean latitude; y is latitude from the
            // first point.
            xy.emplace_back(radius * std::cos(meanLatitude * std::numbers::pi / 180) * east,
                            radius * (run[i].latitude - run[0].latitude));
        }
        auto distance = [](QPointF p, QPointF a, QPointF b) {
            const QPointF ab = b - a;
            const double length2 = QPointF::dotProduct(ab, ab);
            // The projection is clamped to the segment, so points beyond an end are measured to
            // that end; a zero-length segment measures to `a`.
            const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
            const QPointF d = p - (a + t * ab);
            return std::sqrt(QPointF::dotProduct(d, d));
        };
        std::vector<bool> keep(run.size(), false);
        keep.front() = keep.back() = true;
        std::vector<std::pair<size_t, size_t>> spans{{0, run.size() - 1}};
        while (!spans.empty()) {
            const auto [a, b] = spans.back();
            spans.pop_back();
            double farthest = -1;
            size_t at = a;
            for (size_t i = a + 1; i < b; ++i) {
                const double d = distance(xy[i], xy[a], xy[b]);
                // Strict >, so the first point with the largest distance wins a tie.
                if (d > farthest) {
                    farthest = d;
                    at = i;
                }
            }
            // A point exactly at the tolerance is not kept, which is why the checks below nudge
            // the tolerance by 1e-9 each way.
            if (farthest > tolerance) {
                keep[at] = true;
                spans.push_back({a, at});
                spans.push_back({at, b});
            }
        }
        kept.push_back(keep);
    }
    return kept;
}

int64_t entriesOf(const std::vector<std::vector<bool>>& kept)
{
    // Starts at runs minus one for the breaks, then adds the points kept.
    int64_t n = int64_t(kept.size()) - 1;
    for (const auto& run : kept)
        n += std::count(run.begin(), run.end(), true);
    return n;
}

// The points of `original` that `kept` marks.
std::vector<TrackRun> select(const std::vector<TrackRun>& original, const std::vector<std::vector<bool>>& kept)
{
    std::vector<TrackRun> out(original.size());
    for (size_t r = 0; r < original.size(); ++r)
        for (size_t i = 0; i < original[r].size(); ++i)
            if (kept[r][i])
                out[r].push_back(original[r][i]);
    return out;
}

bool samePoints(const std::vector<TrackRun>& a, const std::vector<TrackRun>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t r = 0; r < a.size(); ++r) {
        if (a[r].size() != b[r].size())
            return false;
        for (size_t i = 0; i < a[r].size(); ++i)
            if (a[r][i].latitude != b[r][i].latitude || a[r][i].longitude != b[r][i].longitude)
                return false;
    }
    return true;
}

} // namespace

class TestTrackThinning : public QObject {
    Q_OBJECT
private slots:
    void smallestToleranceThatFits_data();
    void smallestToleranceThatFits();
    void trackThatFitsStays();
    void runsBeyondTheirEndsAreDropped_data();
    void runsBeyondTheirEndsAreDropped();
    void storeTrackPutsBreaksBetweenRuns();
};

void TestTrackThinning::smallestToleranceThatFits_data()
{
    QTest::addColumn<QVariant>("runs"); // std::vector<TrackRun> is no meta type; see below
    QTest::addColumn<int>("capacity");
    QTest::addColumn<bool>("exact"); // compare with the algorithm as written down

    auto row = [](const char* name, const std::vector<TrackRun>& runs, int capacity, bool exact) {
        // A QList copy, because the QVariant needs a meta type.
        QTest::newRow(name) << QVariant::fromValue(QList<TrackRun>(runs.begin(), runs.end())) << capacity << exact;
    };
    // Small tracks at every capacity between their ends alone and full.
    const std::vector<TrackRun> small = randomRuns(1, {30, 2, 17, 1, 25});
    // Runs of 30, 2, 17 and 25 points keep 2 ends each, the one-point run keeps 1, and 4 breaks
    // make 13; the loop steps by 3 up to the full 79 entries (75 points plus 4 breaks).
    const int least = 2 + 2 + 2 + 1 + 2 + 4; // ends and breaks
    for (int capacity = least; capacity < int(trackEntries(small)); capacity += 3)
        row(qPrintable(QStringLiteral("5 small runs, capacity %1").arg(capacity)), small, capacity, true);
    row("20000 points in 4 runs to the table's 10000", randomRuns(2, {8000, 5000, 4000, 3000}), 10000, true);
    row("straight line across the antimeridian, one bump", acrossAntimeridian(), 3, true);
    // Not exact: only the fit, the counts and the run ends are checked, not the reference.
    row("zigzag that splits one point from the end", growingZigzag(200000), 10000, false);
}

void TestTrackThinning::smallestToleranceThatFits()
{
    QFETCH(QVariant, runs);
    QFETCH(int, capacity);
    QFETCH(bool, exact);
    const QList<TrackRun> list = runs.value<QList<TrackRun>>();
    const std::vector<TrackRun> original(list.begin(), list.end());
    std::vector<TrackRun> thinned = original;

    const TrackThinning result = thinTrack(thinned, capacity);

    const int64_t entries = trackEntries(thinned);
    QVERIFY(entries <= capacity);
    // Merged points count exactly the entries removed; no run was dropped.
    QCOMPARE(result.mergedPoints, trackEntries(original) - entries);
    QCOMPARE(result.droppedRuns, int64_t(0));
    QCOMPARE(thinned.size(), original.size());
    for (size_t r = 0; r < original.size(); ++r) {
        QCOMPARE(thinned[r].front().latitude, original[r].front().latitude);
        QCOMPARE(thinned[r].back().longitude, original[r].back().longitude);
    }
    if (!exact)
        return;
    // The points kept are those the algorithm keeps at the tolerance
    // reported, and at any smaller tolerance it keeps too many.
    QVERIFY(result.tolerance > 0);
    // Nudging the tolerance by 1e-9 each way puts the reported value on the boundary where the
    // reference's kept count changes, absorbing rounding between the two distance computations.
    QVERIFY(samePoints(thinned, select(original, douglasPeucker(original, result.tolerance * (1 + 1e-9)))));
    QVERIFY(entriesOf(douglasPeucker(original, result.tolerance * (1 - 1e-9))) > capacity);
}

void TestTrackThinning::trackThatFitsStays()
{
    const std::vector<TrackRun> original = randomRuns(3, {10, 0, 5});
    std::vector<TrackRun> runs = original;
    // 10 + 5 points plus 1 break make 16 once the empty run is gone, exactly the capacity, so
    // nothing is merged and the tolerance stays 0.
    const TrackThinning result = thinTrack(runs, 16);
    QCOMPARE(result.mergedPoints, int64_t(0));
    QCOMPARE(result.tolerance, 0.0);
    QCOMPARE(runs.size(), size_t(2)); // the empty run is gone
    QVERIFY(samePoints(runs, {original[0], original[2]}));
}

void TestTrackThinning::runsBeyondTheirEndsAreDropped_data()
{
    QTest::addColumn<int>("runCount");
    QTest::addColumn<int>("runSize");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("keptRuns");

    // 3 entries a run (two ends, one break) but the first: 3333 runs take 9998.
    QTest::newRow("5000 runs of 2 points") << 5000 << 2 << 10000 << 3333;
    // 2 entries a run but the first: 5000 runs take 9999.
    QTest::newRow("10001 runs of 1 point") << 10001 << 1 << 10000 << 5000;
    // Only the ends of a run are certain to be kept, so 50-point runs leave room for as many runs
    // as 2-point ones.
    QTest::newRow("5000 runs of 50 points") << 5000 << 50 << 10000 << 3333;
    // Capacity 0 keeps no runs at all.
    QTest::newRow("capacity 0") << 2 << 5 << 0 << 0;
}

void TestTrackThinning::runsBeyondTheirEndsAreDropped()
{
    QFETCH(int, runCount);
    QFETCH(int, runSize);
    QFETCH(int, capacity);
    QFETCH(int, keptRuns);

    std::vector<TrackRun> runs = randomRuns(4, QList<int>(runCount, runSize));
    const TrackThinning result = thinTrack(runs, capacity);
    QCOMPARE(int(runs.size()), keptRuns);
    QCOMPARE(result.droppedRuns, int64_t(runCount - keptRuns));
    // Dropped points count every original point of the dropped runs.
    QCOMPARE(result.droppedRunPoints, int64_t(runCount - keptRuns) * runSize);
    // The runs kept are thinned into what room their ends leave.
    QCOMPARE(result.mergedPoints, int64_t(keptRuns) * runSize + std::max(keptRuns - 1, 0) - trackEntries(runs));
    QVERIFY(trackEntries(runs) <= capacity);
}

void TestTrackThinning::storeTrackPutsBreaksBetweenRuns()
{
    const std::vector<TrackRun> runs{{TrackPoint::at(14.1, 50.1), TrackPoint::at(14.2, 50.2)},
                                     {},
                                     {TrackPoint::at(14.3, 50.3)}};
    TrackTable table;
    table.count = 77;
    // The empty middle run adds no point and only one break appears between the other two runs: 2
    // + 1 + 1 entries, replacing the preset 77.
    storeTrack(runs, table);
    QCOMPARE(table.count, 4);
    QCOMPARE(table.entries[2].latitude, 50.2);
    QCOMPARE(table.entries[3].latitude, 0.0);
    QCOMPARE(table.entries[3].longitude, 0.0);
    QCOMPARE(table.entries[4].latitude, 50.3);

    // A table without room for a break and a point after it ends on a point.
    const std::vector<TrackRun> long_runs = randomRuns(5, {9999, 5});
    storeTrack(long_runs, table);
    // After 9999 points a break would fill the table with no room for a point after it, so storage
    // ends on the last point.
    QCOMPARE(int(table.count), 9999);
    QVERIFY(table.entries[9999].latitude != 0);
}

QTEST_GUILESS_MAIN(TestTrackThinning)
#include "tst_trackthinning.moc"
