// Huge scans: an A0 sheet at 600 dpi (19 860 x 28 080 pixels, 2.2 GB as
// RGB32) as BMP 24-bit, uncompressed TIFF, PNG and JPEG quality 90.
//  - load through mapimagereader (reduced copies included) beside its
//    floor: reading the file's bytes (BMP), QImageReader alone decoding the
//    same file into RGB32 (TIFF, PNG, JPEG);
//  - peak memory of one load and of its floor, each in a fresh process,
//    against the decoded image x 1.34 + 64 MB;
//  - redraw of a 1920 x 1080 canvas (map copy and overlay) at zoom 0.25,
//    0.5, 1, 2 and 8, worst (10 001 summits, 10 000 track points, 1200
//    waypoints in view) and typical (300 summits, a 2000-point track), on
//    the huge map and on a 7000 x 6000 map, beside the floor of a plain
//    copy of one frame; the first redraw after a summit list is loaded,
//    with and without the labels prepared by the load.
// The files take minutes to make; they are kept in $KARTE_HUGESCAN_DIR
// (default /tmp/karte-hugescan) for the next run.
//
// Usage: bench_hugescan [benchmark options] (on a shared machine with
// --benchmark_enable_random_interleaving=true, so that a load and its floor
// meet the same neighbours); --peak <load|floor> <format>
// is the child that measures one load's memory.

#include "../tools/scanlike.h"
#include "core/calibration/calibrationmodel.h"
#include "core/files/atomicfile.h"
#include "core/overlay/overlay.h"
#include "overlayscene.h"
#include "ui/platform/canvasfont.h"
#include "ui/platform/mapimagereader.h"
#include "ui/platform/qimagecanvas.h"
#include "ui/platform/scaledcopy.h"
#include "ui/platform/stampcache.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QtEndian>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <jpeglib.h>
#include <png.h>

using namespace karte;

namespace {

// The A0 sheet at 600 dpi; KARTE_HUGESCAN_SIZE=7000x6000 measures the loads
// on another size.
QSize sheetSize()
{
    const QStringList parts = qEnvironmentVariable("KARTE_HUGESCAN_SIZE").split(u'x');
    if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0)
        return QSize(parts[0].toInt(), parts[1].toInt());
    return QSize(19860, 28080);
}
const int hugeWidth = sheetSize().width();
const int hugeHeight = sheetSize().height();
constexpr int canvasW = 1920;
constexpr int canvasH = 1080;
const char* const formats[] = {"bmp", "tiff", "png", "jpeg"};

QString filesFolder()
{
    const QString folder = qEnvironmentVariableIsEmpty("KARTE_HUGESCAN_DIR")
        ? QStringLiteral("/tmp/karte-hugescan")
        : qEnvironmentVariable("KARTE_HUGESCAN_DIR");
    QDir().mkpath(folder);
    return folder;
}

QString filePath(const char* format)
{
    return filesFolder() + QStringLiteral("/sheet-%1x%2.").arg(hugeWidth).arg(hugeHeight) + QLatin1String(format);
}

// ---- writing the huge files, row by row ----------------------------------

using RowSource = std::function<void(int y, QRgb* row)>;

QString writeBmp(QIODevice& out, int w, int h, const RowSource& rows)
{
    const qint64 rowBytes = (qint64(w) * 3 + 3) / 4 * 4;
    uchar header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    qToLittleEndian<quint32>(quint32(54 + rowBytes * h), header + 2);
    qToLittleEndian<quint32>(54, header + 10);
    qToLittleEndian<quint32>(40, header + 14);
    qToLittleEndian<qint32>(w, header + 18);
    qToLittleEndian<qint32>(h, header + 22);
    qToLittleEndian<quint16>(1, header + 26);
    qToLittleEndian<quint16>(24, header + 28);
    out.write(reinterpret_cast<const char*>(header), 54);
    std::vector<QRgb> row(static_cast<std::size_t>(w));
    QByteArray bytes(rowBytes, '\0');
    for (int y = h - 1; y >= 0; --y) {
        rows(y, row.data());
        for (int x = 0; x < w; ++x) {
            bytes[3 * x] = char(qBlue(row[std::size_t(x)]));
            bytes[3 * x + 1] = char(qGreen(row[std::size_t(x)]));
            bytes[3 * x + 2] = char(qRed(row[std::size_t(x)]));
        }
        if (out.write(bytes) != rowBytes)
            return out.errorString();
    }
    return {};
}

