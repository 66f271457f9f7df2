/*
 * Saves a file and first keeps a backup of the old one when the new bytes drop some of its lines.
 * countMissing counts how often each line occurs in the new bytes, then reads the old file line by
 * line, using up one match per old line and counting the old non-empty lines left unmatched.
 * saveWithBackup runs that count first. If the old file cannot be read, nothing is written. If any
 * line is missing, the old file is copied atomically to "<path>.bak" before the new bytes replace
 * it, and a failed backup also stops the save.
 */
#include "core/files/savewithbackup.h"

#include "core/files/atomicfile.h"
#include "core/files/linereader.h"
#include "core/files/textdecoding.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace karte {

namespace {

// The first line is stripped of its byte order mark, so the old and new bytes compare equal
// whether or not either has one.
QByteArrayView withoutBom(QByteArrayView line)
{
    return line.startsWith(TextCodec::utf8Bom()) ? line.sliced(TextCodec::utf8Bom().size()) : line;
}

// Copies the file at `from` into `device` in chunks; an error text, empty on success.
QString copyInto(const QString& from, QIODevice& device)
{
    QFile file(from);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    // One 1 MiB buffer is reused, so the copy never holds the whole file.
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0)
            return file.errorString();
        if (n == 0)
            return {};
        if (device.write(chunk.constData(), n) != n)
            return device.errorString();
    }
}

} // namespace

QString backupPathFor(const QString& path)
{
    return path + QStringLiteral(".bak");
}

namespace {

// linesNotCarriedOver, with the reason in `error` when the file cannot be read.
std::optional<qint64> countMissing(const QString& path, const QByteArray& newBytes, QString* error)
{
    // With no old file nothing is missing, so saving a new file makes no backup.
    if (!QFileInfo(path).isFile())
        return 0;
    QFile old(path);
    if (!old.open(QIODevice::ReadOnly)) {
        *error = old.errorString();
        return std::nullopt;
    }

    // How often each line stands in the new bytes; the old file is then read
    // line by line and never held whole.
    QHash<QByteArray, qint64> newLines;
    {
        QByteArray bytes = newBytes; // shared, not copied
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        LineReader lines(buffer);
        QByteArrayView line;
        for (bool first = true; lines.next(line); first = false)
            ++newLines[(first ? withoutBom(line) : line).toByteArray()];
    }

    qint64 missing = 0;
    LineReader lines(old);
    QByteArrayView line;
    for (bool first = true; lines.next(line); first = false) {
        if (first)
            line = withoutBom(line);
        if (line.isEmpty())
            continue;
        // fromRawData wraps the line for the lookup without copying it.
        const auto found = newLines.find(QByteArray::fromRawData(line.data(), line.size()));
        // Each new line matches at most as many old lines as it occurs. For example, if old has
        // "a" twice and new has it once, one line is missing. Order does not matter, so reordered
        // lines count as carried over.
        if (found != newLines.end() && found.value() > 0)
            --found.value();
        else
            ++missing;
    }
    if (old.error() != QFileDevice::NoError) {
        *error = old.errorString(); // a file read only in part cannot be judged
        return std::nullopt;
    }
    return missing;
}

} // namespace

// The error text is dropped; a nullopt alone tells that the old file could not be read.
std::optional<qint64> linesNotCarriedOver(const QString& path, const QByteArray& newBytes)
{
    QString error;
    return countMissing(path, newBytes, &error);
}

SaveWithBackup saveWithBackup(const QString& path, const QByteArray& newBytes)
{
    SaveWithBackup save;
    QString why;
    const std::optional<qint64> missing = countMissing(path, newBytes, &why);
    // When the old file cannot be judged, both the backup and the save are skipped.
    if (!missing) {
        save.backupFailed = true;
        save.error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), why);
        return save;
    }
    save.linesNotCarriedOver = *missing;
    if (*missing > 0) {
        const QString backup = backupPathFor(path);
        // The backup copies the old file as it stands on disk, before the new bytes are written.
        if (!atomicfile::writeAtomically(
                backup, [&path](QIODevice& device) { return copyInto(path, device); }, &save.error)) {
            save.backupFailed = true;
            return save;
        }
        save.backupPath = backup;
    }
    // This is reached only when no backup was needed or the backup succeeded.
    save.written = atomicfile::writeAtomically(path, newBytes, &save.error);
    return save;
}

QString backupMessage(const SaveWithBackup& save)
{
    // Without a backup there is nothing to report.
    if (save.backupPath.isEmpty())
        return {};
    const QString backup = QDir::toNativeSeparators(save.backupPath);
    if (save.linesNotCarriedOver == 1)
        return QStringLiteral("1 Zeile der bisherigen Datei wurde nicht unverändert übernommen; "
                              "sie ist als „%1“ aufbewahrt.")
            .arg(backup);
    return QStringLiteral("%1 Zeilen der bisherigen Datei wurden nicht unverändert übernommen; "
                          "sie ist als „%2“ aufbewahrt.")
        .arg(QString::number(save.linesNotCarriedOver), backup);
}

QString backupFailedMessage(const QString& path)
{
    return QStringLiteral("Die bisherige Datei „%1“ konnte nicht als „%2“ aufbewahrt werden; es wurde nichts gespeichert.")
        .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(backupPathFor(path)));
}

} // namespace karte
