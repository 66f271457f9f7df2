#pragma once

#include "core/files/savewithbackup.h"
#include "core/state/tables.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;

namespace karte {

// The summit list file: tab-separated blocks that begin with a "$GIPFEL:"
// line and a header line of column keywords. Reading fills a SummitTable;
// writing gives one block with all nine columns.

// Called after every line read, header lines included; the main window lets
// the event loop handle pending events there. The table may be looked at
// inside the call; it holds the entries read so far.
using AfterEachLine = std::function<void()>;

// What a read found, for the messages after a load.
struct SummitListRead {
    bool opened = true;         // false: no file at the path or it cannot be opened; `error` says why
    QString error;
    bool blockFound = false;    // false: no "$GIPFEL:" line, no summit list; the table was left as it was
    bool decimalCommas = false; // a number field was written with a decimal comma (read as the point)
    qint64 entriesLeftOut = 0;  // entries beyond the 10001 the table holds, counted but not loaded
};

// Reads the summit list at `path` into `table`. When the file does not exist
// or cannot be opened, or holds no "$GIPFEL:" line, the table is left as it
// was (and `afterEachLine` is never called). Otherwise the table is emptied
// before the first line and holds the file's entries: at most 10001, the
// ones after them are read and counted in `entriesLeftOut`. `table.encoding`
// tells how its texts were encoded. Numbers are read with "," and "." alike
// as the decimal sign. When the events handled after a line have changed
// the table's count, the read stops there: the table is no longer its own.
SummitListRead readSummitListFile(const QString& path, SummitTable& table, const AfterEachLine& afterEachLine = {});

// The same, saying only whether the file was opened (false with the reason
// in `error`).
bool readSummitList(const QString& path, SummitTable& table, const AfterEachLine& afterEachLine = {},
                    QString* error = nullptr);

// The same from an open, seekable device, from its current position.
SummitListRead readSummitList(QIODevice& device, SummitTable& table, const AfterEachLine& afterEachLine = {});

// The same from the bytes of a file.
SummitListRead readSummitListBytes(const QByteArray& bytes, SummitTable& table,
                                   const AfterEachLine& afterEachLine = {});

// The messages to show after a load that opened its file, in this order
// (none for a plain list): no block (then nothing else), entries left out,
// decimal commas. `path` is the file read.
QStringList summitListReadMessages(const SummitListRead& read, const QString& path);

// „In „…“ wurde keine Gipfelliste gefunden ($GIPFEL: fehlt).“
QString noSummitListMessage(const QString& path);
// „Die Gipfelliste schreibt Dezimalzahlen mit Komma; beim Speichern wird ein Punkt geschrieben.“
QString decimalCommaMessage();
// „3 Gipfel jenseits von 10001 wurden nicht geladen.“
QString entriesLeftOutMessage(qint64 count);

// The bytes of the file that saves `table`: the "$GIPFEL:" line, the header
// and one line per entry 0 .. count - 1, each ended by CR LF, numbers in the
// general form, texts in `table.encoding` (a byte order mark first for
// UTF-8 with BOM). Texts that Windows-1250 cannot hold, or whose Windows-1250
// bytes would load back as UTF-8, are saved as UTF-8 with BOM instead, so
// that nothing is lost.
QByteArray summitListBytes(const SummitTable& table);

// Saves `table` at `path`, replacing the file there only once all bytes are
// written. On failure the old file stays as it was, and `error` says why.
bool writeSummitList(const SummitTable& table, const QString& path, QString* error = nullptr);

// The same for "Gipfelliste speichern": when the file at `path` holds lines
// the save would not carry over (a comment, a note between blocks, a second
// block's header, a line written in another form), it is first kept as
// "<name>.bak"; if that fails, nothing is written. See saveWithBackup.
SaveWithBackup writeSummitListKeepingBackup(const SummitTable& table, const QString& path);

} // namespace karte