// Uncompressed RGB in strips of 64 rows; the directory after the pixels.
QString writeTiff(QIODevice& out, int w, int h, const RowSource& rows)
{
    constexpr int rowsPerStrip = 64;
    const int strips = (h + rowsPerStrip - 1) / rowsPerStrip;
    const quint32 rowBytes = quint32(w) * 3;
    bool failed = false;
    auto u16 = [&](quint16 v) { uchar b[2]; qToLittleEndian(v, b); failed |= out.write(reinterpret_cast<char*>(b), 2) != 2; };
    auto u32 = [&](quint32 v) { uchar b[4]; qToLittleEndian(v, b); failed |= out.write(reinterpret_cast<char*>(b), 4) != 4; };
    out.write("II*\0", 4);
    const quint64 pixelBytes = quint64(rowBytes) * quint64(h);
    const quint32 ifd = quint32(8 + pixelBytes + (pixelBytes % 2));
    u32(ifd);
    std::vector<QRgb> row(static_cast<std::size_t>(w));
    QByteArray bytes(qsizetype(rowBytes), '\0');
    for (int y = 0; y < h; ++y) {
        rows(y, row.data());
        for (int x = 0; x < w; ++x) {
            bytes[3 * x] = char(qRed(row[std::size_t(x)]));
            bytes[3 * x + 1] = char(qGreen(row[std::size_t(x)]));
            bytes[3 * x + 2] = char(qBlue(row[std::size_t(x)]));
        }
        if (out.write(bytes) != qint64(rowBytes))
            return out.errorString();
    }
    if (pixelBytes % 2)
        out.write("\0", 1);
    constexpr int entries = 10;
    const quint32 extra = ifd + 2 + entries * 12 + 4; // after the directory
    const quint32 bitsAt = extra, offsetsAt = extra + 6, countsAt = offsetsAt + 4 * quint32(strips);
    u16(entries);
    auto entry = [&](quint16 tag, quint16 type, quint32 count, quint32 value) {
        u16(tag);
        u16(type);
        u32(count);
        if (type == 3 && count == 1) {
            u16(quint16(value));
            u16(0);
        } else {
            u32(value);
        }
    };
    entry(256, 4, 1, quint32(w));
    entry(257, 4, 1, quint32(h));
    entry(258, 3, 3, bitsAt);
    entry(259, 3, 1, 1); // no compression
    entry(262, 3, 1, 2); // RGB
    entry(273, 4, quint32(strips), offsetsAt);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, rowsPerStrip);
    entry(279, 4, quint32(strips), countsAt);
    entry(284, 3, 1, 1); // chunky
    u32(0);
    u16(8);
    u16(8);
    u16(8);
    for (int s = 0; s < strips; ++s)
        u32(quint32(8 + quint64(s) * rowsPerStrip * rowBytes));
    for (int s = 0; s < strips; ++s)
        u32(quint32(std::min(rowsPerStrip, h - s * rowsPerStrip)) * rowBytes);
    return failed ? out.errorString() : QString();
}

void pngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<QIODevice*>(png_get_io_ptr(png));
    if (out->write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length))
        png_error(png, "write failed");
}

void pngFlush(png_structp) {}

QString writePng(QIODevice& out, int w, int h, const RowSource& rows)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return QStringLiteral("PNG writer failed");
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER); // RGB32 rows, the fourth byte dropped
    std::vector<QRgb> row(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        rows(y, row.data());
        png_write_row(png, reinterpret_cast<png_const_bytep>(row.data()));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return {};
}

struct JpegOut {
    jpeg_destination_mgr pub;
    QIODevice* out;
    std::vector<JOCTET> buffer;
};

QString writeJpeg(QIODevice& out, int w, int h, const RowSource& rows)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    JpegOut dest{};
    dest.out = &out;
    dest.buffer.resize(1 << 16);
    dest.pub.init_destination = [](j_compress_ptr ci) {
        auto* d = reinterpret_cast<JpegOut*>(ci->dest);
        d->pub.next_output_byte = d->buffer.data();
        d->pub.free_in_buffer = d->buffer.size();
    };
    dest.pub.empty_output_buffer = [](j_compress_ptr ci) -> boolean {
        auto* d = reinterpret_cast<JpegOut*>(ci->dest);
        d->out->write(reinterpret_cast<const char*>(d->buffer.data()), qint64(d->buffer.size()));
        d->pub.next_output_byte = d->buffer.data();
        d->pub.free_in_buffer = d->buffer.size();
        return TRUE;
    };
    dest.pub.term_destination = [](j_compress_ptr ci) {
        auto* d = reinterpret_cast<JpegOut*>(ci->dest);
        d->out->write(reinterpret_cast<const char*>(d->buffer.data()), qint64(d->buffer.size() - d->pub.free_in_buffer));
    };
    c.dest = &dest.pub;
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 4;
    c.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<QRgb> row(static_cast<std::size_t>(w));
    while (c.next_scanline < c.image_height) {
        rows(int(c.next_scanline), row.data());
        JSAMPROW r = reinterpret_cast<JSAMPROW>(row.data());
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return {};
}

