// Loading a track file and a summit list that each hold one line of 5 MB
// (a waypoint or summit name), beside reading the same file's bytes. Each
// load must take at most 1.5 times the median time of reading the bytes plus
// 20 ms; after the benchmarks the run prints that comparison for both and
// exits with 1 when a load is slower.

#include "core/files/summitlist.h"
#include "core/files/trackfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>
#include <map>
#include <string>

using namespace karte;

namespace {

constexpr qsizetype lineBytes = 5 * 1024 * 1024;

QString g_trackPath;
QString g_summitPath;

// UTF-8 text with umlauts, so that the encoding check and the decoding both
// go through the whole line.
QByteArray longName()
{
    const QByteArray piece = QByteArrayLiteral("Gro\xC3\x9F" "er Stein \xC3\xBC" "ber dem Tal ");
    QByteArray name = piece.repeated(lineBytes / piece.size() + 1);
    name.truncate(lineBytes);
    while (name.size() > 0 && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80)
        name.chop(1); // no sequence cut at the end
    if (name.size() > 0 && static_cast<unsigned char>(name.back()) >= 0xC0)
        name.chop(1);
    return name;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

void readBytes(benchmark::State& state, const QString& path)
{
    for (auto _ : state) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open");
            break;
        }
        benchmark::DoNotOptimize(f.readAll());
    }
}

void BM_TrackFileBytes(benchmark::State& state)
{
    readBytes(state, g_trackPath);
}

void BM_TrackFileLoad(benchmark::State& state)
{
    TrackTable track;
    WaypointTable waypoints;
    for (auto _ : state) {
        readTrackFile(g_trackPath, track, waypoints);
        benchmark::DoNotOptimize(waypoints.count);
    }
    if (waypoints.count != 1 || waypoints.entries[1].name.size() < lineBytes / 2 || track.count != 2)
        state.SkipWithError("the long waypoint was not read");
}

void BM_SummitListBytes(benchmark::State& state)
{
    readBytes(state, g_summitPath);
}

void BM_SummitListLoad(benchmark::State& state)
{
    SummitTable table;
    int lines = 0;
    for (auto _ : state) {
        readSummitList(g_summitPath, table, [&lines] { ++lines; });
        benchmark::DoNotOptimize(table.count);
    }
    if (table.count != 2 || table.entries[0].GIPFELNAME_D.size() < lineBytes / 2)
        state.SkipWithError("the long summit was not read");
}

BENCHMARK(BM_TrackFileBytes)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_TrackFileLoad)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_SummitListBytes)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_SummitListLoad)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// The console output as usual, and the medians kept for the comparison.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, as the library's own reporter does.
    MedianReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& reports) override
    {
        for (const Run& run : reports) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[run.run_name.function_name] = run.GetAdjustedRealTime(); // in the unit set: ms
                cpuMedians[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }
    std::map<std::string, double> medians;    // wall time, which the limit is on
    std::map<std::string, double> cpuMedians; // for comparison on a busy machine
};

bool withinLimit(const MedianReporter& reporter, const char* load, const char* bytes)
{
    const auto l = reporter.medians.find(load);
    const auto b = reporter.medians.find(bytes);
    if (l == reporter.medians.end() || b == reporter.medians.end())
        return true; // filtered out of this run
    const double limit = 1.5 * b->second + 20.0;
    const bool ok = l->second <= limit;
    std::printf("%s: median %.2f ms (CPU %.2f ms); reading the bytes %.2f ms; limit 1.5 x bytes + 20 ms = %.2f ms: "
                "%s\n",
                load, l->second, reporter.cpuMedians.at(load), b->second, limit, ok ? "within" : "TOO SLOW");
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QByteArray name = longName();
    g_trackPath = dir.filePath(QStringLiteral("track.txt"));
    writeFile(g_trackPath, "T,09:12,50.1,14.1\r\nW," + name + ",50.2,14.2,400,,,,,,Notiz\r\n50.3,14.3\r\n");
    g_summitPath = dir.filePath(QStringLiteral("gipfel.txt"));
    writeFile(g_summitPath, "$GIPFEL:\r\nGIPFELNAME_D\tGIPFELNR\tGIPFELOST\tGIPFELNORD\r\n" + name
                                + "\t1\t 14.1\t 50.9\r\nKurz\t2\t 14.2\t 50.8\r\n");

    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const bool track = withinLimit(reporter, "BM_TrackFileLoad", "BM_TrackFileBytes");
    const bool summits = withinLimit(reporter, "BM_SummitListLoad", "BM_SummitListBytes");
    return track && summits ? 0 : 1;
}
