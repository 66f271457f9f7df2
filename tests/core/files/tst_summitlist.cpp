/*
 * Checks reading and writing of summit lists. A list is a text file of tab-separated blocks; each
 * block starts with a "$GIPFEL:" line, then a header naming its columns, then data lines.
 * readSummitList, readSummitListFile and readSummitListBytes fill a SummitTable in place and may
 * call a callback after every line. The read summary reports whether the file opened, whether a
 * block was found, whether decimal commas were seen and how many entries did not fit. A file
 * without a block start leaves the table untouched. summitListBytes and writeSummitList write a
 * single block with the full header, CR LF line ends and the table's encoding, so a list loaded
 * and saved unchanged gives the same bytes.
 */
#include "core/files/summitlist.h"
#include "core/state/numberformat.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace karte;
using namespace karte::test;

// Lets TextEncoding travel in QTest data columns.
Q_DECLARE_METATYPE(karte::TextEncoding)

namespace {

// The column order the writer always uses; the tests add "$GIPFEL:" and CR LF around it where they
// need them.
const QByteArray fullHeader = "GEBIET\tTEILGEBIET\tGIPFELNAME_D\tGIPFELNAME_CZ\tTYP\tGIPFELNR\tGIPFELOST\tGIPFELNORD\tPOSFEHLER";

// KARTE_FIXTURES is a string literal, so the folder and the slash join at compile time.
QString fixture(const char* name)
{
    return QStringLiteral(KARTE_FIXTURES "/") + QLatin1String(name);
}


// A table that already holds something, to see that a load replaces it.
SummitTable filledTable()
{
    // A count of 3 and the name "alt" let a test see whether a load replaced the table or left it
    // as it was.
    SummitTable t;
    t.count = 3;
    t.entries[0].GIPFELNAME_D = QStringLiteral("alt");
    return t;
}

} // namespace

class TestSummitList : public QObject {
    Q_OBJECT
private slots:
    void blocksWithTheirOwnHeaders();
    void headerKeywordsMatchExactly();
    void shortDataLinesAndDecimalComma();
    void decimalCommas();
    void blockStartOnTheLastLine();
    void lineFeedAlone();
    void fileWithoutBlockChangesNothing_data();
    void fileWithoutBlockChangesNothing();
    void missingFileChangesNothing();
    void posfehler_data();
    void posfehler();
    void capacity();
    void afterEachLineSeesTheGrowingTable();
    void savedListLoadsBack_data();
    void savedListLoadsBack();
    void unchangedListSavesSameBytes_data();
    void unchangedListSavesSameBytes();
    void emptyTableWritesHeaderOnly();
    void textsWindows1250CannotHoldAreNotLost();
    void writeReplacesFileAtomically();
    void writeToDirectoryFails();
    void longLineAndGarbage();
    void loadStartedWhileLoading();
};

void TestSummitList::blocksWithTheirOwnHeaders()
{
    // The fixture has four entries, so a count of 4 also shows that the three old entries were
    // dropped.
    SummitTable t = filledTable();
    QVERIFY(readSummitList(fixture("summits_two_blocks.txt"), t));
    QCOMPARE(t.count, 4);
    // The encoding is taken from the file's bytes, not kept from the table.
    QCOMPARE(t.encoding, TextEncoding::Windows1250);

    const Summit& a = t.entries[0];
    QCOMPARE(a.GIPFELNAME_D, QStringLiteral("Großer Stein"));
    QCOMPARE(a.GIPFELOST, 14.1);
    QCOMPARE(a.GIPFELNORD, 50.9);
    QCOMPARE(a.TYP, QStringLiteral("G"));
    QCOMPARE(a.GEBIET, QStringLiteral("Nordwand"));

    // "$GIPFEL: " with its blank is a data line inside a block.
    const Summit& b = t.entries[1];
    // Only the exact text "$GIPFEL:" starts a block; with a trailing blank the line is read as
    // data.
    QCOMPARE(b.GIPFELNAME_D, QStringLiteral("$GIPFEL: "));
    QCOMPARE(b.GEBIET, QString());
    QCOMPARE(b.GIPFELOST, 0.0);

    // The second block reads by its own header; GEBIET and GIPFELNAME_D are
    // absent there.
    const Summit& c = t.entries[2];
    QCOMPARE(c.TYP, QStringLiteral("W"));
    QCOMPARE(c.GIPFELNAME_CZ, QStringLiteral("Čertova věž"));
    // Columns missing from the second block's header stay empty rather than keeping values from
    // the first block.
    QCOMPARE(c.GIPFELNAME_D, QString());
    QCOMPARE(c.GEBIET, QString());
    QCOMPARE(c.GIPFELNORD, 50.91);
    QCOMPARE(c.GIPFELOST, 14.21);
    QCOMPARE(c.POSFEHLER, int16_t(20));
    QCOMPARE(c.GIPFELNR, 7.0f);
    QCOMPARE(t.entries[3].GIPFELNAME_CZ, QStringLiteral("Kostelní"));
    QCOMPARE(t.entries[3].GIPFELNR, 8.5f);
    // With GIPFELNAME_D empty, displayName gives the Czech name.
    QCOMPARE(c.displayName(), QStringLiteral("Čertova věž"));
}

