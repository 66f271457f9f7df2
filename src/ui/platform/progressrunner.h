#pragma once

#include "ui/platform/progress.h"

#include <QString>

#include <chrono>
#include <functional>

class QProgressDialog;
class QWidget;

namespace karte {

// Runs a long piece of work (a map load, an export) on a worker thread
// while the window stays painted: a busy cursor at first, and once the work
// has taken longer than the delay (about a second) a modal progress dialog
// with the percentage done and "Abbrechen". Cancelling makes the work's
// progress function return false; the work is expected to stop then and
// leave everything as it was.
class ProgressRunner {
public:
    using Work = std::function<void(const ProgressFunction& progress)>;

    // label: what the dialog says is being done ("Karte wird geladen …").
    ProgressRunner(QWidget* parent, QString label);

    void setShowDelay(std::chrono::milliseconds delay) { _delay = delay; }
    // Called once the dialog is shown, on the window's thread (tests press
    // "Abbrechen" from here).
    void setDialogShownHook(std::function<void(QProgressDialog&)> hook) { _shown = std::move(hook); }

    // Runs the work to its end and returns true, or false when the user
    // cancelled (the work has returned by then too).
    bool run(const Work& work);

    // Whether the last run showed its dialog.
    bool dialogWasShown() const { return _dialogWasShown; }

private:
    QWidget* _parent = nullptr;
    QString _label;
    std::chrono::milliseconds _delay{1000};
    std::function<void(QProgressDialog&)> _shown;
    bool _dialogWasShown = false;
};

} // namespace karte
