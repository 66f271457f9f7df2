/*
 * Checks main window behaviours a new user runs into, each against one real window of 900 by 700
 * that init opens and cleanup closes for every test. Each test drives the window through its
 * public slots and dialogs, then compares widget contents with the shared program state behind
 * `_state`. File loads avoid a real file dialog: a chooser is installed on the named dialog first,
 * and the load slot then reads the path that chooser returns.
 */
#include "core/calibration/calibrationmodel.h"
#include "core/view/navigation.h"
#include "ui/assignment/koordinatendialog.h"
#include "ui/calibration/calibdialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/platform/germantranslations.h"
#include "ui/view/mapviewwidget.h"
#include "support/mainwindowtest.h"
#include "support/testfiles.h"
#include "support/testimages.h"
#include "support/widgettests.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>

using namespace karte;
using namespace karte::test;

// What a new user trips over, each mended where it lives in the window.
class TestUserFaults : public MainWindowTest {
    Q_OBJECT
private slots:
    void init() { openWindow(900, 700); }
    void cleanup() { closeWindow(); }

    void decimalCommaInTheCalibrationDialog();
    void summaryFollowsAReferencePointAtOnce();
    void calibrationGridFollowsANewList();
    void longWaypointNameIsShownCut();
    void wheelOverABarMovesATenth();
    void qtTextsAreGerman();

private:
    // The chooser must be set before gipfellisteLaden runs, since the load takes its path from the
    // "gladen" dialog; the captured path is returned whatever title or filter is passed.
    void loadList(const QString& path)
    {
        _window->fileDialog(QStringLiteral("gladen")).setChooserForTests([path](const QString&, const QString&) {
            return path;
        });
        _window->gipfellisteLaden();
    }
};

void TestUserFaults::decimalCommaInTheCalibrationDialog()
{
    _window->setMapImage(positionImage(600, 400), QStringLiteral("/karten/blatt.bmp"));
    _state->markedPoint = MarkedPoint{100, 300};
    _window->showCalib();
    CalibDialog* dialog = _window->calibDialog();
    // Both fields get a comma as decimal separator; the check below requires "14,1" to reach the
    // calibration as 14.1, not be rejected or cut to 14.
    child<QLineEdit>(dialog, "lgrdtxt")->setText(QStringLiteral("14,1"));
    child<QLineEdit>(dialog, "bgrdtxt")->setText(QStringLiteral("50,9"));
    child<QPushButton>(dialog, "Kal1")->click();
    // QCOMPARE on doubles compares fuzzily, so 14.1 parsed from text matches the literal.
    QCOMPARE(_state->calibration.Lgrd1, 14.1);
    QCOMPARE(_state->calibration.Bgrd1, 50.9);
}

void TestUserFaults::summaryFollowsAReferencePointAtOnce()
{
    _window->setMapImage(positionImage(600, 400), QStringLiteral("/karten/blatt.bmp"));
    _window->kartemalen();
    // The label is read after a full draw, so the change below comes from setting the points
    // alone.
    const QString before = label("lblkalib")->text();
    // The reference points are set through the calibration module directly, not through the
    // window; the label must change without another kartemalen call.
    calibration::setReferencePoint(*_state, 1, 100, 300, 14.1, 50.9);
    calibration::setReferencePoint(*_state, 2, 500, 60, 14.2, 50.95);
    const QString after = label("lblkalib")->text();
    QVERIFY(after != before);
    // What a full layout would write.
    _window->kartemalen();
    // A full layout must write the same text the immediate update wrote.
    QCOMPARE(label("lblkalib")->text(), after);
}

void TestUserFaults::calibrationGridFollowsANewList()
{
    _window->showCalib();
    auto* grid = child<QTableWidget>(_window->calibDialog(), "ggrid");
    // Rows the grid has before any list is loaded form the baseline for both checks.
    const int empty = grid->rowCount();
    loadList(QStringLiteral(KARTE_EXAMPLES "/gipfelliste.txt"));
    // 40 summits, three of them without a position.
    QCOMPARE(grid->rowCount(), empty + 37);
    const QString two = tempPath(QStringLiteral("zwei.txt"));
    // A minimal list: a "$GIPFEL:" section, a tab-separated header and two summits, with CRLF line
    // ends.
    QVERIFY(writeBytes(two, "$GIPFEL:\r\nGIPFELNAME_D\tGIPFELOST\tGIPFELNORD\r\nA\t14.1\t50.9\r\nB\t14.2\t50.8\r\n"));
    loadList(two);
    // The second load replaces the 37 rows rather than adding to them, so only the two new summits
    // remain.
    QCOMPARE(grid->rowCount(), empty + 2);
    // The first new row sits at index `empty`, with the summit name in column 3.
    QCOMPARE(grid->item(empty, 3)->text(), QStringLiteral("A"));
}

void TestUserFaults::longWaypointNameIsShownCut()
{
    const QString path = tempPath(QStringLiteral("lang.txt"));
    // 5 << 20 is 5,242,880 bytes of 'x'.
    const QByteArray name(5 << 20, 'x');
    QVERIFY(writeBytes(path, "W," + name + ",50.9,14.1\r\n"));
    _window->showKoordinaten();
    _window->fileDialog(QStringLiteral("tladen")).setChooserForTests([path](const QString&, const QString&) {
        return path;
    });
    _window->trackLaden();
    // Pending events are run so the list widget is read after the load has been handled.
    QApplication::processEvents();
    auto* waypoints = child<QListWidget>(_window->koordinatenDialog(), "kliste");
    QCOMPARE(waypoints->count(), 1);
    // The data stay whole; the line shown is cut.
    QCOMPARE(_state->waypoints.entries[1].name.size(), 5 << 20);
    QVERIFY(waypoints->item(0)->text().size() < 1000);
}

void TestUserFaults::wheelOverABarMovesATenth()
{
    _window->setMapImage(positionImage(3000, 2000), QStringLiteral("/karten/gross.bmp"));
    _window->kartemalen();
    auto* bar = child<QScrollBar>(_window.get(), "yScroll");
    bar->setValue(500);
    // The expected move is one arrow step, derived from canvas height and zoom; requiring more
    // than 3 keeps one step distinguishable from a move of a few units.
    const int step = navigation::arrowStep(_window->mapView()->canvasSize().height(), _state->mapView.z);
    QVERIFY(step > 3);
    const QPointF at(bar->width() / 2.0, bar->height() / 2.0);
    // One notch down in two halves, as a high-resolution wheel sends it.
    for (int i = 0; i < 2; ++i) {
        // A y angle delta of -60 is half of the usual 120 per notch, pointing down; the two halves
        // must add up to exactly one step, not zero or two.
        QWheelEvent half(at, bar->mapToGlobal(at), QPoint(), QPoint(0, -60), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar, &half);
    }
    QCOMPARE(bar->value(), 500 + step);
    // The state's vertical offset must follow the bar, not only the bar itself.
    QCOMPARE(int(_state->mapView.sy), 500 + step);
}

void TestUserFaults::qtTextsAreGerman()
{
    // The install must succeed before any text is looked up; then a QFileDialog string must come
    // back in German, and the platform theme's Cancel must no longer be the English source.
    QVERIFY(installGermanTranslations(*QCoreApplication::instance()));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Suchen in:"));
    QVERIFY(QCoreApplication::translate("QPlatformTheme", "Cancel") != QStringLiteral("Cancel"));
}

QTEST_MAIN(TestUserFaults)
#include "tst_userfaults.moc"