void TestSummitList::headerKeywordsMatchExactly()
{
    SummitTable t;
    QVERIFY(readSummitList(fixture("summits_header_columns.txt"), t));
    QCOMPARE(t.count, 2);
    // "gebiet" and "GEBIET " are other names; the empty column does not
    // shift the ones after it.
    QCOMPARE(t.entries[0].GEBIET, QString());
    // The name still lands under GIPFELNAME_D even though an empty column comes before it.
    QCOMPARE(t.entries[0].GIPFELNAME_D, QStringLiteral("Name eins"));
    QCOMPARE(t.entries[0].TYP, QStringLiteral("G"));
    // A keyword in two columns: the later one counts.
    QCOMPARE(t.entries[1].GIPFELNAME_D, QStringLiteral("zweite"));
    // Only the second entry is checked for GIPFELNR, and it reads 3.
    QCOMPARE(t.entries[1].GIPFELNR, 3.0f);
}

void TestSummitList::shortDataLinesAndDecimalComma()
{
    // Data lines shorter than the header leave the missing columns empty and the missing numbers
    // at zero.
    SummitTable t;
    QVERIFY(readSummitList(fixture("summits_short_lines.txt"), t));
    QCOMPARE(t.count, 3);
    const Summit& s = t.entries[0];
    QCOMPARE(s.GIPFELNAME_D, QStringLiteral("Name"));
    QCOMPARE(s.GIPFELNAME_CZ, QString());
    QCOMPARE(s.TYP, QString());
    QCOMPARE(s.GIPFELNR, 0.0f);
    QCOMPARE(s.GIPFELOST, 0.0);
    QCOMPARE(s.GIPFELNORD, 0.0);
    QCOMPARE(s.POSFEHLER, int16_t(0));

    QCOMPARE(t.entries[1].GIPFELNAME_CZ, QStringLiteral("Jméno"));
    QCOMPARE(t.entries[1].GIPFELOST, 14.25); // "14,25"
    QCOMPARE(t.entries[1].GIPFELNORD, 50.9); // "50,9"
    QCOMPARE(t.entries[1].POSFEHLER, int16_t(12));
    // A column beyond the header changes nothing.
    QCOMPARE(t.entries[2].GEBIET, QStringLiteral("Gebiet"));
    // POSFEHLER stays 0 on the line whose extra value lies beyond the header, so that extra column
    // fills no field.
    QCOMPARE(t.entries[2].POSFEHLER, int16_t(0));
}

