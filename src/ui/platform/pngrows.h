#pragma once

#include "ui/platform/rowdecoder.h"

#include <QString>

namespace karte::pngrows {

// Decodes the PNG file at `path` with libpng, row by row straight into the
// sink's image: palettes, grey, 16-bit samples are widened or narrowed by
// the library; transparency is laid over white, as the map canvas is. An
// interlaced file fills the image in seven passes and reports its rows once
// the last pass has written them.
DecodeStatus decode(const QString& path, RowSink& sink);

} // namespace karte::pngrows
