// "Kalibrierung exportieren" for a scan of 7000 × 6000 pixels, each beside
// its floor in the same run:
//  - the world file, .prj, .aux.xml and .map, against writing the same bytes
//    to the same four files, plainly and through the atomic writer (target:
//    under 10 ms);
//  - the KMZ packing of given JPEG bytes, against writing those bytes
//    atomically as a plain file;
//  - the JPEG encoding the window does before the packing, for the ratio.

#include "core/calibration/calibrationmodel.h"
#include "core/files/atomicfile.h"
#include "core/files/besidemap.h"
#include "core/files/calibrationexport.h"
#include "core/files/kmzfile.h"
#include "core/files/ozimapfile.h"
#include "core/files/worldfile.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cstdio>

using namespace karte;

namespace {

constexpr int mapWidth = 7000;
constexpr int mapHeight = 6000;

QString g_mapPath;
QByteArray g_jpeg;

CalibrationRecord workedExample()
{
    ProgramState state;
    calibration::setReferencePoint(state, 1, 112, 830, 14.1203, 50.8711);
    calibration::setReferencePoint(state, 2, 975, 245, 14.2318, 50.9346);
    return state.calibration;
}

// A scan-like picture: smooth areas with lines and noise, so that JPEG
// works as hard as on a real map.
QImage scanLikeImage()
{
    QImage image(mapWidth, mapHeight, QImage::Format_RGB32);
    quint32 seed = 1;
    for (int y = 0; y < mapHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < mapWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28);
            const bool line = (x % 97) < 2 || (y % 113) < 2 || ((x + y) % 211) < 3;
            const int base = line ? 40 : 200 + ((x / 50 + y / 70) % 3) * 15;
            row[x] = qRgb(qBound(0, base + noise, 255), qBound(0, base - 10 + noise, 255),
                          qBound(0, base - 30 + noise, 255));
        }
    }
    return image;
}

QByteArray encodeJpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.write(image);
    return bytes;
}

// The four files of the export with their bytes, made once.
QList<std::pair<QString, QByteArray>> exportFiles()
{
    const GeoTransform t = GeoTransform::fromRecord(workedExample());
    return {
        {besidemap::worldFilePathForWriting(g_mapPath), worldfile::worldFileBytes(t)},
        {besidemap::prjPathFor(g_mapPath), worldfile::prjBytes()},
        {besidemap::auxXmlPathFor(g_mapPath), worldfile::auxXmlBytes()},
        {besidemap::oziMapPathFor(g_mapPath),
         ozimapfile::mapFileBytes(t, QFileInfo(g_mapPath).fileName(), mapWidth, mapHeight)},
    };
}

void BM_WriteSameBytesPlainly(benchmark::State& state)
{
    const QList<std::pair<QString, QByteArray>> files = exportFiles();
    for (auto _ : state) {
        for (const auto& [path, bytes] : files) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
                state.SkipWithError("cannot write");
                return;
            }
        }
    }
}

// The same, each file through the atomic writer (a temporary file, synced
// to disk, renamed over the target): the floor of any safe save.
void BM_WriteSameBytesAtomically(benchmark::State& state)
{
    const QList<std::pair<QString, QByteArray>> files = exportFiles();
    for (auto _ : state) {
        for (const auto& [path, bytes] : files) {
            if (!atomicfile::writeAtomically(path, bytes)) {
                state.SkipWithError("cannot write");
                return;
            }
        }
    }
}

void BM_ExportWorldFileAndMap(benchmark::State& state)
{
    const CalibrationRecord record = workedExample();
    for (auto _ : state) {
        const QList<ExportedFile> files =
            calibrationexport::writeGisAndOziFiles(g_mapPath, QSize(mapWidth, mapHeight), record);
        if (files.size() != 4 || !files.constLast().written) {
            state.SkipWithError("export failed");
            return;
        }
    }
}

void BM_WriteJpegBytesPlainly(benchmark::State& state)
{
    const QString path = besidemap::kmzPathFor(g_mapPath) + QStringLiteral(".plain");
    for (auto _ : state) {
        if (!atomicfile::writeAtomically(path, g_jpeg)) {
            state.SkipWithError("cannot write");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * g_jpeg.size());
}

void BM_WriteKmz(benchmark::State& state)
{
    const GeoTransform t = GeoTransform::fromRecord(workedExample());
    const QString path = besidemap::kmzPathFor(g_mapPath);
    for (auto _ : state) {
        QString error;
        if (!kmzfile::writeKmz(path, t, QSize(mapWidth, mapHeight), g_jpeg, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * g_jpeg.size());
}

void BM_EncodeJpeg(benchmark::State& state)
{
    const QImage image = scanLikeImage();
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeJpeg(image).size());
}

BENCHMARK(BM_WriteSameBytesPlainly)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WriteSameBytesAtomically)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ExportWorldFileAndMap)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WriteJpegBytesPlainly)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_WriteKmz)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_EncodeJpeg)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    g_mapPath = dir.filePath("scan.jpg");
    g_jpeg = encodeJpeg(scanLikeImage());
    if (g_jpeg.isEmpty() || !atomicfile::writeAtomically(g_mapPath, g_jpeg))
        return 1;
    std::printf("JPEG of the %d x %d scan: %.1f MB\n", mapWidth, mapHeight, double(g_jpeg.size()) / (1024 * 1024));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