void makeFileIfMissing(const char* format)
{
    const QString path = filePath(format);
    if (QFile::exists(path))
        return;
    std::fprintf(stderr, "making %s (once; kept for later runs) ...\n", qPrintable(path));
    const scanlike::Sheet sheet(hugeWidth, hugeHeight);
    const RowSource rows = [&sheet](int y, QRgb* row) { sheet.row(y, row); };
    QString error;
    const bool ok = atomicfile::writeAtomically(
        path,
        [&](QIODevice& out) {
            const QByteArray f(format);
            if (f == "bmp")
                return writeBmp(out, hugeWidth, hugeHeight, rows);
            if (f == "tiff")
                return writeTiff(out, hugeWidth, hugeHeight, rows);
            if (f == "png")
                return writePng(out, hugeWidth, hugeHeight, rows);
            return writeJpeg(out, hugeWidth, hugeHeight, rows);
        },
        &error);
    if (!ok) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(error));
        std::exit(1);
    }
}

// ---- loading ---------------------------------------------------------------

// One load as the program does it; false when it failed. whileHeld runs
// while the map is still held.
bool loadMap(const char* format, qint64* decodedBytes = nullptr, const std::function<void()>& whileHeld = {})
{
    const MapReadResult result = mapimagereader::readMapImage(filePath(format));
    if (!result.map)
        return false;
    if (decodedBytes)
        *decodedBytes = result.map->full().sizeInBytes();
    benchmark::DoNotOptimize(result.map->level(2).constBits());
    if (whileHeld)
        whileHeld();
    return true;
}

// The floor of a load: the file's bytes (BMP), Qt's reader alone (others).
bool loadFloor(const char* format, qint64* decodedBytes = nullptr, const std::function<void()>& whileHeld = {})
{
    if (std::strcmp(format, "bmp") == 0) {
        QFile file(filePath(format));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = file.readAll();
        if (decodedBytes)
            *decodedBytes = qint64(hugeWidth) * hugeHeight * 4;
        benchmark::DoNotOptimize(bytes.constData());
        if (whileHeld)
            whileHeld();
        return bytes.size() == file.size();
    }
    QImageReader::setAllocationLimit(0);
    QImageReader reader(filePath(format));
    QImage image;
    if (!reader.read(&image))
        return false;
    if (image.format() != QImage::Format_RGB32)
        image.convertTo(QImage::Format_RGB32);
    if (decodedBytes)
        *decodedBytes = image.sizeInBytes();
    benchmark::DoNotOptimize(image.constBits());
    if (whileHeld)
        whileHeld();
    return !image.isNull();
}

// The memory of the loaded map is given back outside the measured time,
// for the load and its floor alike: dropping a map is not part of loading
// one (and unmapping gigabytes takes a while on a virtual machine).
void BM_Load(benchmark::State& state, const char* format, bool floor)
{
    makeFileIfMissing(format);
    for (auto _ : state) {
        auto paused = [&state] { state.PauseTiming(); };
        if (!(floor ? loadFloor(format, nullptr, paused) : loadMap(format, nullptr, paused))) {
            state.SkipWithError("load failed");
            break;
        }
        state.ResumeTiming();
    }
}

