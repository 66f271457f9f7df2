#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

namespace karte::atomicfile {

// Writes a file so that it is either complete or not there: the bytes go to
// a temporary file beside the target, which replaces the target only once
// everything was written. On failure the old file stays as it was, and
// `error` (when given) names the file and says why.

// `write` fills the device and returns an error text, empty on success.
using Writer = std::function<QString(QIODevice& device)>;
bool writeAtomically(const QString& path, const Writer& write, QString* error = nullptr);

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace karte::atomicfile
