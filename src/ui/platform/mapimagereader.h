#pragma once

#include "ui/platform/mapimage.h"
#include "ui/platform/progress.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace karte {

// How reading a map image ended.
enum class MapReadStatus {
    Loaded,
    Cancelled,   // the progress function asked to stop
    Unreadable,  // not an image, or a broken or truncated one
    OutOfMemory, // more than the memory that is free
    TooLarge,    // a side beyond largestSide
};

struct MapReadResult {
    MapReadStatus status = MapReadStatus::Unreadable;
    std::optional<MapImage> map; // set exactly when Loaded
    QString message;             // German, for the user; empty when Loaded or Cancelled
    QByteArray format;           // "bmp", "jpeg", "png", "tiff" or Qt's name of the format
};

struct MapReadOptions {
    bool reducedCopies = true;
    // Bytes the map may take (image and reduced copies); -1: the memory the
    // system has available now.
    qint64 memoryBudget = -1;
};

namespace mapimagereader {

// The most pixels a map side may have. The view reaches every pixel (its
// scroll bars count in steps of 2, 4, ... pixels beyond 32767); a side of
// more than a million pixels is no scan but a broken header.
constexpr int largestSide = 1 << 20;

// Reads the map image at `path` into one Format_RGB32 image (and its
// reduced copies), decoding BMP, JPEG, PNG and TIFF by rows or strips
// straight into it, so that no second full-size copy is made and the
// progress is the decoder's own; other formats Qt reads go through
// QImageReader. The content decides the format, not the file name. The
// progress function (optional) may stop the work: then nothing is
// returned. May run on a worker thread.
MapReadResult readMapImage(const QString& path, const ProgressFunction& progress = {},
                           const MapReadOptions& options = {});

// "bmp", "jpeg", "png" or "tiff" by the first bytes of a file; empty for
// anything else.
QByteArray sniffFormat(const QByteArray& head);

// The memory the system could give this process now (MemAvailable), bytes;
// -1 when it cannot tell.
qint64 availableMemory();

// "2,2 GB", "168 MB": a size in bytes as the messages write it.
QString sizeText(qint64 bytes);

} // namespace mapimagereader
} // namespace karte
