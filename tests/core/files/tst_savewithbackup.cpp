// "Gipfelliste speichern" over a file it may not reproduce: what the save
// would not carry over is kept in "<name>.bak" first.
#include "core/files/savewithbackup.h"
#include "core/files/summitlist.h"
#include "support/testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace karte;
using namespace karte::test;

namespace {

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

class TestSaveWithBackup : public QObject {
    Q_OBJECT
private slots:
    void loadedListSavedInPlace_data();
    void loadedListSavedInPlace();
    void failedBackupWritesNothing();
    void targetIsAFolder();
};

// A list loaded from a file and saved over the same file, as a user does.
void TestSaveWithBackup::loadedListSavedInPlace_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<int>("notCarried");

    // A comment line at the top, a note between the blocks, and the second
    // block's "$GIPFEL:" line and header: the save writes one block.
    QTest::newRow("comment, note, second block") << fixtureBytes("summits_comment_note_two_blocks.txt") << 4;
    // Header with six columns and three lines of decimal commas: written anew.
    QTest::newRow("decimal commas") << fixtureBytes("summits_decimal_comma.txt") << 4;
    // Files the save reproduces, or whose lines it carries over whole.
    const QByteArray example = fileBytes(QStringLiteral(KARTE_EXAMPLES "/gipfelliste.txt"));
    QTest::newRow("reproduced: example list") << example << 0;
    QTest::newRow("reproduced: UTF-8 with BOM") << fixtureBytes("summits_utf8_bom.txt") << 0;
    QByteArray lineFeeds = example;
    lineFeeds.replace("\r\n", "\n");
    QTest::newRow("line feeds instead of CR LF") << lineFeeds << 0;
    QTest::newRow("empty lines at the end") << example + "\r\n\r\n" << 0;
    // The same entry twice is two entries in the table: both lines stay.
    const QByteArray lastLine = example.sliced(example.lastIndexOf('\n', example.size() - 2) + 1);
    QTest::newRow("the same entry twice") << example + lastLine << 0;
}

void TestSaveWithBackup::loadedListSavedInPlace()
{
    QFETCH(QByteArray, old);
    QFETCH(int, notCarried);
    QVERIFY(!old.isEmpty());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("gipfel.txt"));
    const QString backup = dir.filePath(QStringLiteral("gipfel.txt.bak"));
    QVERIFY(writeBytes(path, old));
    QVERIFY(writeBytes(backup, "eine ältere Sicherung")); // from an earlier save

    SummitTable table;
    QVERIFY(readSummitList(path, table));
    const QByteArray expected = summitListBytes(table);
    QCOMPARE(linesNotCarriedOver(path, expected), std::optional<qint64>(notCarried));

    const SaveWithBackup save = writeSummitListKeepingBackup(table, path);
    QVERIFY2(save.written, qPrintable(save.error));
    QVERIFY(!save.backupFailed);
    QCOMPARE(save.linesNotCarriedOver, qint64(notCarried));
    QCOMPARE(fileBytes(path), expected);
    QCOMPARE(entriesOf(dir.path()), (QStringList{QStringLiteral("gipfel.txt"), QStringLiteral("gipfel.txt.bak")}));
    if (notCarried > 0) {
        QCOMPARE(save.backupPath, backup);
        QCOMPARE(fileBytes(backup), old);
        QCOMPARE(backupMessage(save),
                 QStringLiteral("%1 Zeilen der bisherigen Datei wurden nicht unverändert übernommen; sie ist als „%2“ "
                                "aufbewahrt.")
                     .arg(notCarried)
                     .arg(QDir::toNativeSeparators(backup)));
    } else {
        QCOMPARE(save.backupPath, QString());
        QCOMPARE(fileBytes(backup), QByteArray("eine ältere Sicherung"));
        QCOMPARE(backupMessage(save), QString());
    }

    // Saved again: the file now holds what the save writes; no new backup.
    const SaveWithBackup again = writeSummitListKeepingBackup(table, path);
    QVERIFY(again.written);
    QCOMPARE(again.backupPath, QString());
    QCOMPARE(again.linesNotCarriedOver, qint64(0));
}

// Root writes into read-only files; a folder in the backup's place stops
// even root. The save then writes nothing.
void TestSaveWithBackup::failedBackupWritesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("gipfel.txt"));
    const QByteArray old = fixtureBytes("summits_comment_note_two_blocks.txt");
    QVERIFY(writeBytes(path, old));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("gipfel.txt.bak")));

    SummitTable table;
    QVERIFY(readSummitList(path, table));
    const SaveWithBackup save = writeSummitListKeepingBackup(table, path);
    QVERIFY(!save.written);
    QVERIFY(save.backupFailed);
    QVERIFY(!save.error.isEmpty());
    QCOMPARE(save.backupPath, QString());
    QCOMPARE(fileBytes(path), old);
    QCOMPARE(entriesOf(dir.path()), (QStringList{QStringLiteral("gipfel.txt"), QStringLiteral("gipfel.txt.bak")}));
    QCOMPARE(entriesOf(dir.filePath(QStringLiteral("gipfel.txt.bak"))), QStringList());
    QCOMPARE(backupFailedMessage(path),
             QStringLiteral("Die bisherige Datei „%1“ konnte nicht als „%1.bak“ aufbewahrt werden; es wurde nichts "
                            "gespeichert.")
                 .arg(QDir::toNativeSeparators(path)));
}

// A folder at the target is no file to keep: the write fails as before, and
// no backup is made.
void TestSaveWithBackup::targetIsAFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("gipfel.txt"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("gipfel.txt")));
    SummitTable table;
    table.count = 1;
    const SaveWithBackup save = writeSummitListKeepingBackup(table, path);
    QVERIFY(!save.written);
    QVERIFY(!save.backupFailed);
    QVERIFY(!save.error.isEmpty());
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("gipfel.txt")});

    // No file yet: written, nothing to keep.
    const QString fresh = dir.filePath(QStringLiteral("neu.txt"));
    const SaveWithBackup created = writeSummitListKeepingBackup(table, fresh);
    QVERIFY(created.written);
    QCOMPARE(created.backupPath, QString());
    QCOMPARE(fileBytes(fresh), summitListBytes(table));
}

QTEST_GUILESS_MAIN(TestSaveWithBackup)
#include "tst_savewithbackup.moc"
