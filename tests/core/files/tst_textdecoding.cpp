/*
 * Checks how TextCodec guesses an encoding from raw bytes and how it converts between text and
 * Windows-1250 or UTF-8. Each detection row is run twice: once on a byte array and once on a
 * QBuffer. Both runs must agree, and the buffer must end up back at position 0. The rows show the
 * fallbacks: empty, plain ASCII, cut-off or invalid UTF-8 all come out as Windows-1250. A BOM only
 * counts when what follows it is valid UTF-8.
 */
#include "core/files/textdecoding.h"

#include <QBuffer>
#include <QTest>

using namespace karte;

// Registers the enum as a meta type, which addColumn and QFETCH need before they can carry
// TextEncoding values.
Q_DECLARE_METATYPE(karte::TextEncoding)

class TestTextDecoding : public QObject {
    Q_OBJECT
private slots:
    void detect_data();
    void detect();
    void windows1250Letters();
    void encodeRefusesWhatWindows1250CannotHold();
};

void TestTextDecoding::detect_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextEncoding>("encoding");

    // Encoded as Windows-1250, so its accented bytes must not pass as UTF-8; the rows below expect
    // Windows-1250 for them, even after a BOM.
    const QByteArray czech = QStringEncoder("windows-1250").encode(QStringLiteral("Čertova věž, Kostelní, Großer Stein"));
    QTest::newRow("empty") << QByteArray() << TextEncoding::Windows1250;
    QTest::newRow("plain ASCII") << QByteArray("$GIPFEL:\r\nTYP\r\n") << TextEncoding::Windows1250;
    QTest::newRow("Windows-1250 letters") << czech << TextEncoding::Windows1250;
    QTest::newRow("UTF-8") << QStringLiteral("Čertova věž").toUtf8() << TextEncoding::Utf8;
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + QStringLiteral("ř").toUtf8()
                                    << TextEncoding::Utf8WithBom;
    QTest::newRow("BOM before ASCII") << QByteArray("\xEF\xBB\xBF$GIPFEL:") << TextEncoding::Utf8WithBom;
    QTest::newRow("BOM before Windows-1250") << QByteArray("\xEF\xBB\xBF") + czech << TextEncoding::Windows1250;
    // chopped(1) drops the second byte of the two-byte ř, leaving an unfinished sequence at the
    // end, which is expected to fail the UTF-8 check.
    QTest::newRow("UTF-8 cut off at the end") << QStringLiteral("abc ř").toUtf8().chopped(1) << TextEncoding::Windows1250;

    // A two-byte letter split by the 64 KiB chunks of the file read.
    QByteArray across(64 * 1024 - 1, 'a');
    across += QStringLiteral("ř").toUtf8();
    // The first byte of ř ends the first chunk and its second byte opens the next, so detection
    // must carry a partial sequence over into the next chunk.
    QTest::newRow("UTF-8 across a chunk boundary") << across << TextEncoding::Utf8;
    // 200 KiB of valid ASCII come before the Windows-1250 bytes, so detection must look past the
    // first chunks rather than judge by a sample from the start.
    QByteArray invalidLate(200 * 1024, 'b');
    invalidLate += QStringLiteral("ř").toUtf8() + czech;
    QTest::newRow("UTF-8 first, invalid later") << invalidLate << TextEncoding::Windows1250;
}

void TestTextDecoding::detect()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TextEncoding, encoding);

    QCOMPARE(TextCodec::detect(bytes), encoding);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QCOMPARE(TextCodec::detect(buffer), encoding);
    QCOMPARE(buffer.pos(), 0); // ready for reading the lines
}

void TestTextDecoding::windows1250Letters()
{
    // ä ö ü ß at their Windows-1252 bytes, the Czech letters at theirs.
    TextCodec codec(TextEncoding::Windows1250);
    QCOMPARE(codec.decode(QByteArray("\xE4\xF6\xFC\xDF")), QStringLiteral("äöüß"));
    QCOMPARE(codec.decode(QByteArray("\xF8\x9A\xE8\xEC\xF9\x9E\xFD\xE1\xED\xE9")), QStringLiteral("řščěůžýáíé"));
    // encode returns an optional and is dereferenced here; these letters all fit Windows-1250, so
    // it holds a value.
    QCOMPARE(*codec.encode(QStringLiteral("Řeka Žďár")), QByteArray("\xD8\x65ka \x8E\xEF\xE1r"));
}

void TestTextDecoding::encodeRefusesWhatWindows1250CannotHold()
{
    TextCodec windows(TextEncoding::Windows1250);
    // A character that Windows-1250 lacks makes encode return an empty optional instead of
    // substituted bytes.
    QVERIFY(!windows.encode(QStringLiteral("山")).has_value());
    QVERIFY(windows.encode(QStringLiteral("ř")).has_value()); // the refusal does not stick
    TextCodec utf8(TextEncoding::Utf8WithBom);
    // The result equals plain toUtf8, so encode adds no BOM itself even for Utf8WithBom.
    QCOMPARE(*utf8.encode(QStringLiteral("山")), QStringLiteral("山").toUtf8());
}

QTEST_GUILESS_MAIN(TestTextDecoding)
#include "tst_textdecoding.moc"
