/*
 * Tests LineReader, which splits a device's bytes into lines that end at LF or CR LF. It does so
 * through two next() overloads, one filling a QByteArray and one a QByteArrayView. Each row is
 * read to the end with both, and after the end next() must keep returning false.
 */
#include "core/files/linereader.h"

#include <QBuffer>
#include <QTest>

using namespace karte;

class TestLineReader : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
};

// The reader takes the file in chunks of 64 KiB; the rows put line ends on
// either side of a chunk's end.
void TestLineReader::lines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QByteArray>>("lines");
    using L = QList<QByteArray>;
    // One byte short of a 64 KiB chunk, so the next byte is the chunk's last and a line end can
    // straddle the boundary.
    const QByteArray chunkLess1(64 * 1024 - 1, 'a');
    const QByteArray fiveMB(5 * 1024 * 1024, 'b');

    QTest::newRow("empty file") << QByteArray() << L{};
    QTest::newRow("one line feed") << QByteArray("\n") << L{""};
    QTest::newRow("last line without line end") << QByteArray("a\nb") << L{"a", "b"};
    QTest::newRow("CR LF and LF alone") << QByteArray("a\r\nb\nc\r\n") << L{"a", "b", "c"};
    // Only a CR directly before LF, or at the very end of the data, is dropped; a CR elsewhere, or
    // the first of two, stays in the line.
    QTest::newRow("CR at the very end") << QByteArray("a\nb\r") << L{"a", "b"};
    QTest::newRow("CR inside a line") << QByteArray("a\rb\n") << L{"a\rb"};
    QTest::newRow("two CRs before LF") << QByteArray("a\r\r\n") << L{"a\r"};
    QTest::newRow("empty lines") << QByteArray("\r\n\n\r\n") << L{"", "", ""};
    QTest::newRow("CR LF across a chunk's end") << chunkLess1 + "\r\nb" << L{chunkLess1, "b"};
    QTest::newRow("LF as a chunk's last byte") << chunkLess1 + "\nb\n" << L{chunkLess1, "b"};
    QTest::newRow("CR as the file's last byte after a chunk") << chunkLess1 + "x\r" << L{chunkLess1 + "x"};
    QTest::newRow("5 MB line between short ones") << "x\n" + fiveMB + "\r\ny" << L{"x", fiveMB, "y"};
}

void TestLineReader::lines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QByteArray>, lines);

    // The buffer reads the row's bytes; seeking back to 0 lets the second reader see the same
    // data.
    QBuffer device(&bytes);
    QVERIFY(device.open(QIODevice::ReadOnly));
    LineReader reader(device);
    QList<QByteArray> read;
    QByteArray line;
    while (reader.next(line))
        read << line;
    QCOMPARE(read, lines);
    QVERIFY(!reader.next(line)); // and stays at the end

    // The views give the same lines.
    QVERIFY(device.seek(0));
    LineReader views(device);
    QByteArrayView view;
    read.clear();
    // The views are copied at once, before the next call to next().
    while (views.next(view))
        read << view.toByteArray();
    QCOMPARE(read, lines);
}

QTEST_GUILESS_MAIN(TestLineReader)
#include "tst_linereader.moc"
