/*
 * Decodes a TIFF file into an RGB32 image supplied by a RowSink and reports rows as they are
 * filled. decode opens the file unmapped and reads the layout tags. Contiguous top-left RGB, grey
 * and palette data take the scanline path, where convertRow turns each row into pixels. Everything
 * else reopens the file mapped and goes through libtiff's RGBA interface, one band of rows at a
 * time. Both paths call sink.begin once, after their own checks, and then rowsDone with the first
 * row, the row count and the fraction done. A null image or a false rowsDone ends decoding with
 * Stopped.
 */
#include "ui/platform/tiffrows.h"

#include "ui/platform/rgbrows.h"

#include <QFile>

#include <algorithm>
#include <cstdarg>
#include <memory>
#include <vector>

#include <tiffio.h>

namespace karte::tiffrows {

namespace {

// decode installs this for both errors and warnings, so a failure shows only as the status
// returned.
int ignoreMessage(TIFF*, void*, const char*, const char*, va_list)
{
    return 1; // handled: nothing reaches stderr
}

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

// The tags that choose the decoding path; decode fills them before scanlineLayout picks one.
struct Layout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 1;
    uint16_t samples = 1;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    uint16_t extraSamples = 0;
    bool tiled = false;
};

// The palette as 8-bit RGB; old files store 8-bit values in the 16-bit
// table, recognised by no entry above 255.
std::vector<QRgb> palette(TIFF* tif, int bits)
{
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b))
        return {};
    // Only the first 1 << bits entries are read: 16 for a 4-bit palette.
    const int n = 1 << bits;
    bool eightBit = true;
    for (int i = 0; i < n; ++i)
        eightBit = eightBit && r[i] < 256 && g[i] < 256 && b[i] < 256;
    // A 16-bit table keeps its high byte, so 0xFF00 becomes 0xFF; a table of 8-bit values is used
    // as it is.
    const int shift = eightBit ? 0 : 8;
    std::vector<QRgb> colors(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        colors[static_cast<std::size_t>(i)] = qRgb(r[i] >> shift, g[i] >> shift, b[i] >> shift);
    return colors;
}

// The layouts the scanline path converts itself.
bool scanlineLayout(const Layout& l)
{
    if (l.tiled || l.planar != PLANARCONFIG_CONTIG || l.orientation != ORIENTATION_TOPLEFT)
        return false;
    switch (l.photometric) {
    case PHOTOMETRIC_RGB:
        return l.samples == 3 && l.extraSamples == 0 && (l.bits == 8 || l.bits == 16);
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        return l.samples == 1 && (l.bits == 1 || l.bits == 8 || l.bits == 16);
    case PHOTOMETRIC_PALETTE:
        return l.samples == 1 && (l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8);
    default:
        return false;
    }
}

// One decoded scanline to RGB32.
void convertRow(const Layout& l, const std::vector<QRgb>& colors, const uchar* src, QRgb* dst)
{
    const int w = int(l.width);
    if (l.photometric == PHOTOMETRIC_RGB) {
        if (l.bits == 8) {
            rgbrows::rgbToRgb32(src, dst, w);
        } else {
            const auto* s = reinterpret_cast<const uint16_t*>(src);
            for (int x = 0; x < w; ++x, s += 3)
                dst[x] = 0xFF000000u | uint(s[0] >> 8) << 16 | uint(s[1] >> 8) << 8 | uint(s[2] >> 8);
        }
        return;
    }
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        // Pixels are packed most significant first. For 2 bits, perByte is 4, and pixel 5 sits in
        // byte 1 at shift 8 - 2 * 2 = 4.
        const int perByte = 8 / l.bits;
        const uint mask = (1u << l.bits) - 1;
        for (int x = 0; x < w; ++x) {
            const int shift = 8 - l.bits * (x % perByte + 1);
            dst[x] = colors[(src[x / perByte] >> shift) & mask];
        }
        return;
    }
    // Min-is-white flips each value: 0 becomes 0xFF (white), so a set bit in a 1-bit min-is-white
    // row comes out black.
    const uint invert = l.photometric == PHOTOMETRIC_MINISWHITE ? 0xFFu : 0u;
    auto grey = [invert](uint v) { v ^= invert; return 0xFF000000u | v << 16 | v << 8 | v; };
    if (l.bits == 1) {
        for (int x = 0; x < w; ++x)
            dst[x] = grey((src[x / 8] >> (7 - x % 8) & 1u) ? 0xFFu : 0u);
    } else if (l.bits == 8) {
        for (int x = 0; x < w; ++x)
            dst[x] = grey(src[x]);
    } else {
        const auto* s = reinterpret_cast<const uint16_t*>(src);
        for (int x = 0; x < w; ++x)
            dst[x] = grey(uint(s[x] >> 8));
    }
}

