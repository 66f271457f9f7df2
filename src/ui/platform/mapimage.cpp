/*
 * Provides the map's pixel storage and builds its reduced copies. Large images are mapped
 * anonymously and released by munmap through QImage's cleanup callback. MemoryPrefaulter faults
 * their pages in ahead, both from its own thread and from ensure() calls; an atomic flag per chunk
 * lets only one side populate a chunk. ReducedCopyBuilder records finished rows of the full image
 * and averages each reduced row as soon as both of its source rows are done, with level 1 feeding
 * level 2. finish() averages whatever is left and moves the images into a MapImage.
 */
#include "ui/platform/mapimage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace karte {

namespace {

QSize reducedSize(QSize size)
{
    // Rounds up, so an odd side keeps its last row or column: 5 × 3 becomes 3 × 2.
    return QSize((size.width() + 1) / 2, (size.height() + 1) / 2);
}

void unmapImage(void* info)
{
    // The pair was allocated with new in allocateMapImage and is freed here together with the
    // mapping.
    auto* block = static_cast<std::pair<void*, std::size_t>*>(info);
    munmap(block->first, block->second);
    delete block;
}

} // namespace

void reduceRowPair(const QRgb* above, const QRgb* below, QRgb* target, int sourceWidth)
{
    // Red and blue in one word, green in another: four pixels of a channel
    // add up to at most 1020, which fits their lanes.
    auto average = [](quint32 a, quint32 b, quint32 c, quint32 d) {
        // The added 2 in each lane, shifted right by 2, rounds half up: a sum of 6 gives (6 + 2)
        // >> 2 = 2. The source alpha is ignored and the result is opaque.
        const quint32 rb = (a & 0xFF00FFu) + (b & 0xFF00FFu) + (c & 0xFF00FFu) + (d & 0xFF00FFu) + 0x20002u;
        const quint32 g = (a & 0xFF00u) + (b & 0xFF00u) + (c & 0xFF00u) + (d & 0xFF00u) + 0x200u;
        return 0xFF000000u | (rb >> 2 & 0xFF00FFu) | (g >> 2 & 0xFF00u);
    };
    const int pairs = sourceWidth / 2;
    int x = 0;
#ifdef __SSE2__
    // Four target pixels at a time, the channels in 16-bit lanes: the same
    // sums and the same rounding as above, a quarter of the time (the
    // reduced copies of an A0 sheet read 2.2 GB).
    const __m128i zero = _mm_setzero_si128();
    const __m128i two = _mm_set1_epi16(2);
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    auto sumPairs = [&](const QRgb* a, const QRgb* b) { // 2 target pixels' sums of 4 from 4 + 4 sources
        const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
        const __m128i bottom = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        // Unpacking against zero widens each byte to 16 bits, so the vertical sums (at most 510)
        // cannot carry into the next channel.
        const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bottom, zero));
        const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(top, zero), _mm_unpackhi_epi8(bottom, zero));
        // lo: sources 0 and 1, hi: 2 and 3; add 0 to 1 and 2 to 3.
        return _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
    };
    // Each pass reads source pixels 2x to 2x + 7 of both rows and writes four targets. The
    // condition keeps these reads inside the first 2 × pairs source pixels.
    for (; x + 4 <= pairs; x += 4) {
        const __m128i first = _mm_srli_epi16(_mm_add_epi16(sumPairs(above + 2 * x, below + 2 * x), two), 2);
        const __m128i second = _mm_srli_epi16(_mm_add_epi16(sumPairs(above + 2 * x + 4, below + 2 * x + 4), two), 2);
        // (1020 + 2) >> 2 is 255, so packus never saturates. The OR overwrites the averaged alpha
        // bytes with 0xFF.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + x), _mm_or_si128(_mm_packus_epi16(first, second), opaque));
    }
#endif
    // Finishes the pixels left over after the SSE2 blocks, or does every pixel when SSE2 is
    // absent.
    for (; x < pairs; ++x)
        target[x] = average(above[2 * x], above[2 * x + 1], below[2 * x], below[2 * x + 1]);
    // For a width of 5, pairs is 2, and target[2] comes from column 4 alone.
    if (sourceWidth % 2 != 0) {
        const int last = sourceWidth - 1;
        target[pairs] = average(above[last], above[last], below[last], below[last]);
    }
}

