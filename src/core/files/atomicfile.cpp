/*
 * Writes a file through QSaveFile so that the target is replaced only by a complete write. The
 * caller's writer fills the temporary file, and any error text it returns cancels the write before
 * commit. The byte-array overload wraps a writer that fails unless every byte was written.
 */
#include "core/files/atomicfile.h"

#include <QDir>
#include <QSaveFile>

namespace karte::atomicfile {

bool writeAtomically(const QString& path, const Writer& write, QString* error)
{
    auto failed = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), why);
        return false;
    };
    if (path.isEmpty())
        return failed(QStringLiteral("no file name"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    const QString why = write(file);
    if (!why.isEmpty()) {
        // The cancelled temporary file is discarded, leaving the old target untouched.
        file.cancelWriting();
        return failed(why);
    }
    if (!file.commit())
        return failed(file.errorString());
    return true;
}

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    return writeAtomically(
        path,
        [&bytes](QIODevice& device) {
            if (device.write(bytes) == bytes.size())
                return QString();
            // Fallback text for when the device reports no error of its own.
            return device.errorString().isEmpty() ? QStringLiteral("write failed") : device.errorString();
        },
        error);
}

} // namespace karte::atomicfile