// A list written with decimal commas: every number column reads the number
// meant, texts keep their commas, the read says so, and a save writes points.
void TestSummitList::decimalCommas()
{
    SummitTable t;
    // readSummitListFile returns the full summary, which the bool-returning readSummitList does
    // not give.
    const SummitListRead read = readSummitListFile(fixture("summits_decimal_comma.txt"), t);
    QVERIFY(read.opened && read.blockFound);
    QVERIFY(read.decimalCommas);
    // A list with decimal commas produces exactly one message.
    QCOMPARE(summitListReadMessages(read, fixture("summits_decimal_comma.txt")), QStringList{decimalCommaMessage()});
    QCOMPARE(t.count, int16_t(3));
    const Summit& a = t.entries[0];
    // Text columns keep their commas; only number columns read a comma as a decimal point.
    QCOMPARE(a.GEBIET, QStringLiteral("Schrammsteine, Nord"));
    QCOMPARE(a.GIPFELNR, 3.5f);
    QCOMPARE(a.GIPFELOST, 14.1455);
    QCOMPARE(a.GIPFELNORD, 50.9012);
    // A decimal-comma value of 12,5 rounds half to even, giving 12.
    QCOMPARE(a.POSFEHLER, int16_t(12)); // 12.5, half to even
    QCOMPARE(t.entries[1].GIPFELNAME_D, QStringLiteral("Turm, klein"));
    QCOMPARE(t.entries[1].GIPFELOST, 14.2);
    QCOMPARE(t.entries[1].GIPFELNORD, -50.5);
    QCOMPARE(t.entries[1].POSFEHLER, int16_t(14));
    QCOMPARE(t.entries[2].GIPFELOST, 14.3);

    const QByteArray saved = summitListBytes(t);
    // Saving writes points, not commas, and puts a blank before each non-negative number.
    QVERIFY(saved.contains("Falkenstein\t\t\t 3.5\t 14.1455\t 50.9012\t 12\r\n"));
    SummitTable back;
    // The saved bytes contain no decimal commas, so reading them back reports none.
    QVERIFY(!readSummitListBytes(saved, back).decimalCommas);
    QCOMPARE(back.entries[0].GIPFELOST, 14.1455);

    // A list with points only says nothing.
    const SummitListRead plain = readSummitListFile(fixture("summits_two_blocks.txt"), t);
    // Reading a file that uses only points also replaces the table t.
    QVERIFY(!plain.decimalCommas);
    QCOMPARE(summitListReadMessages(plain, fixture("summits_two_blocks.txt")), QStringList());
}

void TestSummitList::blockStartOnTheLastLine()
{
    SummitTable t;
    int lines = 0;
    // The callback ran once per line, five times, for a fixture whose last line opens a block.
    QVERIFY(readSummitList(fixture("summits_block_start_last_line.txt"), t, [&] { ++lines; }));
    QCOMPARE(t.count, 1);
    QCOMPARE(t.entries[0].TYP, QStringLiteral("P"));
    QCOMPARE(lines, 5);

    // Without a line end after it, too.
    readSummitListBytes("$GIPFEL:\r\nTYP\r\nG\r\n$GIPFEL:", t);
    // The trailing "$GIPFEL:" without a line end opens a block with no header or data, and the
    // entry from the first block stays.
    QCOMPARE(t.count, 1);
}

void TestSummitList::lineFeedAlone()
{
    SummitTable t;
    QVERIFY(readSummitList(fixture("summits_lf_only.txt"), t));
    QCOMPARE(t.count, 2);
    QCOMPARE(t.entries[0].GIPFELNAME_D, QStringLiteral("Weißer Turm"));
    QCOMPARE(t.entries[0].TYP, QStringLiteral("G"));
    QCOMPARE(t.entries[1].TYP, QStringLiteral("C"));

    // A CR before the line feed, or at the end of the file, is no part of
    // the last column; one inside a line is.
    readSummitListBytes("$GIPFEL:\r\nTYP\tGEBIET\r\nG\tA\rB\r\nH\tC\r", t);
    // Tracing the bytes: "G\tA\rB" keeps its inner CR, so GEBIET is "A\rB". "H\tC\r" ends the
    // file, so its CR is dropped and GEBIET is "C".
    QCOMPARE(t.count, 2);
    QCOMPARE(t.entries[0].GEBIET, QStringLiteral("A\rB"));
    QCOMPARE(t.entries[1].GEBIET, QStringLiteral("C"));
}

// A file without a "$GIPFEL:" line is no summit list: the table keeps the
// list loaded before, and no line is handed to the caller. A block start
// anywhere, even without entries, makes it a list.
void TestSummitList::fileWithoutBlockChangesNothing_data()
{
    // The count column holds the table's size afterwards: 3 means filledTable was left untouched,
    // 0 or 1 means it was replaced.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("count");
    QTest::newRow("header and data without block start") << QByteArray("GEBIET\tTYP\r\nA\tG\r\n") << false << 3;
    QTest::newRow("empty file") << QByteArray() << false << 3;
    QTest::newRow("block start with a blank") << QByteArray("$GIPFEL: \r\nTYP\r\nG\r\n") << false << 3;
    QTest::newRow("block start inside a line") << QByteArray("x$GIPFEL:\r\nTYP\r\nG\r\n") << false << 3;
    // A byte order mark alone does not make the bytes a list; a block start is still needed.
    QTest::newRow("byte order mark, no block") << QByteArray("\xEF\xBB\xBFTYP\r\nG\r\n") << false << 3;
    QTest::newRow("block start alone") << QByteArray("$GIPFEL:") << true << 0;
    QTest::newRow("block start after a byte order mark")
        << QByteArray("\xEF\xBB\xBF$GIPFEL:\r\nTYP\r\nG\r\n") << true << 1;
    // The final "$GIPFEL:\r" still counts, because a CR at the end of the file is not part of the
    // line.
    QTest::newRow("block start on the last line") << QByteArray("Kommentar\n\n$GIPFEL:\r") << true << 0;
}

void TestSummitList::fileWithoutBlockChangesNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, found);
    QFETCH(int, count);
    SummitTable t = filledTable();
    // Setting UTF-8 here shows that a refused read also leaves the encoding alone.
    t.encoding = TextEncoding::Utf8;
    int lines = 0;
    const SummitListRead read = readSummitListBytes(bytes, t, [&] { ++lines; });
    QCOMPARE(read.blockFound, found);
    QCOMPARE(int(t.count), count);
    if (!found) {
        QCOMPARE(lines, 0);
        QCOMPARE(t.entries[0].GIPFELNAME_D, QStringLiteral("alt"));
        QCOMPARE(t.encoding, TextEncoding::Utf8);
        const QString path = QStringLiteral("/daten/liste.txt");
        // A read with no block gives exactly one message, and it names the path in native
        // separators.
        QCOMPARE(summitListReadMessages(read, path), QStringList{noSummitListMessage(path)});
        QVERIFY(noSummitListMessage(path).contains(QDir::toNativeSeparators(path)));
    } else {
        QVERIFY(lines > 0);
    }
}

void TestSummitList::missingFileChangesNothing()
{
    SummitTable t = filledTable();
    QString error;
    // The empty braces pass no callback; the error text comes back through the pointer.
    QVERIFY(!readSummitList(fixture("no_such_file.txt"), t, {}, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(t.count, 3);
    QCOMPARE(t.entries[0].GIPFELNAME_D, QStringLiteral("alt"));
    // An empty path fails in the same way and leaves the table as it was.
    QVERIFY(!readSummitList(QString(), t));
    QCOMPARE(t.count, 3);
    const SummitListRead read = readSummitListFile(fixture("no_such_file.txt"), t);
    QVERIFY(!read.opened);
    // Both read functions report the same error for the same missing file.
    QCOMPARE(read.error, error);
    QCOMPARE(summitListReadMessages(read, fixture("no_such_file.txt")), QStringList()); // the caller says why
    QCOMPARE(t.count, 3);
}

void TestSummitList::posfehler_data()
{
    // POSFEHLER is an int16_t. The text is read as a number, rounded half to even and clamped to
    // -32768..32767. Text that gives no number, as well as NaN and inf, reads as 0. A number
    // followed by other text keeps the number.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("error");

    QTest::newRow("plain") << QByteArray(" 25") << 25;
    QTest::newRow("half to even down") << QByteArray("12.5") << 12;
    QTest::newRow("half to even up") << QByteArray("13.5") << 14;
    QTest::newRow("negative") << QByteArray("-7") << -7;
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("no number") << QByteArray("abc") << 0;
    QTest::newRow("NaN") << QByteArray("NaN") << 0;
    QTest::newRow("inf") << QByteArray("inf") << 0;
    QTest::newRow("number with text after it") << QByteArray("12 m") << 12;
    QTest::newRow("32767") << QByteArray("32767") << 32767;
    QTest::newRow("32768 clamped") << QByteArray("32768") << 32767;
    QTest::newRow("-32768") << QByteArray("-32768") << -32768;
    QTest::newRow("-1E9 clamped") << QByteArray("-1E9") << -32768;
    // Overflow beyond a double clamps to the limit with the matching sign, whereas the literal
    // "inf" gives 0.
    QTest::newRow("1E400 beyond a double") << QByteArray("1E400") << 32767;
    QTest::newRow("-1E400 beyond a double") << QByteArray("-1E400") << -32768;
    // Underflow to zero reads as 0.
    QTest::newRow("1E-400 is nothing") << QByteArray("1E-400") << 0;
    QTest::newRow("0.0001E400 beyond a double") << QByteArray(".0001E400") << 32767;
    QTest::newRow("decimal comma, half to even up") << QByteArray("13,5") << 14;
    // Decimal commas follow the same clamping as points.
    QTest::newRow("decimal comma beyond a double") << QByteArray("-0,0001E400") << -32768;
}

void TestSummitList::posfehler()
{
    QFETCH(QByteArray, text);
    QFETCH(int, error);
    SummitTable t;
    // Each value sits in a one-entry block behind a name column, so only POSFEHLER varies from
    // case to case.
    readSummitListBytes("$GIPFEL:\r\nGIPFELNAME_D\tPOSFEHLER\r\nx\t" + text + "\r\n", t);
    QCOMPARE(t.count, 1);
    QCOMPARE(t.entries[0].POSFEHLER, int16_t(error));
}

void TestSummitList::capacity()
{
    // 10003 data lines, and a second block after them.
    QByteArray bytes = "$GIPFEL:\r\nGIPFELNR\r\n";
    // The loop makes capacity + 2 data lines, so two of them lie beyond the table.
    for (int i = 1; i <= SummitTable::capacity + 2; ++i)
        bytes += QByteArray::number(i) + "\r\n";
    bytes += "$GIPFEL:\r\nGIPFELNR\r\n99999\r\n";

    SummitTable t;
    int lines = 0;
    const SummitListRead read = readSummitListBytes(bytes, t, [&] { ++lines; });
    // The count stops at capacity, and entries[10000] holds the value 10001 from the last line
    // that fits.
    QCOMPARE(t.count, int16_t(SummitTable::capacity));
    QCOMPARE(t.entries[0].GIPFELNR, 1.0f);
    QCOMPARE(t.entries[10000].GIPFELNR, 10001.0f);
    // The lines after the last entry that fits are read to the end and
    // counted, the second block's entry too; they are not stored.
    QCOMPARE(lines, 2 + SummitTable::capacity + 2 + 3);
    // Three left out: the two surplus lines plus the second block's single entry, 99999.
    QCOMPARE(read.entriesLeftOut, qint64(3));
    QCOMPARE(summitListReadMessages(read, QStringLiteral("liste.txt")),
             QStringList{QStringLiteral("3 Gipfel jenseits von 10001 wurden nicht geladen.")});
    // One left-out entry takes the singular wording.
    QCOMPARE(entriesLeftOutMessage(1), QStringLiteral("1 Gipfel jenseits von 10001 wurde nicht geladen."));
}

void TestSummitList::afterEachLineSeesTheGrowingTable()
{
    SummitTable t = filledTable();
    QList<int> counts;
    // The callback records the count after every line, so the list shows on which line each entry
    // is stored.
    QVERIFY(readSummitList(fixture("summits_two_blocks.txt"), t, [&] { counts << t.count; }));
    // One call per line of the file; the table is empty from the first line on.
    QCOMPARE(counts, (QList<int>{0, 0, 0, 0, 0, 0, 1, 2, 2, 2, 2, 2, 3, 4, 4}));
}

void TestSummitList::savedListLoadsBack_data()
{
    QTest::addColumn<TextEncoding>("encoding");
    QTest::newRow("Windows-1250") << TextEncoding::Windows1250;
    QTest::newRow("UTF-8") << TextEncoding::Utf8;
    QTest::newRow("UTF-8 with BOM") << TextEncoding::Utf8WithBom;
}

void TestSummitList::savedListLoadsBack()
{
    QFETCH(TextEncoding, encoding);
    SummitTable t;
    t.encoding = encoding;
    t.count = 3;
    // The entries include blanks at both ends of a text, Czech letters, quotes, both POSFEHLER
    // limits and numbers with more digits than are written.
    t.entries[0] = {QStringLiteral("Böhmische Schweiz"), QStringLiteral(" Teil mit Blanks "), QStringLiteral("Weißer Stein"),
                    QStringLiteral("Řeřichová skála"), QStringLiteral("G"), 12.0f, 14.227187, 50.899743, 10};
    t.entries[1] = {QString(), QString(), QString(), QStringLiteral("Čertův ůžas ěš"), QStringLiteral("W"),
                    1.0f / 3.0f, 1.0 / 7.0, -0.000012345, -32768};
    t.entries[2] = {QStringLiteral("A"), QString(), QStringLiteral("\"Zitat\""), QString(), QString(),
                    123456789.0f, 14.123456789012345678, 50.98765432109876, 32767};

    const QByteArray saved = summitListBytes(t);
    SummitTable back;
    readSummitListBytes(saved, back);
    QCOMPARE(back.count, t.count);
    QCOMPARE(back.encoding, encoding);
    for (int i = 0; i < t.count; ++i) {
        const Summit& a = t.entries[static_cast<size_t>(i)];
        const Summit& b = back.entries[static_cast<size_t>(i)];
        QCOMPARE(b.GEBIET, a.GEBIET);
        QCOMPARE(b.TEILGEBIET, a.TEILGEBIET);
        QCOMPARE(b.GIPFELNAME_D, a.GIPFELNAME_D);
        QCOMPARE(b.GIPFELNAME_CZ, a.GIPFELNAME_CZ);
        QCOMPARE(b.TYP, a.TYP);
        // Numbers come back to the digits written.
        QCOMPARE(b.GIPFELNR, static_cast<float>(valueOf(generalForm(a.GIPFELNR))));
        // Numbers are compared to the value of the text written for them, because the general form
        // can drop digits; 1.0 / 7.0 is one such value.
        QCOMPARE(b.GIPFELOST, valueOf(generalForm(a.GIPFELOST)));
        QCOMPARE(b.GIPFELNORD, valueOf(generalForm(a.GIPFELNORD)));
        QCOMPARE(b.POSFEHLER, a.POSFEHLER);
    }
    QCOMPARE(back.entries[0].GIPFELOST, 14.227187);
    // Each non-negative number is written after a blank in the place of the sign.
    QVERIFY(saved.contains("\tG\t 12\t 14.227187\t 50.899743\t 10\r\n"));
    // A negative number has no blank, and the zero before the point is dropped.
    QVERIFY(saved.contains("\t-.000012345\t-32768\r\n"));
    // Writing the read-back table reproduces the same bytes, so a second save changes nothing.
    QCOMPARE(summitListBytes(back), saved);
}

void TestSummitList::unchangedListSavesSameBytes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::newRow("Windows-1250 example list") << QStringLiteral(KARTE_EXAMPLES "/gipfelliste.txt") << TextEncoding::Windows1250;
    QTest::newRow("UTF-8 with BOM") << fixture("summits_utf8_bom.txt") << TextEncoding::Utf8WithBom;
}

void TestSummitList::unchangedListSavesSameBytes()
{
    QFETCH(QString, path);
    QFETCH(TextEncoding, encoding);
    SummitTable t;
    // These files were written in the writer's own format, so reading and then writing must give
    // identical bytes.
    QVERIFY(readSummitList(path, t));
    QVERIFY(t.count > 0);
    QCOMPARE(t.encoding, encoding);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("gespeichert.txt"));
    QString error;
    QVERIFY2(writeSummitList(t, out, &error), qPrintable(error));
    QCOMPARE(fileBytes(out), fileBytes(path));
}

