#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace karte {

// A save that replaces a file the program may not have written whole: when
// the new bytes would not carry over every line of the file they replace
// (comments, further blocks, notes a reader passes over, lines written in
// another form), the old file is first kept beside it as "<name>.bak".

// What such a save did.
struct SaveWithBackup {
    bool written = false;           // the new file is in place
    bool backupFailed = false;      // the old file could not be kept (or read): nothing was written
    QString error;                  // why not written, naming the file (from the atomic writer or the read)
    qint64 linesNotCarriedOver = 0; // lines of the old file the new bytes do not hold
    QString backupPath;             // where the old file was kept; empty when no backup was made
};

// The backup of the file at `path`: its full name with ".bak" added
// ("gipfel.txt" gives "gipfel.txt.bak"), so that two lists that differ only
// in their extension keep separate backups, and a file that is itself named
// "….bak" is never its own backup.
QString backupPathFor(const QString& path);

// How many lines of the file at `path` do not occur in `newBytes`, each line
// as often as it stands there (a second "$GIPFEL:" line needs a second one
// in the new bytes). Lines are compared as bytes, without their line ends
// (CR LF or LF) and without a leading byte order mark; empty lines are not
// counted, they carry nothing. 0 when there is no file at `path` or it is
// not a file; nullopt when it cannot be read.
std::optional<qint64> linesNotCarriedOver(const QString& path, const QByteArray& newBytes);

// Writes `newBytes` at `path` through the atomic writer. When the file there
// holds lines the new bytes do not carry over, its bytes are first written
// to backupPathFor(path) through the same writer (an older backup there is
// replaced); if that fails, nothing is written and the old file stays. A file
// the new bytes carry over whole, and a path with no file yet, get no backup.
SaveWithBackup saveWithBackup(const QString& path, const QByteArray& newBytes);

// „3 Zeilen der bisherigen Datei wurden nicht unverändert übernommen; sie ist
// als „…“ aufbewahrt.“ for a save that made a backup; empty otherwise.
QString backupMessage(const SaveWithBackup& save);

// „Die bisherige Datei „…“ konnte nicht als „…“ aufbewahrt werden; es wurde
// nichts gespeichert.“
QString backupFailedMessage(const QString& path);

} // namespace karte
