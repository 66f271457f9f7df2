/*
 * Checks ProgressRunner from outside through the value run returns, dialogWasShown and the
 * application's override cursor. run hands the work a progress function that returns false once
 * the user has cancelled. Short work may only set a wait cursor. Work that outlasts the show delay
 * raises a dialog with the given label and a cancel button. The dialog hook presses that button,
 * and run then returns false. Long work that nobody cancels still returns true after all its
 * steps.
 */
#include "ui/platform/progressrunner.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

using namespace karte;
using namespace std::chrono_literals;

class TestProgressRunner : public QObject {
    Q_OBJECT
private slots:
    void shortWorkShowsBusyCursorOnly();
    void longWorkShowsDialogAndCancels();
    void longWorkRunsToItsEnd();
};

void TestProgressRunner::shortWorkShowsBusyCursorOnly()
{
    ProgressRunner runner(nullptr, QStringLiteral("Karte wird geladen …"));
    bool cursorWasBusy = false;
    const bool finished = runner.run([&](const ProgressFunction& progress) {
        // Read on the worker: the override cursor is set before it starts.
        cursorWasBusy = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        // The work returns right after this one report, so the test expects no dialog even though
        // progress was given.
        progress(0.5);
    });
    QVERIFY(finished);
    QVERIFY(cursorWasBusy);
    QVERIFY(!runner.dialogWasShown());
    QVERIFY(!QApplication::overrideCursor()); // restored
}

void TestProgressRunner::longWorkShowsDialogAndCancels()
{
    ProgressRunner runner(nullptr, QStringLiteral("Karte wird geladen …"));
    // The loop can run for up to 1000 × 10 ms, so a 100 ms delay is sure to show the dialog first.
    runner.setShowDelay(100ms);
    QString label, button;
    int shownValue = -1;
    runner.setDialogShownHook([&](QProgressDialog& dialog) {
        label = dialog.labelText();
        const auto buttons = dialog.findChildren<QPushButton*>();
        button = buttons.isEmpty() ? QString() : buttons.first()->text();
        // Pressed once the dialog has shown a percentage.
        QTimer::singleShot(200, &dialog, [&dialog, &shownValue] {
            shownValue = dialog.value();
            QTest::mouseClick(dialog.findChildren<QPushButton*>().first(), Qt::LeftButton);
        });
    });
    // Atomic because the worker thread writes it and the test thread reads it.
    std::atomic<bool> toldToStop{false};
    const bool finished = runner.run([&](const ProgressFunction& progress) {
        for (int i = 0; i < 1000; ++i) {
            // A false return is the worker's only sign of the cancel, and the worker must return
            // itself for run to end.
            if (!progress(0.42)) {
                toldToStop = true;
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
    });
    QVERIFY(!finished);
    QVERIFY(toldToStop);
    QVERIFY(runner.dialogWasShown());
    QCOMPARE(label, QStringLiteral("Karte wird geladen …"));
    QCOMPARE(button, QStringLiteral("Abbrechen"));
    QCOMPARE(shownValue, 42);
    QVERIFY(!QApplication::overrideCursor());
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!w->isVisible()); // the dialog is gone
}

void TestProgressRunner::longWorkRunsToItsEnd()
{
    ProgressRunner runner(nullptr, QStringLiteral("Karte wird geladen …"));
    runner.setShowDelay(50ms);
    int steps = 0;
    const bool finished = runner.run([&](const ProgressFunction& progress) {
        // i runs from 0 to 20, so there are 21 reports ending at 1.0. steps only reaches 21 if
        // progress never returned false. About 210 ms of sleeping against a 50 ms delay shows the
        // dialog without anyone cancelling.
        for (int i = 0; i <= 20; ++i, ++steps) {
            if (!progress(i / 20.0))
                return;
            std::this_thread::sleep_for(10ms);
        }
    });
    QVERIFY(finished);
    QCOMPARE(steps, 21);
    QVERIFY(runner.dialogWasShown());
}

QTEST_MAIN(TestProgressRunner)
#include "tst_progressrunner.moc"