void TestSummitList::emptyTableWritesHeaderOnly()
{
    SummitTable t;
    // A default table writes no byte order mark, while Utf8WithBom puts EF BB BF in front.
    QCOMPARE(summitListBytes(t), "$GIPFEL:\r\n" + fullHeader + "\r\n");
    t.encoding = TextEncoding::Utf8WithBom;
    QCOMPARE(summitListBytes(t), "\xEF\xBB\xBF$GIPFEL:\r\n" + fullHeader + "\r\n");
}

void TestSummitList::textsWindows1250CannotHoldAreNotLost()
{
    SummitTable t;
    t.count = 1;
    // A character Windows-1250 cannot encode.
    t.entries[0].GIPFELNAME_D = QStringLiteral("Gipfel 山");
    SummitTable back;
    readSummitListBytes(summitListBytes(t), back);
    QCOMPARE(back.entries[0].GIPFELNAME_D, t.entries[0].GIPFELNAME_D);
    // The name comes back whole because the save switches to UTF-8 with a BOM.
    QCOMPARE(back.encoding, TextEncoding::Utf8WithBom);
}

void TestSummitList::writeReplacesFileAtomically()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("liste.txt"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // The old content is longer than the new list, so an exact byte comparison shows that no tail
    // of it remains.
    old.write("alter Inhalt, viel laenger als die neue Liste ...................................");
    old.close();

    SummitTable t;
    QVERIFY(writeSummitList(t, path));
    QCOMPARE(fileBytes(path), summitListBytes(t));
    // Only the target is left in the folder, so no temporary file stays behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("liste.txt")});
}

