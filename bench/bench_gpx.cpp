// Loading a GPX file as a sports watch records it: 100 000 track points in
// 4 segments with elevation, time and heart rate in Garmin's
// TrackPointExtension, about 21 MB. readGpx streams it, skips the
// extensions, keeps the points and thins them to the table's 10 000 entries.
//
// The floor is the least any QXmlStreamReader-based reader must do: stream
// the same file's tokens and look at none of them. The goal is readGpx at
// most 1.5 times the floor and under 0.5 s.
//
// The two reading benchmarks also report their peak memory: the growth of
// the process's peak resident set (VmHWM, reset through
// /proc/self/clear_refs after the allocator has handed back what it holds
// free) over one extra run, in MB.

#include "core/files/gpxfile.h"
#include "core/files/trackthinning.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

#include <cmath>
#include <malloc.h>
#include <fstream>
#include <string>

using namespace karte;

namespace {

QString gpxPath;
qint64 gpxSize = 0;
constexpr int pointCount = 100000;
constexpr int segmentCount = 4;

QByteArray watchGpx()
{
    QByteArray out;
    out.reserve(22 * 1024 * 1024);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx creator=\"Sportuhr\" version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
           "xmlns:ns3=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\">\n"
           "  <metadata>\n    <time>2026-06-14T07:00:00.000Z</time>\n  </metadata>\n"
           "  <trk>\n    <name>Lauf</name>\n    <type>running</type>\n";
    double latitude = 50.9;
    double longitude = 14.1;
    for (int s = 0; s < segmentCount; ++s) {
        out += "  <trkseg>\n";
        for (int i = 0; i < pointCount / segmentCount; ++i) {
            const int n = s * pointCount / segmentCount + i;
            // A winding path, about 3 m a second.
            latitude += 2.5e-5 * std::sin(n / 400.0) + 1e-6 * std::sin(n * 0.37);
            longitude += 3.5e-5 * std::cos(n / 530.0) + 1e-6 * std::cos(n * 0.61);
            const int seconds = 7 * 3600 + n;
            char line[512];
            const int size = std::snprintf(
                line, sizeof line,
                "   <trkpt lat=\"%.7f\" lon=\"%.7f\">\n"
                "    <ele>%.1f</ele>\n"
                "    <time>2026-06-14T%02d:%02d:%02dZ</time>\n"
                "    <extensions><ns3:TrackPointExtension><ns3:hr>%d</ns3:hr></ns3:TrackPointExtension>"
                "</extensions>\n"
                "   </trkpt>\n",
                latitude, longitude, 400 + 80 * std::sin(n / 900.0), seconds / 3600 % 24, seconds / 60 % 60,
                seconds % 60, 120 + n % 40);
            out.append(line, size);
        }
        out += "  </trkseg>\n";
    }
    out += "  </trk>\n</gpx>\n";
    return out;
}

// kB from a line of /proc/self/status ("VmHWM:   12345 kB").
long statusKilobytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size()));
    }
    return -1;
}

// MB by which one call of `work` raises the peak resident set.
template <typename Work>
double peakGrowthMegabytes(Work work)
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5"; // resets VmHWM to the current resident set
    const long before = statusKilobytes("VmRSS:");
    work();
    return double(statusKilobytes("VmHWM:") - before) / 1024.0;
}

GpxReadResult readOnce()
{
    return readGpx(gpxPath);
}

qint64 streamOnce()
{
    QFile file(gpxPath);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QXmlStreamReader xml(&file);
    qint64 tokens = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        ++tokens;
    }
    return xml.hasError() ? -1 : tokens;
}

void streamTokensFloor(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(streamOnce());
    if (streamOnce() < 0)
        state.SkipWithError("the file did not parse");
    state.counters["peak_MB"] = peakGrowthMegabytes([] { benchmark::DoNotOptimize(streamOnce()); });
    state.counters["file_MB"] = double(gpxSize) / (1024.0 * 1024.0);
    state.SetBytesProcessed(int64_t(state.iterations()) * gpxSize);
}

void readGpxWithThinning(benchmark::State& state)
{
    for (auto _ : state) {
        const GpxReadResult result = readOnce();
        benchmark::DoNotOptimize(result.track.count);
    }
    const GpxReadResult result = readOnce();
    if (result.status != GpxReadStatus::Read || result.track.count < TrackTable::capacity - 10
        || result.mergedPoints < pointCount - TrackTable::capacity)
        state.SkipWithError("the file was not read and thinned");
    state.counters["peak_MB"] = peakGrowthMegabytes([] { benchmark::DoNotOptimize(readOnce().track.count); });
    state.counters["merged"] = double(result.mergedPoints);
    state.SetBytesProcessed(int64_t(state.iterations()) * gpxSize);
}

// The thinning alone, on the points the file holds (the copy of the runs
// that each iteration thins is included).
void thinningAlone(benchmark::State& state)
{
    std::vector<TrackRun> runs(segmentCount);
    double latitude = 50.9;
    double longitude = 14.1;
    for (int n = 0; n < pointCount; ++n) {
        latitude += 2.5e-5 * std::sin(n / 400.0) + 1e-6 * std::sin(n * 0.37);
        longitude += 3.5e-5 * std::cos(n / 530.0) + 1e-6 * std::cos(n * 0.61);
        runs[size_t(n / (pointCount / segmentCount))].push_back(TrackPoint::at(longitude, latitude));
    }
    for (auto _ : state) {
        std::vector<TrackRun> copy = runs;
        benchmark::DoNotOptimize(thinTrack(copy, TrackTable::capacity).mergedPoints);
    }
}

} // namespace

BENCHMARK(streamTokensFloor)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(readGpxWithThinning)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(thinningAlone)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    {
        const QByteArray bytes = watchGpx();
        gpxPath = dir.filePath(QStringLiteral("uhr.gpx"));
        QFile file(gpxPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 1;
        gpxSize = bytes.size();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
