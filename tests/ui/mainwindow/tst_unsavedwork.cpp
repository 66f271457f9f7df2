/*
 * Checks that unsaved summit corrections and unsaved calibrations are asked about before a close
 * or a reload drops them, that "Rückgängig" takes back assignments and reference points, and that
 * both dialogs are announced as accessible dialogs. init copies the example map, its calibration
 * and its summit list into the temporary folder, so saves never touch the examples, and answers
 * every question with Cancel until a test chooses otherwise. A typical test calls loadMapAndList
 * to start with nothing unsaved, makeUnsaved to dirty summits, calibration or both, answerQuestion
 * to choose the reply, and trigger to run one action. File dialogs are replaced by choosers that
 * return fixed paths, and _questions and _messages record what the user would have seen.
 */
#include "core/assignment/summitassignment.h"
#include "core/calibration/calibrationmodel.h"
#include "core/state/numberformat.h"
#include "ui/assignment/koordinatendialog.h"
#include "ui/calibration/calibdialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/platform/unsavedquestion.h"
#include "ui/view/mapviewwidget.h"
#include "support/mainwindowtest.h"
#include "support/testfiles.h"
#include "support/widgettests.h"

#include <QAccessible>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace karte;
using namespace karte::test;

// Registered so that UnsavedAnswer can be a column of test data.
Q_DECLARE_METATYPE(karte::UnsavedAnswer)

namespace {

const QString exampleMap = QStringLiteral(KARTE_EXAMPLES "/beispielkarte.bmp");
const QString exampleCal = QStringLiteral(KARTE_EXAMPLES "/beispielkarte.cal");
const QString exampleList = QStringLiteral(KARTE_EXAMPLES "/gipfelliste.txt");

// Which kinds of work are left unsaved before the trigger, and which action is expected to ask
// about it.
enum class Unsaved { Nothing, Summits, Calibration, Both };
enum class Trigger { Ende, CloseButton, GipfellisteLaden, KarteLaden };

} // namespace

// The same registration for the two local enums, used as data columns.
Q_DECLARE_METATYPE(Unsaved)
Q_DECLARE_METATYPE(Trigger)

// Unsaved summit corrections and calibrations are asked about before they
// go; "Rückgängig" takes back assignments and reference points; the two
// dialogs are dialog windows with accessible names.
class TestUnsavedWork : public MainWindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void questionBeforeDiscarding_data();
    void questionBeforeDiscarding();
    void failedSaveKeepsTheWindowOpen();
    void undoAssignments();
    void undoAfterReloadHasNothing();
    void undoWaypointAssignmentGivesBackTheSavedBytes();
    void undoReferencePoint();
    void dialogsAreAccessibleDialogs();

private:
    void loadMapAndList();
    void makeUnsaved(Unsaved unsaved);
    void trigger(Trigger trigger);
    void answerQuestion(UnsavedAnswer answer);
    QAction* action(const char* name) { return child<QAction>(_window.get(), name); }

    QString _map;
    QString _list;
    QString _otherList;
    // _savedList does not exist until a save writes it, so whether it exists tells whether the
    // summits were saved.
    QString _savedList;
};

void TestUnsavedWork::init()
{
    openWindow(900, 700);
    _map = tempPath(QStringLiteral("beispielkarte.bmp"));
    _list = tempPath(QStringLiteral("gipfelliste.txt"));
    _otherList = tempPath(QStringLiteral("andere.txt"));
    _savedList = tempPath(QStringLiteral("gespeichert.txt"));
    QVERIFY(QFile::copy(exampleMap, _map));
    QVERIFY(QFile::copy(exampleCal, tempPath(QStringLiteral("beispielkarte.cal"))));
    QVERIFY(QFile::copy(exampleList, _list));
    // A second copy of the same list under another name, so the "lblgdatei" label shows which of
    // the two files was loaded last.
    QVERIFY(QFile::copy(exampleList, _otherList));
    // Cancel by default, so that an unexpected question stops the action instead of saving or
    // throwing work away.
    answerQuestion(UnsavedAnswer::Cancel);
}

void TestUnsavedWork::cleanup()
{
    closeWindow();
}

void TestUnsavedWork::answerQuestion(UnsavedAnswer answer)
{
    // Every question text is recorded in _questions, and the fixed answer is returned without any
    // window being shown.
    setUnsavedQuestionAnswererForTests([this, answer](const QString& text) {
        _questions << text;
        return answer;
    });
}

