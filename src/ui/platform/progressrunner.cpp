/*
 * Runs the work on a std::thread while the window's thread waits in an event loop. The two threads
 * share three atomics: the fraction done, the cancel request and the finished flag. A 50 ms poll
 * timer ends the loop once the work has finished, shows the modal dialog after the delay and
 * copies the fraction into it.
 */
#include "ui/platform/progressrunner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace karte {

ProgressRunner::ProgressRunner(QWidget* parent, QString label)
    : _parent(parent)
    , _label(std::move(label))
{
}

bool ProgressRunner::run(const Work& work)
{
    _dialogWasShown = false;
    std::atomic<double> fraction{0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};

    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool busyCursor = true;
    QEventLoop loop;
    // The worker captures these locals by reference; run joins it before they go out of scope.
    std::thread worker([&] {
        work([&](double done) {
            fraction.store(done, std::memory_order_relaxed);
            return !cancel.load(std::memory_order_relaxed);
        });
        finished.store(true);
        // Wakes the loop at once instead of at the next poll.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });

    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProgressDialog> dialog;
    QTimer poll;
    poll.setInterval(50);
    // 0.456 done shows as 45 percent, by floor.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (finished.load()) {
            loop.quit();
            return;
        }
        if (!dialog && clock.elapsed() >= _delay.count()) {
            dialog = std::make_unique<QProgressDialog>(_label, QStringLiteral("Abbrechen"), 0, 100, _parent);
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->setMinimumDuration(0);
            dialog->setAutoClose(false);
            dialog->setAutoReset(false);
            QObject::connect(dialog.get(), &QProgressDialog::canceled, &loop, [&] { cancel.store(true); });
            // The dialog's own arrow over its button, not the busy one.
            QApplication::restoreOverrideCursor();
            busyCursor = false;
            dialog->show();
            _dialogWasShown = true;
            if (_shown)
                _shown(*dialog);
        }
        // After a cancel the value stays where it was.
        if (dialog && !cancel.load())
            dialog->setValue(int(std::floor(fraction.load(std::memory_order_relaxed) * 100)));
    });
    poll.start();
    // Input to the other windows is blocked: the dialog is modal, and until
    // it shows, user input waits (ExcludeUserInputEvents).
    while (!finished.load()) {
        if (dialog)
            loop.exec();
        else
            loop.processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
    worker.join();
    poll.stop();
    // Only restored here when the dialog never appeared, as showing it restored it already.
    if (busyCursor)
        QApplication::restoreOverrideCursor();
    dialog.reset();
    return !cancel.load();
}

} // namespace karte
