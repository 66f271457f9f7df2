/*
 * Tests the filter conversion toQtFilter and how FileDialog picks its start path. FileDialog's
 * chooser is replaced through setChooserForTests, so no dialog opens. The stub records the Qt
 * filter and start path it is given and returns a fixed answer. Each instance keeps its own last
 * chosen path, starting from the current directory, and an empty answer leaves that path
 * unchanged.
 */
#include "ui/platform/filedialog.h"
#include "core/files/filterstring.h"

#include <QDir>
#include <QTest>

using namespace karte;

class TestFileDialog : public QObject {
    Q_OBJECT
private slots:
    void filter_data();
    void filter();
    void remembersItsOwnLastChoice();
    void cancelKeepsTheLastChoice();
};

void TestFileDialog::filter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");
    // Descriptions and patterns alternate, split by '|'; semicolons between patterns become
    // spaces, an empty trailing pattern is dropped, and pairs are joined by ';;'.
    QTest::newRow("trailing semicolon") << "Karten|*.bmp;" << "Karten (*.bmp)";
    QTest::newRow("two patterns") << "Gipfelliste|*.kf3;*.txt" << "Gipfelliste (*.kf3 *.txt)";
    QTest::newRow("two pairs") << "Karten|*.bmp|Alle|*.*" << "Karten (*.bmp);;Alle (*.*)";
    // A description without patterns gets the pattern *.
    QTest::newRow("description only") << "Alles" << "Alles (*)";
    QTest::newRow("empty") << "" << "";
}

void TestFileDialog::filter()
{
    QFETCH(QString, filter);
    QFETCH(QString, expected);
    QCOMPARE(toQtFilter(filter), expected);
}

void TestFileDialog::remembersItsOwnLastChoice()
{
    FileDialog maps;
    FileDialog summits;
    QString seenFilter;
    QString seenStart;
    auto chooser = [&](const QString& qtFilter, const QString& startPath) {
        seenFilter = qtFilter;
        seenStart = startPath;
        return QStringLiteral("/data/karten/blatt12.bmp");
    };
    maps.setChooserForTests(chooser);
    summits.setChooserForTests(chooser);

    // Nothing has been chosen yet, so the start path is the current directory.
    QCOMPARE(maps.open(nullptr, QStringLiteral("Karten|*.bmp;")), QStringLiteral("/data/karten/blatt12.bmp"));
    QCOMPARE(seenFilter, QStringLiteral("Karten (*.bmp)"));
    QCOMPARE(seenStart, QDir::currentPath());

    // save starts from the path that open returned, so both share one remembered choice.
    maps.save(nullptr, QStringLiteral("Karten|*.bmp;"));
    QCOMPARE(seenStart, QStringLiteral("/data/karten/blatt12.bmp"));

    // The other instance has not chosen anything yet.
    summits.open(nullptr, QStringLiteral("Gipfelliste|*.kf3;*.txt"));
    QCOMPARE(seenStart, QDir::currentPath());
}

void TestFileDialog::cancelKeepsTheLastChoice()
{
    FileDialog dialog;
    QString answer = QStringLiteral("/data/a.txt");
    dialog.setChooserForTests([&](const QString&, const QString&) { return answer; });
    dialog.open(nullptr, QStringLiteral("Track|*.txt;*.csv"));
    answer.clear();
    // The empty answer is returned as the result but does not overwrite the remembered path.
    QCOMPARE(dialog.open(nullptr, QStringLiteral("Track|*.txt;*.csv")), QString());
    QCOMPARE(dialog.startPath(), QStringLiteral("/data/a.txt"));
}

QTEST_GUILESS_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