void TestUnsavedWork::loadMapAndList()
{
    // karteLadenVon loads the map directly from a path, with no file dialog involved.
    QVERIFY(_window->karteLadenVon(_map));
    _window->fileDialog(QStringLiteral("gladen")).setChooserForTests([this](const QString&, const QString&) {
        return _list;
    });
    action("gladen")->trigger();
    // The example list holds 40 summits; with nothing changed yet, neither flag may be set.
    QCOMPARE(_state->summits.count, int16_t(40));
    QVERIFY(_messages.isEmpty());
    QVERIFY(!_window->summitListUnsaved());
    QVERIFY(!_window->calibrationUnsaved());
}

void TestUnsavedWork::makeUnsaved(Unsaved unsaved)
{
    // Assigning new coordinates to summit 0 dirties only the summit list; setting reference point
    // 1 below dirties only the calibration.
    if (unsaved == Unsaved::Summits || unsaved == Unsaved::Both)
        QVERIFY(assignment::assign(*_state, 0, 50.8888, 14.1456, 12));
    if (unsaved == Unsaved::Calibration || unsaved == Unsaved::Both)
        calibration::setReferencePoint(*_state, 1, 100, 200, 14.1, 50.9);
    QCOMPARE(_window->summitListUnsaved(), unsaved == Unsaved::Summits || unsaved == Unsaved::Both);
    QCOMPARE(_window->calibrationUnsaved(), unsaved == Unsaved::Calibration || unsaved == Unsaved::Both);
}

void TestUnsavedWork::trigger(Trigger trigger)
{
    switch (trigger) {
    case Trigger::Ende:
        action("ende")->trigger();
        break;
    case Trigger::CloseButton:
        _window->close();
        break;
    case Trigger::GipfellisteLaden:
        // Loading and saving share one dialog; its filter tells which asks.
        _window->fileDialog(QStringLiteral("gladen")).setChooserForTests([this](const QString& filter, const QString&) {
            // Loading gets _otherList; a save started by the question gets _savedList.
            return filter.contains(QStringLiteral("kf3")) ? _otherList : _savedList;
        });
        action("gladen")->trigger();
        break;
    case Trigger::KarteLaden:
        // Reloads the same map path, which asks first if the calibration is unsaved.
        laden(_map);
        break;
    }
}

void TestUnsavedWork::questionBeforeDiscarding_data()
{
    QTest::addColumn<Trigger>("trigger");
    QTest::addColumn<Unsaved>("unsaved");
    QTest::addColumn<UnsavedAnswer>("answer");
    // goesOn says whether the action goes ahead after the answer: the window closes or the file is
    // loaded.
    QTest::addColumn<QString>("question"); // empty: not asked
    QTest::addColumn<bool>("goesOn");

    const QString summits = QStringLiteral("Die Korrekturen der Gipfelliste sind nicht gespeichert. Jetzt speichern?");
    const QString calibration = QStringLiteral("Die Kalibrierung der Karte ist nicht gespeichert. Jetzt speichern?");
    const QString both = QStringLiteral("Die Korrekturen der Gipfelliste und die Kalibrierung der Karte sind nicht "
                                        "gespeichert. Jetzt speichern?");
    using A = UnsavedAnswer;
    // Closing the window, by "Ende" or by the close button, asks about summits and calibration
    // together in a single question.
    for (Trigger t : {Trigger::Ende, Trigger::CloseButton}) {
        const char* name = t == Trigger::Ende ? "Ende" : "close button";
        QTest::addRow("%s, nothing unsaved", name) << t << Unsaved::Nothing << A::Cancel << QString() << true;
        QTest::addRow("%s, summits, cancel", name) << t << Unsaved::Summits << A::Cancel << summits << false;
        QTest::addRow("%s, summits, discard", name) << t << Unsaved::Summits << A::Discard << summits << true;
        QTest::addRow("%s, summits, save", name) << t << Unsaved::Summits << A::Save << summits << true;
        QTest::addRow("%s, calibration, save", name) << t << Unsaved::Calibration << A::Save << calibration << true;
        QTest::addRow("%s, both, cancel", name) << t << Unsaved::Both << A::Cancel << both << false;
        QTest::addRow("%s, both, save", name) << t << Unsaved::Both << A::Save << both << true;
    }
    // Loading a summit list asks only about summits: with the calibration alone unsaved nothing is
    // asked, and with both unsaved the question names only the summits.
    const Trigger g = Trigger::GipfellisteLaden;
    QTest::newRow("Gipfelliste laden, nothing unsaved") << g << Unsaved::Nothing << A::Cancel << QString() << true;
    QTest::newRow("Gipfelliste laden, calibration only") << g << Unsaved::Calibration << A::Cancel << QString()
                                                         << true;
    QTest::newRow("Gipfelliste laden, summits, cancel") << g << Unsaved::Summits << A::Cancel << summits << false;
    QTest::newRow("Gipfelliste laden, summits, discard") << g << Unsaved::Summits << A::Discard << summits << true;
    QTest::newRow("Gipfelliste laden, both, save") << g << Unsaved::Both << A::Save << summits << true;
    // Loading a map asks only about the calibration; unsaved summits alone do not stop it.
    const Trigger k = Trigger::KarteLaden;
    QTest::newRow("Karte Laden, nothing unsaved") << k << Unsaved::Nothing << A::Cancel << QString() << true;
    QTest::newRow("Karte Laden, summits only") << k << Unsaved::Summits << A::Cancel << QString() << true;
    QTest::newRow("Karte Laden, calibration, cancel") << k << Unsaved::Calibration << A::Cancel << calibration
                                                      << false;
    QTest::newRow("Karte Laden, calibration, discard") << k << Unsaved::Calibration << A::Discard << calibration
                                                       << true;
    QTest::newRow("Karte Laden, calibration, save") << k << Unsaved::Calibration << A::Save << calibration << true;
}

