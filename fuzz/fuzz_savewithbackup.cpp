// "Gipfelliste speichern" over a file of any bytes: the comparison of the
// old file's lines with the bytes a save writes, which decides the backup.
// Every file carries itself over whole, a saved list carries itself over
// whole, and no more lines can be missing than the old file has.
#include "fuzzsupport.h"

#include "core/files/savewithbackup.h"
#include "core/files/summitlist.h"
#include "core/state/tables.h"

#include <QFile>

using namespace karte;

namespace {

qint64 nonEmptyLines(const QByteArray& bytes)
{
    qint64 n = 0;
    for (const QByteArray& line : bytes.split('\n'))
        n += (line.isEmpty() || line == "\r") ? 0 : 1;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::writeInput(QStringLiteral("gipfel.txt"), data, size);
    const QByteArray old(reinterpret_cast<const char*>(data), qsizetype(size));

    if (linesNotCarriedOver(path, old) != std::optional<qint64>(0))
        fuzz::fail("a file does not carry itself over");

    static SummitTable table; // large: one for the whole run
    readSummitListBytes(old, table);
    const QByteArray saved = summitListBytes(table);
    const std::optional<qint64> missing = linesNotCarriedOver(path, saved);
    if (!missing || *missing < 0 || *missing > nonEmptyLines(old))
        fuzz::fail("more lines missing than the old file has");
    if (old == saved && *missing != 0)
        fuzz::fail("a file the save reproduces would get a backup");

    const QString savedPath = fuzz::writeInput(QStringLiteral("gespeichert.txt"),
                                               reinterpret_cast<const uint8_t*>(saved.constData()), size_t(saved.size()));
    if (linesNotCarriedOver(savedPath, saved) != std::optional<qint64>(0))
        fuzz::fail("a saved list does not carry itself over");
    return 0;
}