QImage allocateMapImage(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    const std::size_t bytes = std::size_t(width) * 4 * std::size_t(height);
    // Small images come from the ordinary heap.
    constexpr std::size_t hugePage = std::size_t(2) << 20;
    // The threshold is 16 MiB. A 2048 × 2048 image is exactly that size and is mapped; a 2000 ×
    // 2000 image comes from the heap.
    if (bytes < 8 * hugePage)
        return QImage(width, height, QImage::Format_RGB32);
    // Rounds up to whole 2 MiB units, so 17 MiB maps 18 MiB.
    const std::size_t mapped = (bytes + hugePage - 1) / hugePage * hugePage;
    // Huge pages would save page faults, but on virtual machines they take
    // longer to fault in than the same memory in small pages.
    void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED)
        return {};
    auto* block = new std::pair<void*, std::size_t>(memory, mapped);
    QImage image(static_cast<uchar*>(memory), width, height, qsizetype(width) * 4, QImage::Format_RGB32, unmapImage,
                 block);
    // If QImage could not wrap the memory, the mapping and the pair are released here.
    if (image.isNull())
        unmapImage(block);
    return image;
}

MemoryPrefaulter::MemoryPrefaulter(const std::vector<Range>& ranges)
{
#ifdef MADV_POPULATE_WRITE
    constexpr quintptr chunkBytes = quintptr(16) << 20;
    const auto page = quintptr(sysconf(_SC_PAGESIZE));
    for (const Range& range : ranges) {
        // Whole pages inside the range only: its edges may share a page
        // with other memory.
        const quintptr first = (reinterpret_cast<quintptr>(range.begin) + page - 1) / page * page;
        const quintptr last = (reinterpret_cast<quintptr>(range.begin) + quintptr(range.bytes)) / page * page;
        std::vector<std::size_t> order;
        for (quintptr at = first; at < last; at += chunkBytes) {
            // Records this range's chunk indices, so that a backwards range can be reversed before
            // it is queued for the thread.
            order.push_back(_chunks.size());
            _chunks.push_back({at, std::size_t(std::min(chunkBytes, last - at))});
        }
        if (range.backwards)
            std::reverse(order.begin(), order.end());
        _threadOrder.insert(_threadOrder.end(), order.begin(), order.end());
    }
    // Ranges may arrive in any address order. ensure() binary-searches this sorted index list.
    _byAddress.resize(_chunks.size());
    for (std::size_t i = 0; i < _chunks.size(); ++i)
        _byAddress[i] = i;
    std::sort(_byAddress.begin(), _byAddress.end(),
              [this](std::size_t a, std::size_t b) { return _chunks[a].start < _chunks[b].start; });
    // One flag per chunk, each value-initialised to false.
    _taken = std::make_unique<std::atomic<bool>[]>(_chunks.size());
    // Started only after every vector is filled, because the thread reads them without a lock.
    _thread = std::thread([this] {
        for (const std::size_t chunk : _threadOrder) {
            // Checked between chunks, so the destructor waits at most for one chunk's madvise.
            if (_stop.load(std::memory_order_relaxed))
                return;
            populate(chunk);
        }
    });
#else
    Q_UNUSED(ranges);
#endif
}