void TestSummitList::writeToDirectoryFails()
{
    // Running as root, file modes stop nothing; a directory at the target
    // path, or a file in place of the parent directory, still does.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("liste.txt"));
    // A directory at the target path, with a file inside it that must survive.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("liste.txt")));
    QFile inside(target + QStringLiteral("/drin.txt"));
    QVERIFY(inside.open(QIODevice::WriteOnly));
    inside.write("bleibt");
    inside.close();

    SummitTable t = filledTable();
    QString error;
    QVERIFY(!writeSummitList(t, target, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(target).isDir());
    QCOMPARE(fileBytes(target + QStringLiteral("/drin.txt")), QByteArray("bleibt"));

    error.clear();
    // A path below a regular file cannot be created either, and the file stays as it was.
    QVERIFY(!writeSummitList(t, target + QStringLiteral("/drin.txt/unter.txt"), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(fileBytes(target + QStringLiteral("/drin.txt")), QByteArray("bleibt"));
    // An empty path fails as well.
    QVERIFY(!writeSummitList(t, QString()));
}

void TestSummitList::longLineAndGarbage()
{
    // A 1 MB name is kept whole.
    const QByteArray longName(1024 * 1024, 'x');
    SummitTable t;
    // The name is 1 MB long and has no line end inside it.
    readSummitListBytes("$GIPFEL:\r\nTYP\tGIPFELNAME_D\r\nG\t" + longName + "\r\nH\tkurz\r\n", t);
    QCOMPARE(t.count, 2);
    QCOMPARE(t.entries[0].GIPFELNAME_D.size(), longName.size());
    QCOMPARE(t.entries[1].GIPFELNAME_D, QStringLiteral("kurz"));

    // Random bytes, with a block start in the middle: whatever it reads, it
    // stays within the table and ends.
    QRandomGenerator random(1234);
    // Seeded with 1234, the generator gives the same bytes on every run, so a failure can be
    // repeated.
    QByteArray garbage(2 * 1024 * 1024, Qt::Uninitialized);
    // The buffer is filled in 32-bit words, and its size is a multiple of four.
    random.fillRange(reinterpret_cast<quint32*>(garbage.data()), garbage.size() / 4);
    // A block start with a TYP column, so that something is read; it is inserted in the middle of
    // the random bytes.
    garbage.insert(garbage.size() / 2, "\n$GIPFEL:\nGEBIET\tTYP\n");
    readSummitListBytes(garbage, t);
    // This read of random bytes gives Windows-1250.
    QCOMPARE(t.encoding, TextEncoding::Windows1250);
    // However much it reads, the count never goes past capacity.
    QVERIFY(t.count >= 1 && t.count <= SummitTable::capacity);
}

void TestSummitList::loadStartedWhileLoading()
{
    // The events handled after a line may start a second load into the same
    // table; here it fills the table to the brim.
    QByteArray full = "$GIPFEL:\r\nGIPFELNR\r\n";
    // The inner list fills every slot with the value 7.
    for (int i = 0; i < SummitTable::capacity; ++i)
        full += "7\r\n";
    SummitTable t;
    int calls = 0;
    // The third callback call comes after the block start, the header and the first data line.
    readSummitListBytes("$GIPFEL:\r\nGIPFELNR\r\n1\r\n2\r\n", t, [&] {
        if (++calls == 3) // after the first data line is read, before it is stored
            readSummitListBytes(full, t);
    });
    // The outer load stops where the table is full and writes past no end.
    QCOMPARE(t.count, int16_t(SummitTable::capacity));
    // The outer load makes no further calls once the inner load has filled the table.
    QCOMPARE(calls, 3);
    // The last slot holds the inner list's 7, not the outer list's 1 or 2.
    QCOMPARE(t.entries[SummitTable::capacity - 1].GIPFELNR, 7.0f);
}

// Runs the tests without a GUI application; the .moc include supplies the meta-object code for the
// Q_OBJECT class.
QTEST_GUILESS_MAIN(TestSummitList)
#include "tst_summitlist.moc"
