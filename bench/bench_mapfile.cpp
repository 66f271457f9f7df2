// Loading and saving a large scanned map with its calibration file, each
// beside the plain reading or writing of the same bytes. Run with
// --peak-memory <map.bmp> to load once and report the memory it took; the
// normal run does that in a child process after its benchmarks.

#include "core/calibration/calibrationmodel.h"
#include "core/files/calibrationfile.h"
#include "ui/platform/bitmapfile.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using namespace karte;

namespace {

// 7000 x 6000 pixels; as the Format_RGB32 image built below, that is 7000 * 6000 * 4 = 168,000,000
// bytes in memory.
constexpr int mapWidth = 7000;
constexpr int mapHeight = 6000;

QString g_mapPath;
QString g_copyPath;

// VmHWM (peak resident set) of this process in kB.
long peakResidentKB()
{
    // Linux only. The function returns -1 when the file or the VmHWM line is missing. strtol skips
    // the spaces after the tag and stops at " kB".
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// A 24-bit scan-sized picture with its calibration file beside it.
void makeMap(const QString& path)
{
    QImage image(mapWidth, mapHeight, QImage::Format_RGB32);
    for (int y = 0; y < mapHeight; ++y) {
        // Format_RGB32 stores each pixel as 32 bits, so a scan line can be treated as an array of
        // QRgb.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < mapWidth; ++x)
            row[x] = qRgb((x ^ y) & 0xFF, (x * 3 + y) & 0xFF, (y * 5) & 0xFF);
    }
    QString error;
    // Every benchmark reads this file, so the run cannot go on without it.
    if (!bitmapfile::saveBitmap(image, path, &error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(error));
        std::exit(1);
    }
    // Two reference points give the map a calibration. It is written at the path
    // calibrationPathFor derives from the map, where BM_LoadMap and BM_SaveMap read it back.
    ProgramState state;
    calibration::setReferencePoint(state, 1, 112, 830, 14.1203, 50.8711);
    calibration::setReferencePoint(state, 2, 975, 245, 14.2318, 50.9346);
    calibrationfile::writeCalibrationFile(state.calibration, calibrationfile::calibrationPathFor(path), nullptr);
}

// The floor for BM_LoadMap: the same file read as raw bytes, with no decoding.
void BM_ReadMapBytes(benchmark::State& state)
{
    for (auto _ : state) {
        QFile file(g_mapPath);
        file.open(QIODevice::ReadOnly);
        QByteArray bytes = file.readAll();
        benchmark::DoNotOptimize(bytes.data());
    }
}

void BM_LoadMap(benchmark::State& state)
{
    for (auto _ : state) {
        // The calibration is loaded before the image is checked, so every timed pass does both
        // loads. DoNotOptimize keeps both results from being discarded.
        std::optional<QImage> image = bitmapfile::loadBitmap(g_mapPath);
        CalibrationRecord record;
        calibrationfile::loadCalibrationForMap(record, g_mapPath);
        if (!image) {
            state.SkipWithError("map did not load");
            break;
        }
        benchmark::DoNotOptimize(image->constBits());
        benchmark::DoNotOptimize(record.alpha);
    }
}

// The bytes are read once, outside the loop, so only the write is timed. QSaveFile with commit()
// replaces the copy as BM_SaveMap's save does, which keeps the two figures comparable.
void BM_WriteMapBytes(benchmark::State& state)
{
    QFile in(g_mapPath);
    in.open(QIODevice::ReadOnly);
    const QByteArray bytes = in.readAll();
    for (auto _ : state) {
        QSaveFile out(g_copyPath);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        out.commit();
    }
}

void BM_SaveMap(benchmark::State& state)
{
    // The image and the calibration are loaded once, so each pass times only the two writes.
    const std::optional<QImage> image = bitmapfile::loadBitmap(g_mapPath);
    CalibrationRecord record;
    calibrationfile::loadCalibrationForMap(record, g_mapPath);
    for (auto _ : state) {
        if (!image || !bitmapfile::saveBitmap(*image, g_copyPath, nullptr)
            || !calibrationfile::writeCalibrationFile(record, calibrationfile::calibrationPathFor(g_copyPath), nullptr)) {
            state.SkipWithError("map not saved");
            break;
        }
    }
}

// A fixed 3 iterations in each of 5 repetitions, so each file-sized operation runs 15 times.
BENCHMARK(BM_ReadMapBytes)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_LoadMap)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_WriteMapBytes)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_SaveMap)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

int peakMemory(const QString& path)
{
    // VmHWM only grows, so after - before is how far this one load raised the process's peak. For
    // example, with a 160.2 MB decoded image and 170 MB added, the line reports 9.8 MB beyond the
    // image.
    const long before = peakResidentKB();
    std::optional<QImage> image = bitmapfile::loadBitmap(path);
    CalibrationRecord record;
    calibrationfile::loadCalibrationForMap(record, path);
    const long after = peakResidentKB();
    // The function returns 1 only when the map fails to load, and that becomes the parent's exit
    // status.
    if (!image)
        return 1;
    const double decodedMB = double(image->sizeInBytes()) / (1024 * 1024);
    const double addedMB = double(after - before) / 1024;
    std::printf("peak memory of one load: %.1f MB over a baseline of %.1f MB; decoded image %.1f MB; "
                "beyond the image %.1f MB (limit 64 MB)\n",
                addedMB, double(before) / 1024, decodedMB, addedMB - decodedMB);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The child mode is checked before benchmark::Initialize, so its arguments are never parsed as
    // benchmark flags.
    if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0)
        return peakMemory(QString::fromLocal8Bit(argv[2]));

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    g_mapPath = dir.filePath("scan.bmp");
    g_copyPath = dir.filePath("copy.bmp");
    makeMap(g_mapPath);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // A fresh process, so that the generation above does not set the peak.
    const std::string command = "'" + std::string(argv[0]) + "' --peak-memory '" + g_mapPath.toStdString() + "'";
    // Both paths are wrapped in single quotes for the shell. dir is still alive here, so the child
    // finds the map. A nonzero status from the child makes the whole run exit with 1.
    return std::system(command.c_str()) == 0 ? 0 : 1;
}
