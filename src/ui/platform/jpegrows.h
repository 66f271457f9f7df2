#pragma once

#include "ui/platform/rowdecoder.h"

#include <QString>

namespace karte::jpegrows {

// Decodes the JPEG file at `path` with libjpeg-turbo, rows straight into
// the sink's image (grey, YCbCr and RGB through the library's own colour
// conversion; CMYK and YCCK per row). Progress is the library's own count
// of its passes. A file that ends early is Failed, not shown half grey.
DecodeStatus decode(const QString& path, RowSink& sink);

} // namespace karte::jpegrows
