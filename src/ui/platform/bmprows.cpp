#include "ui/platform/bmprows.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace karte::bmprows {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels at a time by byte shuffles, where the processor has them
// (nearly every x86 of the last fifteen years; the build's baseline does
// not): the bytes of a pixel in a BMP row are those of an RGB32 pixel in
// memory without the fourth. A third of the time of the loop below.
__attribute__((target("ssse3"))) int unpackSixteens(const uchar* src, QRgb* dst, int width)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    int x = 0;
    // Each load reads 16 bytes for 12: the last four belong to the next
    // pixels, which must exist in the row.
    for (; x + 18 <= width; x += 16, src += 48) {
        for (int k = 0; k < 4; ++k) {
            const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 12 * k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x + 4 * k),
                             _mm_or_si128(_mm_shuffle_epi8(in, spread), opaque));
        }
    }
    return x;
}

bool hasShuffles()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

// A BMP row stores blue, green, red per pixel; read as little-endian words,
// four pixels fill three words. Whole words keep the loops short.
void unpackRow(const uchar* src, QRgb* dst, int width)
{
    int x = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (hasShuffles()) {
        x = unpackSixteens(src, dst, width);
        src += 3 * x;
    }
#endif
    for (; x + 4 <= width; x += 4, src += 12) {
        const quint32 w[3] = {qFromLittleEndian<quint32>(src), qFromLittleEndian<quint32>(src + 4),
                              qFromLittleEndian<quint32>(src + 8)};
        dst[x] = 0xFF000000u | (w[0] & 0xFFFFFFu);
        dst[x + 1] = 0xFF000000u | w[0] >> 24 | (w[1] & 0xFFFFu) << 8;
        dst[x + 2] = 0xFF000000u | w[1] >> 16 | (w[2] & 0xFFu) << 16;
        dst[x + 3] = 0xFF000000u | w[2] >> 8;
    }
    for (; x < width; ++x, src += 3)
        dst[x] = 0xFF000000u | uint(src[2]) << 16 | uint(src[1]) << 8 | uint(src[0]);
}

// What the header of an uncompressed BMP file says about its pixel data.
struct BmpLayout {
    qint64 pixelOffset = 0; // bytes from the start of the file
    qint64 width = 0;       // pixels
    qint64 height = 0;      // pixels, always positive
    bool bottomUp = true;   // first stored row is the bottom one
    int bitCount = 0;
    bool infoHeader = false; // Windows header (40 bytes or more), not OS/2
    qint64 rowBytes() const { return (width * bitCount + 31) / 32 * 4; }
    // A header may claim more than any file holds (2^31 rows of 2^31
    // pixels); such sizes saturate rather than overflow.
    qint64 fileSize() const
    {
        constexpr qint64 most = std::numeric_limits<qint64>::max();
        if (rowBytes() > (most - pixelOffset) / height)
            return most;
        return pixelOffset + rowBytes() * height;
    }
};

// The layout of an uncompressed BMP file; nullopt for anything else (other
// formats, run-length data), which Qt's reader then judges alone.
std::optional<BmpLayout> uncompressedBmpLayout(QFile& file)
{
    const QByteArray head = file.read(34);
    if (head.size() < 26 || !head.startsWith("BM"))
        return std::nullopt;
    const auto* h = reinterpret_cast<const uchar*>(head.constData());
    BmpLayout layout;
    layout.pixelOffset = qFromLittleEndian<quint32>(h + 10);
    const quint32 headerSize = qFromLittleEndian<quint32>(h + 14);
    if (headerSize == 12) { // OS/2 core header
        layout.width = qFromLittleEndian<quint16>(h + 18);
        layout.height = qFromLittleEndian<quint16>(h + 20);
        layout.bitCount = qFromLittleEndian<quint16>(h + 24);
    } else if (headerSize >= 40 && head.size() >= 34) {
        layout.infoHeader = true;
        layout.width = qFromLittleEndian<qint32>(h + 18);
        const qint64 height = qFromLittleEndian<qint32>(h + 22);
        layout.bottomUp = height > 0;
        layout.height = height < 0 ? -height : height;
        layout.bitCount = qFromLittleEndian<quint16>(h + 28);
        constexpr quint32 plainRgb = 0, bitFields = 3;
        const quint32 compression = qFromLittleEndian<quint32>(h + 30);
        if (compression != plainRgb && compression != bitFields)
            return std::nullopt; // run-length data has no fixed length
        if (compression == bitFields && layout.bitCount == 24)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (layout.width <= 0 || layout.height <= 0 || layout.bitCount <= 0)
        return std::nullopt;
    return layout;
}

// The common scan, 24 bits per pixel without compression, read in blocks of
// rows straight into the RGB32 image: Qt's reader takes about three times as
// long as reading the bytes.
DecodeStatus readRgb24(QFile& file, const BmpLayout& layout, RowSink& sink)
{
    if (layout.width > std::numeric_limits<int>::max() || layout.height > std::numeric_limits<int>::max())
        return DecodeStatus::Failed; // the length check before makes this unreachable for real files
    const int width = int(layout.width);
    const int height = int(layout.height);
    if (!file.seek(layout.pixelOffset))
        return DecodeStatus::Failed;
    QImage* image = sink.begin(width, height, layout.bottomUp);
    if (!image)
        return DecodeStatus::Stopped;
    uchar* bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    const qint64 rowBytes = layout.rowBytes();
    // Blocks of 1 MB at most, and a hundred of them at least where there
    // are enough rows, so that the progress moves.
    const int rowsPerBlock = int(std::clamp<qint64>(height / 100, 1, std::max<qint64>(1, (1 << 20) / rowBytes)));
    QByteArray block(rowBytes * rowsPerBlock, Qt::Uninitialized);
    for (int first = 0; first < height; first += rowsPerBlock) {
        const int rows = std::min(rowsPerBlock, height - first);
        if (file.read(block.data(), rowBytes * rows) != rowBytes * rows)
            return DecodeStatus::Failed;
        for (int k = 0; k < rows; ++k) {
            const int y = layout.bottomUp ? height - 1 - (first + k) : first + k;
            const auto* src = reinterpret_cast<const uchar*>(block.constData()) + k * rowBytes;
            unpackRow(src, reinterpret_cast<QRgb*>(bits + y * stride), width);
        }
        const int top = layout.bottomUp ? height - first - rows : first;
        if (!sink.rowsDone(top, rows, double(first + rows) / height))
            return DecodeStatus::Stopped;
    }
    return DecodeStatus::Done;
}

} // namespace

std::optional<DecodeStatus> decode(QFile& file, RowSink& sink)
{
    if (!file.seek(0))
        return DecodeStatus::Failed;
    const std::optional<BmpLayout> layout = uncompressedBmpLayout(file);
    if (!layout)
        return std::nullopt;
    // Qt's BMP reader fills the missing rows of a cut-off file with whatever
    // it has and reports success; the header says how long the pixel data
    // must be.
    if (file.size() < layout->fileSize())
        return DecodeStatus::Failed;
    if (layout->bitCount == 24 && layout->infoHeader)
        return readRgb24(file, *layout, sink);
    return std::nullopt;
}

} // namespace karte::bmprows