void TestUnsavedWork::questionBeforeDiscarding()
{
    QFETCH(Trigger, trigger);
    QFETCH(Unsaved, unsaved);
    QFETCH(UnsavedAnswer, answer);
    QFETCH(QString, question);
    QFETCH(bool, goesOn);

    loadMapAndList();
    makeUnsaved(unsaved);
    answerQuestion(answer);
    _window->fileDialog(QStringLiteral("gspeichern")).setChooserForTests([this](const QString&, const QString&) {
        return _savedList;
    });
    // Snapshots taken before the trigger, so that a cancelled action can be shown to have changed
    // and written nothing.
    const QByteArray calBefore = fileBytes(tempPath(QStringLiteral("beispielkarte.cal")));
    const CalibrationRecord calibrationBefore = _state->calibration;
    const double summitBefore = _state->summits.entries[0].GIPFELOST;

    this->trigger(trigger);

    // Exactly one question when one is expected, and none otherwise.
    QCOMPARE(_questions, question.isEmpty() ? QStringList() : QStringList{question});
    QVERIFY(_messages.isEmpty());
    const bool closing = trigger == Trigger::Ende || trigger == Trigger::CloseButton;
    if (closing)
        QCOMPARE(_window->isVisible(), !goesOn);
    if (trigger == Trigger::GipfellisteLaden)
        QCOMPARE(label("lblgdatei")->text(), goesOn ? _otherList : _list);
    if (!goesOn) {
        // Nothing changed, nothing written.
        QCOMPARE(_state->summits.entries[0].GIPFELOST, summitBefore);
        QCOMPARE(_state->calibration.cx1, calibrationBefore.cx1);
        QVERIFY(!QFile::exists(_savedList));
        QCOMPARE(fileBytes(tempPath(QStringLiteral("beispielkarte.cal"))), calBefore);
    }
    // Summits are written only if the question was asked and the summits were unsaved; in
    // "Gipfelliste laden, both, save" they are saved while the calibration is not.
    const bool savedSummits = answer == UnsavedAnswer::Save && !question.isEmpty()
                              && (unsaved == Unsaved::Summits || unsaved == Unsaved::Both);
    QCOMPARE(QFile::exists(_savedList), savedSummits);
    if (savedSummits)
        QVERIFY(fileBytes(_savedList).contains("14.1456"));
    // The calibration file changes only when the question named the calibration and the answer was
    // Save, so "Gipfelliste laden, both, save" leaves it untouched.
    const bool savedCalibration = answer == UnsavedAnswer::Save && question.contains(QStringLiteral("Kalibrierung"));
    QCOMPARE(fileBytes(tempPath(QStringLiteral("beispielkarte.cal"))) != calBefore, savedCalibration);
}

