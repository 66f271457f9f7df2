#include "ui/platform/scaledcopy.h"

#include "ui/platform/mapimage.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace karte {

void copyVisiblePart(QImage& target, const QImage& map, int sx, int sy, float z)
{
    QPainter painter(&target);
    if (map.isNull() || z <= 0) {
        painter.fillRect(target.rect(), Qt::white);
        return;
    }
    const float w = static_cast<float>(target.width()) / z;
    const float h = static_cast<float>(target.height()) / z;
    const QRectF source(sx, sy, w, h);
    const QRectF visible = source.intersected(QRectF(map.rect()));
    const QRectF dest = visible.isEmpty()
        ? QRectF()
        : QRectF((visible.x() - sx) * z, (visible.y() - sy) * z, visible.width() * z, visible.height() * z);
    // The white background is only needed where the map does not reach;
    // painting it under a full frame would double the cost of every redraw.
    if (!dest.contains(QRectF(target.rect())))
        painter.fillRect(target.rect(), Qt::white);
    if (!dest.isEmpty())
        painter.drawImage(dest, map, visible);
}

} // namespace karte

namespace karte {

namespace {

// Level of the reduced copy for zoom z (< 1): the coarsest whose pixels
// are still no larger than a canvas pixel.
int levelFor(const MapImage& map, float z)
{
    int level = z <= 0.25f ? 2 : z <= 0.5f ? 1 : 0;
    while (level > 0 && map.level(level).isNull())
        --level;
    return level;
}

} // namespace

void copyVisiblePart(QImage& target, const MapImage& map, int sx, int sy, float z)
{
    if (map.isNull() || z <= 0 || z >= 1 || target.format() != QImage::Format_RGB32
        || map.full().format() != QImage::Format_RGB32) {
        copyVisiblePart(target, map.full(), sx, sy, z);
        return;
    }
    const int level = levelFor(map, z);
    const QImage& source = map.level(level);
    const double scale = double(1 << level); // full-image pixels per source pixel
    const int fullWidth = map.full().width();
    const int fullHeight = map.full().height();
    const int w = target.width();
    const int h = target.height();

    // Canvas pixel X shows full-image column sx + X / z .. sx + (X + 1) / z;
    // it is white once its left edge lies beyond the image, else it takes
    // the source pixel under its centre.
    std::vector<int> columns(static_cast<std::size_t>(w));
    int firstWhiteColumn = w;
    for (int x = 0; x < w; ++x) {
        const double left = sx + x / double(z);
        if (left < 0 || left >= fullWidth) {
            columns[static_cast<std::size_t>(x)] = -1;
            if (left >= fullWidth)
                firstWhiteColumn = std::min(firstWhiteColumn, x);
            continue;
        }
        const double centre = (sx + (x + 0.5) / double(z)) / scale;
        columns[static_cast<std::size_t>(x)] = std::clamp(int(centre), 0, source.width() - 1);
    }
    // Runs of consecutive columns (zoom 0.5 on the half, 0.25 on the
    // quarter) are copied whole, the white beyond the map filled.
    const bool consecutive = firstWhiteColumn > 0 && columns[0] >= 0
        && std::adjacent_find(columns.begin(), columns.begin() + firstWhiteColumn, [](int a, int b) {
               return b != a + 1;
           }) == columns.begin() + firstWhiteColumn;
    for (int y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(y));
        const double top = sy + y / double(z);
        if (top < 0 || top >= fullHeight) {
            std::fill_n(out, w, QRgb(0xFFFFFFFF));
            continue;
        }
        const int row = std::clamp(int((sy + (y + 0.5) / double(z)) / scale), 0, source.height() - 1);
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(row));
        if (consecutive) {
            std::copy_n(in + columns[0], firstWhiteColumn, out);
            std::fill(out + firstWhiteColumn, out + w, QRgb(0xFFFFFFFF));
            continue;
        }
        for (int x = 0; x < firstWhiteColumn; ++x) {
            const int column = columns[static_cast<std::size_t>(x)];
            out[x] = column < 0 ? QRgb(0xFFFFFFFF) : in[column];
        }
        std::fill(out + firstWhiteColumn, out + w, QRgb(0xFFFFFFFF));
    }
}

} // namespace karte
