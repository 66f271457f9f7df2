/*
 * Loads a map image through mapimagereader and saves an image as a BMP file inside an atomic
 * write. RGB32 images take a hand-written 24-bit path that packs rows into blocks of about one
 * megabyte; every other format goes through Qt's BMP writer.
 */
#include "ui/platform/bitmapfile.h"

#include "core/files/atomicfile.h"
#include "ui/platform/mapimagereader.h"

#include <QFile>
#include <QImageWriter>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace karte::bitmapfile {

namespace {

// Converts one RGB32 row to BMP's blue, green, red byte order: four pixels at a time become three
// little-endian words (12 bytes), the low three bytes of each QRgb being blue, green, red; the
// remaining pixels go byte by byte.
void packRow(const QRgb* src, uchar* dst, int width)
{
    int x = 0;
    for (; x + 4 <= width; x += 4, dst += 12) {
        // One store per word: a three-word copy through the stack stalls.
        qToLittleEndian<quint32>((src[x] & 0xFFFFFFu) | src[x + 1] << 24, dst);
        qToLittleEndian<quint32>((src[x + 1] >> 8 & 0xFFFFu) | src[x + 2] << 16, dst + 4);
        qToLittleEndian<quint32>((src[x + 2] >> 16 & 0xFFu) | src[x + 3] << 8, dst + 8);
    }
    for (; x < width; ++x, dst += 3) {
        dst[0] = uchar(src[x]);
        dst[1] = uchar(src[x] >> 8);
        dst[2] = uchar(src[x] >> 16);
    }
}

// The loaded map, RGB32, written as a 24-bit BMP in blocks of rows: Qt's
// writer handles the device one row at a time and takes about twice as long.
bool writeRgb24(const QImage& image, QIODevice& device)
{
    const qint64 width = image.width();
    const qint64 height = image.height();
    // Rows are padded to a multiple of 4 bytes: a width of 5 gives (120 + 31) / 32 * 4 = 16 bytes,
    // 15 of pixels and 1 of padding.
    const qint64 rowBytes = (width * 24 + 31) / 32 * 4;
    constexpr qint64 headerBytes = 14 + 40;
    const qint64 fileBytes = headerBytes + rowBytes * height;
    // The BMP file size field is 32 bits wide, so larger images are refused before anything is
    // written.
    if (fileBytes > std::numeric_limits<quint32>::max())
        return false;

    uchar header[headerBytes] = {};
    header[0] = 'B';
    header[1] = 'M';
    qToLittleEndian<quint32>(quint32(fileBytes), header + 2);
    qToLittleEndian<quint32>(quint32(headerBytes), header + 10);
    qToLittleEndian<quint32>(40, header + 14);
    qToLittleEndian<qint32>(qint32(width), header + 18);
    qToLittleEndian<qint32>(qint32(height), header + 22); // bottom row first
    qToLittleEndian<quint16>(1, header + 26);             // planes
    qToLittleEndian<quint16>(24, header + 28);            // bits per pixel
    qToLittleEndian<quint32>(quint32(rowBytes * height), header + 34);
    qToLittleEndian<qint32>(image.dotsPerMeterX(), header + 38);
    qToLittleEndian<qint32>(image.dotsPerMeterY(), header + 42);
    if (device.write(reinterpret_cast<const char*>(header), headerBytes) != headerBytes)
        return false;

    // About 1 MB per write and at least one row: a width of 1000 (3000 bytes a row) gives 349 rows
    // per block.
    const int rowsPerBlock = int(std::max<qint64>(1, (1 << 20) / rowBytes));
    QByteArray block(rowBytes * rowsPerBlock, '\0'); // zero row padding
    for (qint64 first = 0; first < height; first += rowsPerBlock) {
        const qint64 rows = std::min<qint64>(rowsPerBlock, height - first);
        for (qint64 k = 0; k < rows; ++k) {
            // The positive height in the header means the image's last scan line is written first.
            const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(int(height - 1 - (first + k))));
            auto* dst = reinterpret_cast<uchar*>(block.data()) + k * rowBytes;
            packRow(src, dst, int(width));
        }
        if (device.write(block.constData(), rowBytes * rows) != rowBytes * rows)
            return false;
    }
    return true;
}

} // namespace

std::optional<QImage> loadBitmap(const QString& path)
{
    MapReadOptions options;
    // Only the full-size image is wanted here, so no reduced copies are built.
    options.reducedCopies = false;
    MapReadResult result = mapimagereader::readMapImage(path, {}, options);
    if (!result.map)
        return std::nullopt;
    return result.map->full();
}

bool saveBitmap(const QImage& image, const QString& path, QString* error)
{
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("no image");
        return false;
    }
    return atomicfile::writeAtomically(
        path,
        [&image](QIODevice& file) {
            if (image.format() == QImage::Format_RGB32) {
                if (writeRgb24(image, file))
                    return QString();
                // An empty device error is taken to mean the size refusal in writeRgb24.
                return file.errorString().isEmpty() ? QStringLiteral("image too large for a BMP file")
                                                    : file.errorString();
            }
            QImageWriter writer(&file, "bmp");
            return writer.write(image) ? QString() : writer.errorString();
        },
        error);
}

} // namespace karte::bitmapfile
