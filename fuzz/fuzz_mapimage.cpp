// Arbitrary bytes as a map image through mapimagereader::readMapImage, as a
// map load calls it, with the reduced copies: the row readers of JPEG, PNG,
// TIFF and BMP decode straight into the image, so any row they leave
// unwritten or write beyond shows under the sanitizers. Inputs of odd length
// cancel the load at its third progress report.
#include "fuzzsupport.h"

#include "ui/platform/mapimagereader.h"

#include <QImage>

using namespace karte;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::writeInput(QStringLiteral("karte"), data, size);
    MapReadOptions options;
    options.memoryBudget = 64 << 20; // a header may claim gigabytes: refused, not allocated
    int reports = 0;
    double last = 0;
    const bool cancel = size % 2 == 1;
    const MapReadResult result = mapimagereader::readMapImage(
        path,
        [&](double fraction) {
            if (fraction < last || fraction < 0 || fraction > 1)
                fuzz::fail("progress that goes back or leaves 0..1");
            last = fraction;
            return !(cancel && ++reports >= 3);
        },
        options);

    if (result.status != MapReadStatus::Loaded) {
        if (result.map)
            fuzz::fail("a map returned with a load that failed");
        if (result.status == MapReadStatus::Cancelled ? !result.message.isEmpty() : result.message.isEmpty())
            fuzz::fail("a refused map without a message, or a cancelled one with one");
        if (result.status == MapReadStatus::Cancelled && !cancel)
            fuzz::fail("cancelled without being asked to");
        return 0;
    }
    if (!result.map || !result.message.isEmpty())
        fuzz::fail("a loaded map missing or with a message");
    const QImage& full = result.map->full();
    if (full.isNull() || full.format() != QImage::Format_RGB32 || full.width() > mapimagereader::largestSide
        || full.height() > mapimagereader::largestSide)
        fuzz::fail("a loaded map that is not a usable RGB32 image");

    // Every row of every level is read, so that a row the reader did not
    // fill or a level smaller than it claims shows up under the sanitizers.
    quint32 sum = 0;
    QSize size2 = full.size();
    for (int level = 0; level < MapImage::levelCount; ++level) {
        const QImage& image = result.map->level(level);
        if (image.size() != size2 || image.format() != QImage::Format_RGB32)
            fuzz::fail("a reduced copy of the wrong size or format");
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(row[x]) != 0xFF)
                    fuzz::fail("a pixel that is not opaque");
                sum += row[x];
            }
        }
        size2 = QSize((size2.width() + 1) / 2, (size2.height() + 1) / 2);
    }
    if (sum == 0x5EED) // keeps the reads from being optimised away
        return 0;
    return 0;
}