// Resident memory of this process now, kB.
long residentKB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The peak resident memory a load adds: sampled every millisecond while it
// runs (the kernel's high-water mark misses memory that was unmapped
// since), and once more while the result is held.
int measurePeak(const char* mode, const char* format)
{
    const long before = residentKB();
    std::atomic<long> peak{before};
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        while (!done) {
            peak = std::max(peak.load(), residentKB());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    qint64 decoded = 0;
    auto held = [&] { peak = std::max(peak.load(), residentKB()); };
    const bool ok = std::strcmp(mode, "load") == 0 ? loadMap(format, &decoded, held) : loadFloor(format, &decoded, held);
    done = true;
    sampler.join();
    if (!ok)
        return 1;
    const double addedMB = double(peak - before) / 1024;
    const double decodedMB = double(decoded) / (1 << 20);
    std::printf("%-5s %-5s peak %7.0f MB (decoded image %6.0f MB; limit x 1.34 + 64 = %6.0f MB)\n", format, mode,
                addedMB, decodedMB, decodedMB * 1.34 + 64);
    return 0;
}

// ---- redraw ----------------------------------------------------------------

const MapImage& hugeMap()
{
    static const MapImage map = [] {
        makeFileIfMissing("bmp");
        MapReadResult result = mapimagereader::readMapImage(filePath("bmp"));
        if (!result.map) {
            std::fprintf(stderr, "the huge map does not load\n");
            std::exit(1);
        }
        return std::move(*result.map);
    }();
    return map;
}

const MapImage& smallMap()
{
    static const MapImage map = [] {
        QImage image(7000, 6000, QImage::Format_RGB32);
        const scanlike::Sheet sheet(7000, 6000);
        for (int y = 0; y < image.height(); ++y)
            sheet.row(y, reinterpret_cast<QRgb*>(image.scanLine(y)));
        return MapImage(image);
    }();
    return map;
}

// Names as a summit list has them: German and Czech, some with umlauts
// and háčeks, of two or three parts.
QString summitName(QRandomGenerator& random, int i)
{
    static const QStringList first{"Hoh", "Lili", "Pfaff", "Schramm", "Zschirn", "Růž", "Děčín", "Sněž", "Kří",
                                   "Großer ", "Kleiner ", "Papst", "Gohr", "Rauen", "Wolf", "Falken", "Žďár",
                                   "Mönch", "Tümpel", "Bär", "Ještěd", "Klíč", "Čertova ", "Ostrý ", "Bílý "};
    static const QStringList second{"stein", "berg", "ovský", "ník", "kopf", "horn", "wand", "turm", "ová",
                                    "ý vrch", "scher Stein", "ina", "kuppe", "spitze", "hora", "ec"};
    return first[int(random.bounded(first.size()))] + second[int(random.bounded(second.size()))]
        + (i % 3 == 0 ? QStringLiteral(" %1").arg(i % 97) : QString());
}

// The view at zoom z with everything placed in the canvas, about 5 m per
// image pixel, north up. realNames: the names above instead of "Gipfel n".
std::unique_ptr<ProgramState> makeState(float z, int16_t sx, int16_t sy, int summits, int trackPoints,
                                        int waypoints, bool realNames = false, quint32 seed = 42)
{
    const bench::NorthUp calibration{14.0, 0.5 / 7000, 51.0, -0.27 / 6000, {1000, 1000}, {6000, 5000}};
    return bench::overlayScene(calibration, z, sx, sy, QRectF(sx, sy, canvasW / z, canvasH / z), summits,
                               trackPoints, waypoints, seed,
                               realNames ? bench::SummitName(summitName) : bench::SummitName());
}

void BM_FloorFrameCopy(benchmark::State& bm)
{
    const QImage frame = smallMap().full().copy(1000, 1000, canvasW, canvasH);
    QImage target(canvasW, canvasH, QImage::Format_RGB32);
    for (auto _ : bm) {
        std::memcpy(target.bits(), frame.constBits(), static_cast<std::size_t>(frame.sizeInBytes()));
        benchmark::DoNotOptimize(target.constBits());
    }
}

struct Scene {
    int summits, trackPoints, waypoints;
};
constexpr Scene worst{10001, 10000, 1200};
constexpr Scene typical{300, 2000, 0};

void redraw(benchmark::State& bm, bool huge, Scene scene, float z)
{
    const MapImage& map = huge ? hugeMap() : smallMap();
    const int16_t sx = huge ? 8000 : 1000, sy = huge ? 12000 : 1000;
    const auto state = makeState(z, sx, sy, scene.summits, scene.trackPoints, scene.waypoints);
    QImage target(canvasW, canvasH, QImage::Format_RGB32);
    const QFont font = canvasFont();
    StampCache cache;
    VisibleGeoBox box;
    auto once = [&] {
        copyVisiblePart(target, map, sx, sy, z);
        QImageCanvas canvas(target, font, &cache);
        geinmalen(*state, canvas, box);
        benchmark::DoNotOptimize(target.constBits());
    };
    once(); // the view's cache as after its first redraw
    for (auto _ : bm)
        once();
}

// The first redraw after a summit list is loaded. fresh: the cache is new
// as at the program's start; else it has drawn another list before (other
// names), as after the second list of a session. prepared: the list's load
// prepares the labels' glyphs and pairs (StampCache::prepare), timed apart
// as prepare_ms.
void firstRedraw(benchmark::State& bm, bool fresh, bool realNames, bool prepared)
{
    const MapImage& map = smallMap();
    const QFont font = canvasFont();
    QImage target(canvasW, canvasH, QImage::Format_RGB32);
    VisibleGeoBox box;
    quint32 seed = 1;
    StampCache kept;
    std::vector<double> prepareMs;
    auto draw = [&](const ProgramState& state, StampCache& cache) {
        copyVisiblePart(target, map, state.mapView.sx, state.mapView.sy, state.mapView.z);
        QImageCanvas canvas(target, font, &cache);
        geinmalen(state, canvas, box);
        benchmark::DoNotOptimize(target.constBits());
    };
    if (!fresh)
        draw(*makeState(1, 1000, 1000, worst.summits, worst.trackPoints, worst.waypoints, realNames, 999), kept);
    for (auto _ : bm) {
        bm.PauseTiming();
        // Each list its own: numbers or names the cache has not seen.
        auto state = makeState(1, 1000, 1000, worst.summits, worst.trackPoints, worst.waypoints, realNames, ++seed);
        if (!realNames)
            for (int i = 0; i < state->summits.count; ++i)
                state->summits.entries[std::size_t(i)].GIPFELNAME_D = QStringLiteral("Gipfel %1").arg(i + 20000 * int(seed));
        auto freshCache = std::make_unique<StampCache>();
        if (prepared) {
            QList<QString> names;
            for (int i = 0; i < state->summits.count; ++i)
                names.append(state->summits.entries[std::size_t(i)].displayName());
            const auto start = std::chrono::steady_clock::now();
            (fresh ? *freshCache : kept).prepare(font, names);
            prepareMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        bm.ResumeTiming();
        draw(*state, fresh ? *freshCache : kept);
        bm.PauseTiming();
        freshCache.reset();
        state.reset();
        bm.ResumeTiming();
    }
    if (!prepareMs.empty()) {
        std::sort(prepareMs.begin(), prepareMs.end());
        bm.counters["prepare_ms"] = prepareMs[prepareMs.size() / 2];
    }
}

void registerBenchmarks()
{
    for (const char* format : formats) {
        benchmark::RegisterBenchmark((std::string("Load/") + format).c_str(), BM_Load, format, false)
            ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime()->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark((std::string("LoadFloor/") + format).c_str(), BM_Load, format, true)
            ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime()->ReportAggregatesOnly(true);
    }
    benchmark::RegisterBenchmark("FloorFrameCopy", BM_FloorFrameCopy)
        ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
    for (const bool huge : {false, true}) {
        for (const auto& [name, scene] : {std::pair{"Worst", worst}, std::pair{"Typical", typical}}) {
            for (const float z : {0.25f, 0.5f, 1.0f, 2.0f, 8.0f}) {
                const std::string label = std::string("Redraw") + name + (huge ? "/A0" : "/7000x6000") + "/z"
                    + QString::number(double(z)).toStdString();
                benchmark::RegisterBenchmark(label.c_str(), redraw, huge, scene, z)
                    ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
            }
        }
    }
    for (const bool prepared : {false, true}) {
        for (const bool realNames : {false, true}) {
            const std::string names = std::string(realNames ? "/names" : "/numbered") + (prepared ? "/prepared" : "");
            benchmark::RegisterBenchmark(("FirstRedrawAfterListLoad/freshCache" + names).c_str(), firstRedraw, true,
                                         realNames, prepared)
                ->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);
            benchmark::RegisterBenchmark(("FirstRedrawAfterListLoad/secondList" + names).c_str(), firstRedraw, false,
                                         realNames, prepared)
                ->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0)
        return measurePeak(argv[2], argv[3]);
    for (const char* format : formats)
        makeFileIfMissing(format);
    registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (qEnvironmentVariableIsSet("KARTE_HUGESCAN_NO_PEAK"))
        return 0;
    // One fresh process per load, so that no other allocation sets the peak.
    std::printf("\nPeak memory of one load (each in a fresh process):\n");
    std::fflush(stdout);
    int failures = 0;
    for (const char* format : formats)
        for (const char* mode : {"load", "floor"})
            failures += QProcess::execute(QString::fromLocal8Bit(argv[0]),
                                          {QStringLiteral("--peak"), QLatin1String(mode), QLatin1String(format)})
                != 0;
    return failures == 0 ? 0 : 1;
}
