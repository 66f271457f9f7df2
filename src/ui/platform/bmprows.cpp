#include "ui/platform/bmprows.h"

#include "ui/platform/rgbrows.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace karte::bmprows {

namespace {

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
            rgbrows::bgrToRgb32(src, reinterpret_cast<QRgb*>(bits + y * stride), width);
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
