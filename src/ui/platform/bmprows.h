#pragma once

#include "ui/platform/rowdecoder.h"

#include <optional>

class QFile;

namespace karte::bmprows {

// Reads an uncompressed 24-bit BMP (Windows header, rows bottom-up or
// top-down) in blocks of rows straight into the sink's image. Failed for a
// BMP whose header claims more pixel data than the file holds (Qt's reader
// would fill the missing rows with whatever it has and report success);
// nullopt for every other file (other depths, run-length data, other
// formats), which the caller hands to Qt's reader. The file is read from
// its start; its position afterwards is unspecified.
std::optional<DecodeStatus> decode(QFile& file, RowSink& sink);

} // namespace karte::bmprows
