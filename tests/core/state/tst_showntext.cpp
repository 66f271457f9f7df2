/*
 * Checks shownText row by row: a text no longer than the limit comes back whole, and a longer one
 * is cut and ends in a single ellipsis that counts as one of the characters. Rows cover exact
 * fits, the empty string, limits of 1 and 0, surrogate pairs and combining accents at the cut, and
 * a very long input.
 */
#include "core/state/showntext.h"

#include <QTest>

using namespace karte;

class TestShownText : public QObject {
    Q_OBJECT
private slots:
    void cut_data();
    void cut();
};

void TestShownText::cut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("shown");
    // The ellipsis is one UTF-16 unit, so it takes exactly one place of the limit.
    const QString e = QStringLiteral("\u2026");

    QTest::newRow("short") << QStringLiteral("Falkenstein") << 20 << QStringLiteral("Falkenstein");
    QTest::newRow("exactly the length") << QStringLiteral("Falkenstein") << 11 << QStringLiteral("Falkenstein");
    // Eleven characters into ten: nine are kept and the ellipsis makes the tenth.
    QTest::newRow("one too long") << QStringLiteral("Falkenstein") << 10 << QStringLiteral("Falkenste") + e;
    QTest::newRow("empty") << QString() << 5 << QString();
    // With room for one character or none, the result is the ellipsis alone, never an empty
    // string.
    QTest::newRow("room for the ellipsis only") << QStringLiteral("ab") << 1 << e;
    QTest::newRow("no room at all") << QStringLiteral("ab") << 0 << e;
    // U+1F3D4 (a mountain) is two UTF-16 units; the cut would fall between them.
    QTest::newRow("surrogate pair at the cut") << QStringLiteral("Berg \U0001F3D4 hoch") << 7 << QStringLiteral("Berg ") + e;
    // "e" and a combining acute accent: kept together or left out together.
    QTest::newRow("accent at the cut") << QStringLiteral("Caf") + QStringLiteral("e\u0301 Gipfel") << 5
                                       << QStringLiteral("Caf") + e;
    QTest::newRow("Czech letters") << QStringLiteral("Čertova věž") << 8 << QStringLiteral("Čertova") + e;
    // A 5 MiB name cut at shownTextChars keeps shownTextChars − 1 characters before the ellipsis.
    QTest::newRow("5 MB name") << QString(5 * 1024 * 1024, QLatin1Char('x')) << shownTextChars
                               << QString(shownTextChars - 1, QLatin1Char('x')) + e;
}

void TestShownText::cut()
{
    QFETCH(QString, text);
    QFETCH(int, maxChars);
    QFETCH(QString, shown);
    QCOMPARE(shownText(text, maxChars), shown);
}

QTEST_GUILESS_MAIN(TestShownText)
#include "tst_showntext.moc"