void MemoryPrefaulter::populate(std::size_t chunk)
{
#ifdef MADV_POPULATE_WRITE
    // Whichever thread sets the flag first populates the chunk; the other thread returns.
    if (_taken[chunk].exchange(true))
        return;
    // Not offered by an older kernel: the writer then faults its pages in
    // itself.
    madvise(reinterpret_cast<void*>(_chunks[chunk].start), _chunks[chunk].length, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(chunk);
#endif
}

void MemoryPrefaulter::ensure(const uchar* from, const uchar* to)
{
    // There are no chunks when MADV_POPULATE_WRITE is undefined or the ranges had no whole page.
    if (_chunks.empty() || from >= to)
        return;
    const auto lo = reinterpret_cast<quintptr>(from), hi = reinterpret_cast<quintptr>(to);
    // The first chunk that ends after `lo`.
    auto it = std::upper_bound(_byAddress.begin(), _byAddress.end(), lo, [this](quintptr v, std::size_t c) {
        return v < _chunks[c].start + _chunks[c].length;
    });
    // Walks the chunks that overlap [lo, hi), in address order.
    for (; it != _byAddress.end() && _chunks[*it].start < hi; ++it)
        populate(*it);
}

MemoryPrefaulter::~MemoryPrefaulter()
{
    // Set before the join, so the thread leaves its loop at the next chunk.
    _stop = true;
    if (_thread.joinable())
        _thread.join();
}

qint64 MapImage::bytesNeeded(qint64 width, qint64 height, bool reducedCopies)
{
    qint64 bytes = 0;
    // For 1001 × 601 with copies, the sum is 1001·601·4 + 501·301·4 + 251·151·4.
    for (int k = 0; k < (reducedCopies ? levelCount : 1); ++k) {
        bytes += width * height * 4;
        width = (width + 1) / 2;
        height = (height + 1) / 2;
    }
    return bytes;
}

MapImage MapImage::withoutReducedCopies(QImage full)
{
    MapImage map;
    if (!full.isNull() && full.format() != QImage::Format_RGB32)
        full.convertTo(QImage::Format_RGB32);
    map._levels[0] = std::move(full);
    return map;
}

MapImage::MapImage(QImage full)
{
    if (full.isNull())
        return;
    if (full.format() != QImage::Format_RGB32)
        full.convertTo(QImage::Format_RGB32);
    ReducedCopyBuilder builder(full);
    // When the reduced images cannot be allocated, the map keeps only the full image.
    if (!builder.ok()) {
        _levels[0] = std::move(full);
        return;
    }
    *this = builder.finish(std::move(full));
}

ReducedCopyBuilder::ReducedCopyBuilder(const QImage& full)
{
    // Kept as a pointer rather than a copy, so the decoder's writes never detach the image.
    _full = &full;
    _done[0].assign(static_cast<std::size_t>(full.height()), 0);
    QSize size = full.size();
    _ok = !full.isNull();
    // Stops at the first failed allocation and leaves _ok false.
    for (int k = 1; k < MapImage::levelCount && _ok; ++k) {
        size = reducedSize(size);
        _levels[static_cast<std::size_t>(k)] = allocateMapImage(size.width(), size.height());
        _done[static_cast<std::size_t>(k)].assign(static_cast<std::size_t>(size.height()), 0);
        _ok = !_levels[static_cast<std::size_t>(k)].isNull();
    }
}

void ReducedCopyBuilder::reduceRow(int level, int row)
{
    // Level 1 averages the full image; level 2 averages level 1.
    const QImage& source = level == 1 ? *_full : _levels[static_cast<std::size_t>(level - 1)];
    QImage& target = _levels[static_cast<std::size_t>(level)];
    // With an odd source height, the last target row averages the last source row with itself.
    const int below = std::min(2 * row + 1, source.height() - 1);
    // scanLine() on the target: it is not shared while it is built.
    reduceRowPair(reinterpret_cast<const QRgb*>(source.constScanLine(2 * row)),
                  reinterpret_cast<const QRgb*>(source.constScanLine(below)),
                  reinterpret_cast<QRgb*>(target.scanLine(row)), source.width());
    _done[static_cast<std::size_t>(level)][static_cast<std::size_t>(row)] = 1;
}

void ReducedCopyBuilder::rowsDone(int first, int count)
{
    if (!_ok || count <= 0)
        return;
    const int height0 = _full->height();
    // Counts that reach past the image are trimmed to its height.
    first = std::clamp(first, 0, height0);
    const int end = std::clamp(first + count, first, height0);
    std::fill(_done[0].begin() + first, _done[0].begin() + end, 1);
    // Each finer row range makes the rows of the next level above it
    // complete when both of their source rows are done.
    int lo = first, hi = end;
    for (int level = 1; level < MapImage::levelCount && lo < hi; ++level) {
        const auto& sourceDone = _done[static_cast<std::size_t>(level - 1)];
        const int sourceHeight = int(sourceDone.size());
        // If source rows 5 to 8 are done (lo 5, hi 9), the candidates are rows 2 to 4. Row 2 needs
        // source rows 4 and 5, and row 4 needs rows 8 and 9.
        const int rowLo = lo / 2, rowHi = (hi - 1) / 2 + 1;
        // Starts inverted, so if no row was reduced, lo >= hi and the next level is skipped.
        int newLo = rowHi, newHi = rowLo;
        for (int row = rowLo; row < rowHi; ++row) {
            const int below = std::min(2 * row + 1, sourceHeight - 1);
            // A row whose box is incomplete waits for a later report or for finish().
            if (_done[static_cast<std::size_t>(level)][static_cast<std::size_t>(row)] || !sourceDone[std::size_t(2 * row)]
                || !sourceDone[static_cast<std::size_t>(below)])
                continue;
            reduceRow(level, row);
            newLo = std::min(newLo, row);
            newHi = std::max(newHi, row + 1);
        }
        lo = newLo;
        hi = newHi;
    }
}

MapImage ReducedCopyBuilder::finish(QImage full)
{
    // Repointed at the moved-in image, which holds the same pixels the constructor saw.
    _full = &full;
    MapImage map;
    if (!_ok) {
        map._levels[0] = std::move(full);
        return map;
    }
    // Goes level by level, so level 1 is complete before level 2 reads it.
    for (int level = 1; level < MapImage::levelCount; ++level) {
        const auto& done = _done[static_cast<std::size_t>(level)];
        for (int row = 0; row < int(done.size()); ++row)
            if (!done[static_cast<std::size_t>(row)])
                reduceRow(level, row);
    }
    map._levels = std::move(_levels);
    map._levels[0] = std::move(full);
    // Set to false because the images have been moved out; later rowsDone() calls then do nothing.
    _ok = false;
    return map;
}

} // namespace karte
