#pragma once

#include <QImage>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace karte {

// The loaded map: the image at full size and, for zooming out, copies
// reduced to 1/2 and 1/4 by averaging 2 x 2 pixel boxes (1/4 from 1/2), all
// Format_RGB32. The reduced copies take a third of the full image's memory.
class MapImage {
public:
    static constexpr int levelCount = 3; // full, 1/2, 1/4

    MapImage() = default;
    // Takes the image (converted to RGB32 if it is not) and builds the
    // reduced copies from it; a null image gives a null map.
    explicit MapImage(QImage full);

    // The image alone, without reduced copies (the view then samples the
    // full image at every zoom).
    static MapImage withoutReducedCopies(QImage full);

    bool isNull() const { return _levels[0].isNull(); }
    const QImage& full() const { return _levels[0]; }
    // Level 0 is the full image, 1 the half, 2 the quarter; a level that
    // was not built is a null image.
    const QImage& level(int k) const { return _levels[static_cast<std::size_t>(k)]; }
    // Bytes the full image and the reduced copies of a map of width by
    // height pixels take.
    static qint64 bytesNeeded(qint64 width, qint64 height, bool reducedCopies = true);

private:
    friend class ReducedCopyBuilder;
    std::array<QImage, levelCount> _levels;
};

// A Format_RGB32 image of width by height pixels, its memory mapped apart
// from the heap when it is large (so that it goes back to the system as
// soon as the map is dropped, and can be faulted in ahead, see below). Null
// when the memory cannot be had.
QImage allocateMapImage(int width, int height);

// Faults in the memory of images about to be written, in chunks of 16 MB
// that the kernel fills at once (quicker than a fault per page), from two
// sides: a thread of its own works through the ranges in the order given,
// and the decoder's thread asks for the chunks just ahead of it (ensure()).
// On a virtual machine a fresh page can cost microseconds, seconds for a
// scan of gigabytes. Only the kernel touches the pages (no byte is
// written), so the decoder may write them at the same time. Stops and
// joins when destroyed.
class MemoryPrefaulter {
public:
    struct Range {
        uchar* begin = nullptr;
        qsizetype bytes = 0;
        bool backwards = false; // the thread goes from the end
    };
    explicit MemoryPrefaulter(const std::vector<Range>& ranges);
    ~MemoryPrefaulter();
    MemoryPrefaulter(const MemoryPrefaulter&) = delete;
    MemoryPrefaulter& operator=(const MemoryPrefaulter&) = delete;

    // Faults in the chunks of [from, to) that neither side has taken yet.
    void ensure(const uchar* from, const uchar* to);

private:
    struct Chunk {
        quintptr start = 0;
        std::size_t length = 0;
    };
    void populate(std::size_t chunk);

    std::vector<Chunk> _chunks;                  // range by range, each by address
    std::vector<std::size_t> _byAddress;         // chunk indices by address
    std::unique_ptr<std::atomic<bool>[]> _taken; // one per chunk
    std::vector<std::size_t> _threadOrder;       // chunk indices
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

// Builds the reduced copies while a decoder fills the full image: the rows
// are averaged as soon as their box is complete, while they are still in
// the processor's cache. Rows may be finished in any order (a BMP stores
// the bottom row first).
class ReducedCopyBuilder {
public:
    // full: the image being decoded, kept by the caller until finish() (its
    // pixels are read, never written, and it is not copied, so that the
    // decoder's writes never make it detach). The reduced images are
    // allocated here; ok() says whether that worked.
    explicit ReducedCopyBuilder(const QImage& full);
    bool ok() const { return _ok; }
    // Rows first .. first + count - 1 of the full image hold their final
    // pixels.
    void rowsDone(int first, int count);
    // The map with the reduced copies; rows never reported are averaged
    // now. full: the decoded image (the one given to the constructor).
    MapImage finish(QImage full);
    // The reduced image of level 1 or 2 being built.
    QImage& level(int k) { return _levels[static_cast<std::size_t>(k)]; }

private:
    void reduceRow(int level, int row); // row of level `level` from the finer one

    const QImage* _full = nullptr;
    std::array<QImage, MapImage::levelCount> _levels; // [0] unused: *_full
    std::array<std::vector<uint8_t>, MapImage::levelCount> _done; // per row of each level
    bool _ok = false;
};

// One row of a reduced copy: each target pixel the average of the 2 x 2
// box above it (rounded half up per channel). `below` may equal `above` (a
// last, odd row); an odd last column averages its one column with itself.
void reduceRowPair(const QRgb* above, const QRgb* below, QRgb* target, int sourceWidth);

} // namespace karte
