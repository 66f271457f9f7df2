#include "ui/platform/rgbrows.h"

#include <QtEndian>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace karte::rgbrows {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels at a time by byte shuffles, where the processor has them
// (nearly every x86 of the last fifteen years; the build's baseline does
// not): a third of the time of the loops below, which a scan of gigabytes
// notices. Returns the pixels done.
__attribute__((target("ssse3"))) int sixteensBy(__m128i spread, const uchar* src, QRgb* dst, int width)
{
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

} // namespace

void bgrToRgb32(const uchar* src, QRgb* dst, int width)
{
    int x = 0;
#if defined(__x86_64__) || defined(__i386__)
    // The bytes of a pixel are those of an RGB32 pixel in memory without
    // the fourth.
    if (hasShuffles()) {
        x = sixteensBy(_mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1), src, dst, width);
        src += 3 * x;
    }
#endif
    // Read as little-endian words, four pixels fill three words. Whole
    // words keep the loop short.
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

void rgbToRgb32(const uchar* src, QRgb* dst, int width)
{
    int x = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (hasShuffles()) {
        x = sixteensBy(_mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1), src, dst, width);
        src += 3 * x;
    }
#endif
    for (; x < width; ++x, src += 3)
        dst[x] = 0xFF000000u | uint(src[0]) << 16 | uint(src[1]) << 8 | src[2];
}

} // namespace karte::rgbrows
