#pragma once

#include <QImage>

namespace karte {

class MapImage;

// Paints the map rectangle that starts at image pixel (sx, sy) and is
// W / z by H / z image pixels onto the whole target (W by H canvas pixels),
// scaled by z. Canvas pixels beyond the image's right or bottom edge are
// white. Only the visible part of the map is read.
void copyVisiblePart(QImage& target, const QImage& map, int sx, int sy, float z);

// The same view of a map with reduced copies. At z >= 1 the pixels are
// exactly those of the function above. Below 1 they come from the reduced
// copy that fits (z <= 0.25: the quarter, z <= 0.5: the half, else the full
// image), each canvas pixel taking the copy's pixel under its centre: the
// map appears area-averaged, and the cost is that of one frame whatever
// the zoom. Canvas pixels whose left or top edge lies beyond the image are
// white.
void copyVisiblePart(QImage& target, const MapImage& map, int sx, int sy, float z);

} // namespace karte
