/*
 * Reads a PNG file through libpng straight into the RowSink's image. libpng's transformations turn
 * each accepted colour type and depth into four bytes per pixel, laid out as a QRgb in memory.
 * Pixels with alpha below 255 are blended over white, and finished rows are reported in blocks of
 * sixteen. libpng reports errors through raiseError, which jumps back to the setjmp in decode, and
 * decode returns the stored status. The file and the libpng structures are released by their
 * owners on every way out.
 */
#include "ui/platform/pngrows.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <memory>

#include <png.h>

namespace karte::pngrows {

namespace {

void ignoreWarning(png_structp, png_const_charp) {}

[[noreturn]] void raiseError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Straight alpha over white, in place.
void overWhite(QRgb* row, int width)
{
    for (int x = 0; x < width; ++x) {
        const QRgb p = row[x];
        const uint a = qAlpha(p);
        if (a == 255)
            continue;
        // Rounds to the nearest value: a black pixel with alpha 128 gives (0 + 255 * 127 + 127) /
        // 255 = 127.
        auto blend = [a](uint c) { return int((c * a + 255 * (255 - a) + 127) / 255); };
        row[x] = qRgb(blend(uint(qRed(p))), blend(uint(qGreen(p))), blend(uint(qBlue(p))));
    }
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

struct PngDestroyer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Runs on every return of decode, including the one after a jump from raiseError.
    ~PngDestroyer() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

} // namespace

DecodeStatus decode(const QString& path, RowSink& sink)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(QFile::encodeName(path).constData(), "rb"));
    if (!file)
        return DecodeStatus::Failed;
    // A 64 KiB stdio buffer, so that libpng's small reads seldom reach the system.
    std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 16);
    PngDestroyer owner;
    owner.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, raiseError, ignoreWarning);
    if (!owner.png)
        return DecodeStatus::Failed;
    owner.info = png_create_info_struct(owner.png);
    if (!owner.info)
        return DecodeStatus::Failed;
    png_structp png = owner.png;
    png_infop info = owner.info;
    // Set after the jump target, read after a jump: volatile.
    volatile DecodeStatus status = DecodeStatus::Failed;
    // A libpng error lands here, and status holds Failed wherever libpng can raise one.
    if (setjmp(png_jmpbuf(png)) != 0)
        return status;
    png_init_io(png, file.get());
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    // Keeps the int casts below positive.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return DecodeStatus::Failed;

    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // A little-endian QRgb is blue, green, red, alpha in memory; a big-endian one is alpha, red,
    // green, blue, so the filler goes first and alpha is swapped to the front.
    if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        png_set_bgr(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    } else {
        png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
        png_set_swap_alpha(png);
    }
    // 7 for an Adam7 file, 1 otherwise; every row must be read once in each pass.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const bool hasAlpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0;
    // After the transformations a row is width * 4 bytes, e.g. 4000 for a width of 1000.
    if (png_get_rowbytes(png, info) != png_size_t(width) * 4)
        return DecodeStatus::Failed; // a combination the transformations above do not cover

    QImage* image = sink.begin(int(width), int(height));
    if (!image) {
        status = DecodeStatus::Stopped;
        return status;
    }
    uchar* const bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    const int h = int(height);
    for (int pass = 0; pass < passes; ++pass) {
        const bool last = pass == passes - 1;
        for (int y = 0; y < h; ++y) {
            png_read_row(png, bits + y * stride, nullptr);
            // Earlier passes leave rows incomplete: they only report progress, every 256 rows.
            if (!last) {
                if (y % 256 == 255 && !sink.progress((pass + double(y) / h) / passes)) {
                    status = DecodeStatus::Stopped;
                    return status;
                }
                continue;
            }
            if (hasAlpha)
                overWhite(reinterpret_cast<QRgb*>(bits + y * stride), int(width));
            const int next = y + 1;
            // Reports blocks of sixteen rows and a shorter last block: with h = 40, next = 40
            // gives first = 39 - 7 = 32 and count = 8.
            if ((next % 16 == 0 || next == h)
                && !sink.rowsDone(next - 1 - (next - 1) % 16, (next - 1) % 16 + 1,
                                  (pass + double(next) / h) / passes)) {
                status = DecodeStatus::Stopped;
                return status;
            }
        }
        if (!last && !sink.progress(double(pass + 1) / passes)) {
            status = DecodeStatus::Stopped;
            return status;
        }
    }
    // The end chunk and what follows are not needed for the image.
    return DecodeStatus::Done;
}

} // namespace karte::pngrows