void TestUnsavedWork::failedSaveKeepsTheWindowOpen()
{
    loadMapAndList();
    makeUnsaved(Unsaved::Summits);
    answerQuestion(UnsavedAnswer::Save);
    _window->fileDialog(QStringLiteral("gspeichern")).setChooserForTests([this](const QString&, const QString&) {
        // A path inside a folder that does not exist makes the save fail, so the close must stop,
        // one message reports the failure, and the summits remain unsaved.
        return tempPath(QStringLiteral("fehlt/gespeichert.txt"));
    });
    action("ende")->trigger();
    QVERIFY(_window->isVisible());
    QCOMPARE(_messages.size(), 1);
    QVERIFY(_messages[0].startsWith(QStringLiteral("Die Gipfelliste konnte nicht")));
    QVERIFY(_window->summitListUnsaved());

    // A cancelled save dialog is no save either.
    _window->fileDialog(QStringLiteral("gspeichern")).setChooserForTests([](const QString&, const QString&) {
        // An empty path stands for a cancelled dialog.
        return QString();
    });
    action("ende")->trigger();
    QVERIFY(_window->isVisible());
    QVERIFY(_window->summitListUnsaved());
}

void TestUnsavedWork::undoAssignments()
{
    loadMapAndList();
    QAction* undo = action("rueckgaengig");
    // Right after a load there is nothing to take back.
    QVERIFY(!undo->isEnabled());
    const Summit first = _state->summits.entries[0];
    const Summit third = _state->summits.entries[2];
    QVERIFY(assignment::assign(*_state, 0, 50.1, 14.1, 1));
    QVERIFY(undo->isEnabled());
    undo->trigger();
    QCOMPARE(_state->summits.entries[0].GIPFELNORD, first.GIPFELNORD);
    QCOMPARE(_state->summits.entries[0].GIPFELOST, first.GIPFELOST);
    QCOMPARE(_state->summits.entries[0].POSFEHLER, first.POSFEHLER);
    QVERIFY(!undo->isEnabled());

    // Three in a row come back newest first; the same summit twice too.
    QVERIFY(assignment::assign(*_state, 2, 50.2, 14.2, 2));
    QVERIFY(assignment::assign(*_state, 0, 50.3, 14.3, 3));
    QVERIFY(assignment::assign(*_state, 2, 50.4, 14.4, 4));
    // The history holds (2 → 50.2), (0 → 50.3), (2 → 50.4) and is undone from the top: first
    // summit 2 goes back to 50.2, then summit 0 to its original value, then summit 2 to its
    // original value.
    undo->trigger();
    QCOMPARE(_state->summits.entries[2].GIPFELNORD, 50.2);
    QCOMPARE(_state->summits.entries[0].GIPFELNORD, 50.3);
    undo->trigger();
    QCOMPARE(_state->summits.entries[0].GIPFELNORD, first.GIPFELNORD);
    undo->trigger();
    QCOMPARE(_state->summits.entries[2].GIPFELNORD, third.GIPFELNORD);
    QCOMPARE(_state->summits.entries[2].POSFEHLER, third.POSFEHLER);
    QVERIFY(!undo->isEnabled());
}

void TestUnsavedWork::undoAfterReloadHasNothing()
{
    loadMapAndList();
    QVERIFY(assignment::assign(*_state, 1, 50.1, 14.1, 1));
    // Discard lets the reload of the summit list go ahead, and the reload empties the undo
    // history.
    answerQuestion(UnsavedAnswer::Discard);
    action("gladen")->trigger();
    QVERIFY(!action("rueckgaengig")->isEnabled());
    const Summit reloaded = _state->summits.entries[1];
    // Called directly while the history is empty, rueckgaengig changes nothing and marks nothing
    // unsaved.
    _window->rueckgaengig();
    QCOMPARE(_state->summits.entries[1].GIPFELNORD, reloaded.GIPFELNORD);
    QVERIFY(!_window->summitListUnsaved());
}