DecodeStatus readScanlines(TIFF* tif, const Layout& l, RowSink& sink)
{
    std::vector<QRgb> colors;
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        colors = palette(tif, l.bits);
        if (colors.empty())
            return DecodeStatus::Failed;
    }
    const tmsize_t lineBytes = TIFFScanlineSize(tif);
    // convertRow reads width * samples * bits bits, rounded up to bytes. A 100-pixel 1-bit row
    // needs 13 bytes, so a shorter scanline is refused.
    if (lineBytes <= 0 || lineBytes < (tmsize_t(l.width) * l.samples * l.bits + 7) / 8)
        return DecodeStatus::Failed;
    // The palette and line size are checked first, so a file refused there never starts an image
    // in the sink.
    QImage* image = sink.begin(int(l.width), int(l.height));
    if (!image)
        return DecodeStatus::Stopped;
    uchar* const bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    std::vector<uchar> line(static_cast<std::size_t>(lineBytes));
    const int h = int(l.height);
    for (int y = 0; y < h; ++y) {
        if (TIFFReadScanline(tif, line.data(), uint32_t(y), 0) < 0)
            return DecodeStatus::Failed;
        convertRow(l, colors, line.data(), reinterpret_cast<QRgb*>(bits + y * stride));
        const int next = y + 1;
        // Rows go out in blocks of 16. At next = 16 the block is rows 0 to 15. With h = 40, the
        // last call at next = 40 gives first 39 - 7 = 32 and 8 rows.
        if ((next % 16 == 0 || next == h)
            && !sink.rowsDone(next - 1 - (next - 1) % 16, (next - 1) % 16 + 1, double(next) / h))
            return DecodeStatus::Stopped;
    }
    return DecodeStatus::Done;
}

// Everything else through libtiff's RGBA interface, one band of strips or
// tiles at a time.
DecodeStatus readRgba(TIFF* tif, const Layout& l, RowSink& sink)
{
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message))
        return DecodeStatus::Failed;
    TIFFRGBAImage rgba{};
    if (!TIFFRGBAImageBegin(&rgba, tif, 1, message))
        return DecodeStatus::Failed;
    // From here every return calls TIFFRGBAImageEnd on the state that Begin set up.
    std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage*)> end(&rgba, TIFFRGBAImageEnd);
    // Raster rows then come top down, in the same order as the image rows, whatever orientation
    // the file stores.
    rgba.req_orientation = ORIENTATION_TOPLEFT;

    uint32_t band = 0;
    if (l.tiled)
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
    // A band of a few dozen megabytes at most, whatever the file claims.
    const uint32_t mostRows = std::max<uint32_t>(1, uint32_t((64u << 20) / (uint64_t(l.width) * 4)));
    // A missing tile length leaves band at 0, so the clamp keeps it at least 1. Capping it at the
    // height keeps the raster no larger than the image.
    band = std::clamp<uint32_t>(band, 1, mostRows);
    band = std::min(band, l.height);
    std::vector<uint32_t> raster(std::size_t(l.width) * band);

    QImage* image = sink.begin(int(l.width), int(l.height));
    if (!image)
        return DecodeStatus::Stopped;
    uchar* const bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    const int h = int(l.height);
    const int w = int(l.width);
    for (int first = 0; first < h; first += int(band)) {
        // The last band may be shorter than band; only those rows are fetched and reported.
        const int rows = std::min(int(band), h - first);
        rgba.row_offset = first;
        rgba.col_offset = 0;
        if (!TIFFRGBAImageGet(&rgba, raster.data(), l.width, uint32_t(rows)))
            return DecodeStatus::Failed;
        for (int k = 0; k < rows; ++k) {
            const uint32_t* src = raster.data() + std::size_t(k) * l.width;
            auto* dst = reinterpret_cast<QRgb*>(bits + (first + k) * stride);
            for (int x = 0; x < w; ++x) {
                // Premultiplied ABGR laid over white.
                const uint32_t p = src[x];
                // Adding the missing coverage to each premultiplied channel lays it over white. A
                // = 0 with R = 0 gives 255, and an opaque pixel keeps its colour.
                const uint white = 255 - TIFFGetA(p);
                dst[x] = qRgb(int(TIFFGetR(p) + white), int(TIFFGetG(p) + white), int(TIFFGetB(p) + white));
            }
        }
        if (!sink.rowsDone(first, rows, double(first + rows) / h))
            return DecodeStatus::Stopped;
    }
    return DecodeStatus::Done;
}

} // namespace

DecodeStatus decode(const QString& path, RowSink& sink)
{
    // The options are freed on every return, whichever path is taken.
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    if (!options)
        return DecodeStatus::Failed;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), ignoreMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreMessage, nullptr);
    // No single buffer of the library needs more for a real scan (the image
    // itself is ours); a header that claims more is refused, not obeyed.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(1) << 30);
    // "m": read, not mapped: a mapped file of gigabytes would count as the
    // process's memory while it is read, beside the image. The RGBA path
    // below maps it after all: there libtiff accepts tiles whose stored
    // length exceeds their size only from a mapped file.
    auto open = [&](const char* mode) {
        // QFile::encodeName gives the path in the local file system's 8-bit encoding, which
        // TIFFOpenExt expects.
        return std::unique_ptr<TIFF, TiffCloser>(TIFFOpenExt(QFile::encodeName(path).constData(), mode, options.get()));
    };
    std::unique_ptr<TIFF, TiffCloser> tif = open("rm");
    if (!tif)
        return DecodeStatus::Failed;
    Layout l;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &l.width) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &l.height))
        return DecodeStatus::Failed;
    // Width and height are passed on as int, so zero sizes and sizes above the int range are
    // refused.
    if (l.width == 0 || l.height == 0 || l.width > 0x7FFFFFFF || l.height > 0x7FFFFFFF)
        return DecodeStatus::Failed;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &l.orientation);
    uint16_t* extra = nullptr;
    // The getter writes both the count and the list; only the count is used.
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_EXTRASAMPLES, &l.extraSamples, &extra);
    if (!TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
    l.tiled = TIFFIsTiled(tif.get()) != 0;
    if (scanlineLayout(l))
        return readScanlines(tif.get(), l, sink);
    // The new handle is opened first, and assigning it closes the unmapped one; if reopening
    // fails, the result is Failed.
    tif = open("r");
    if (!tif)
        return DecodeStatus::Failed;
    return readRgba(tif.get(), l, sink);
}

} // namespace karte::tiffrows
