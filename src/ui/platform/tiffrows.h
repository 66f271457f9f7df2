#pragma once

#include "ui/platform/rowdecoder.h"

#include <QString>

namespace karte::tiffrows {

// Decodes the TIFF file at `path` with libtiff. The common scans (8 or 16
// bits of RGB or grey, 1-bit line art, palettes; in strips, any
// compression) are read scanline by scanline straight into the sink's
// image; everything else libtiff can show (tiles, CMYK, YCbCr, separate
// planes, other orientations) goes through its RGBA interface in bands of
// one strip or tile row. Only the first image of the file is read.
DecodeStatus decode(const QString& path, RowSink& sink);

} // namespace karte::tiffrows