void TestUnsavedWork::undoWaypointAssignmentGivesBackTheSavedBytes()
{
    loadMapAndList();
    _window->fileDialog(QStringLiteral("tladen")).setChooserForTests([](const QString&, const QString&) {
        return QStringLiteral(KARTE_EXAMPLES "/track.txt");
    });
    action("tladen")->trigger();
    QVERIFY(_state->waypoints.count > 0);
    const QString before = tempPath(QStringLiteral("vorher.txt"));
    _window->fileDialog(QStringLiteral("gspeichern")).setChooserForTests([&before](const QString&, const QString&) {
        return before;
    });
    // The unchanged list is saved once, giving the bytes that the save after the undo must
    // reproduce.
    action("gspeichern")->trigger();

    // The first waypoint onto the second summit, through the dialog.
    _window->showKoordinaten();
    KoordinatenDialog* dialog = _window->koordinatenDialog();
    QVERIFY(dialog);
    auto* waypoints = child<QListWidget>(dialog, "kliste");
    auto* summits = child<QListWidget>(dialog, "gliste");
    waypoints->setCurrentRow(0);
    summits->setCurrentRow(1);
    const QString lineBefore = summits->item(1)->text();
    // Assigns the selected waypoint to the selected summit and marks the summit list unsaved.
    child<QPushButton>(dialog, "zuordnen")->click();
    QCOMPARE(_state->summits.entries[1].GIPFELNORD, _state->waypoints.entries[1].latitude);
    QVERIFY(_window->summitListUnsaved());

    action("rueckgaengig")->trigger();
    // The open dialog shows the summit's old line again.
    QCOMPARE(summits->item(1)->text(), lineBefore);
    const QString after = tempPath(QStringLiteral("nachher.txt"));
    _window->fileDialog(QStringLiteral("gspeichern")).setChooserForTests([&after](const QString&, const QString&) {
        return after;
    });
    action("gspeichern")->trigger();
    // Byte-for-byte equality: the undo restored every field that the save writes.
    QCOMPARE(fileBytes(after), fileBytes(before));
}

void TestUnsavedWork::undoReferencePoint()
{
    loadMapAndList();
    const CalibrationRecord before = _state->calibration;
    // Kal1 takes the marked point as the reference pixel, so 333 becomes cx1.
    _state->markedPoint = MarkedPoint{333, 444};
    _window->showCalib();
    CalibDialog* dialog = _window->calibDialog();
    child<QLineEdit>(dialog, "lgrdtxt")->setText(QStringLiteral("14.3"));
    child<QLineEdit>(dialog, "bgrdtxt")->setText(QStringLiteral("50.95"));
    // Sets reference point 1 to longitude 14.3 and latitude 50.95 at the marked point, which
    // recomputes the coefficients such as L0.
    child<QPushButton>(dialog, "Kal1")->click();
    QCOMPARE(_state->calibration.cx1, 333.0f);
    QVERIFY(_state->calibration.L0 != before.L0);
    QVERIFY(_window->calibrationUnsaved());

    action("rueckgaengig")->trigger();
    const CalibrationRecord& r = _state->calibration;
    QCOMPARE(r.cx1, before.cx1);
    QCOMPARE(r.L0, before.L0);
    QCOMPARE(r.Lx, before.Lx);
    QCOMPARE(r.maß, before.maß);
    QCOMPARE(r.alpha, before.alpha);
    // The dialog's texts follow.
    QVERIFY(child<QLabel>(dialog, "calib1")->text().startsWith(QStringLiteral("X: ") + generalForm(before.cx1)));
    QVERIFY(!action("rueckgaengig")->isEnabled());
}

void TestUnsavedWork::dialogsAreAccessibleDialogs()
{
    _window->showCalib();
    _window->showKoordinaten();
    // The expected dialog, its accessible name, and its controls paired with their accessible
    // names.
    struct Expected {
        QWidget* dialog;
        QString caption;
        QList<std::pair<const char*, QString>> controls;
    };
    const QList<Expected> all{
        {_window->calibDialog(), QStringLiteral("Kartenkalibration"),
         {{"lgrdtxt", QStringLiteral("Länge (Grad)")},
          {"bgrdtxt", QStringLiteral("Breite (Grad)")},
          {"ggrid", QStringLiteral("Gipfel")}}},
        {_window->koordinatenDialog(), QStringLiteral("Koordinaten"),
         {{"kliste", QStringLiteral("Wegpunkte")},
          {"gliste", QStringLiteral("Gipfel")},
          {"fehlertxt", QStringLiteral("Fehler (m)")}}},
    };
    for (const Expected& e : all) {
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(e.dialog);
        QVERIFY(window);
        // Each dialog must be reported as a Dialog, with its caption as its accessible name.
        QCOMPARE(window->role(), QAccessible::Dialog);
        QCOMPARE(window->text(QAccessible::Name), e.caption);
        for (const auto& [name, accessibleName] : e.controls) {
            QAccessibleInterface* control = QAccessible::queryAccessibleInterface(child<QWidget>(e.dialog, name));
            QVERIFY(control);
            QCOMPARE(control->text(QAccessible::Name), accessibleName);
        }
    }
    // The map view itself is named "Karte" for assistive tools.
    QCOMPARE(QAccessible::queryAccessibleInterface(_window->mapView())->text(QAccessible::Name),
             QStringLiteral("Karte"));
}

QTEST_MAIN(TestUnsavedWork)
#include "tst_unsavedwork.moc"
