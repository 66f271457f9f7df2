/*
 * Tracks whether the summit list and the map calibration hold changes not yet written, keeps the
 * undo action's enabled state current, and asks before such changes are thrown away. Edit
 * announcements raise the two flags, a successful summit list save clears its flag, and mayDiscard
 * reads the flags again after saving to learn whether a save went through.
 */
#include "ui/mainwindow/mainwindow.h"

#include "ui/platform/unsavedquestion.h"
#include "ui/platform/usermessage.h"

#include <QAction>

namespace karte {

// Unsaved work and "Rückgängig".

void MainWindow::watchUnsavedWork()
{
    // Every edit announcement also re-checks the undo action, as the history's state may have
    // changed along with it.
    connect(&_state.changes, &ChangeSignals::summitAssigned, this, [this] {
        _summitsUnsaved = true;
        updateUndoAction();
    });
    connect(&_state.changes, &ChangeSignals::referencePointSet, this, [this] {
        _calibrationUnsaved = true;
        updateUndoAction();
    });
    connect(&_state.changes, &ChangeSignals::referencePointsFitted, this, [this] {
        _calibrationUnsaved = true;
        updateUndoAction();
        // Fitting moves the calibration itself, so the map is redrawn here.
        kartemalen();
    });
}

bool MainWindow::summitListUnsaved() const
{
    return _summitsUnsaved;
}

bool MainWindow::calibrationUnsaved() const
{
    return _calibrationUnsaved;
}

void MainWindow::updateUndoAction()
{
    // Undo stays off while a summit list is loading; rueckgaengig refuses during a load as well.
    _rueckgaengig->setEnabled(!_summitListLoading && _state.history.canUndo());
}

bool MainWindow::mayDiscard(Discards discards)
{
    // Discards is a bit set: a part counts only when it is both requested and unsaved, so
    // Discards::Both with only the calibration changed asks about the calibration alone.
    const bool summits = (int(discards) & int(Discards::SummitList)) && _summitsUnsaved;
    const bool calibration = (int(discards) & int(Discards::Calibration)) && _calibrationUnsaved;
    if (!summits && !calibration)
        return true;
    QString what;
    if (summits && calibration)
        what = QStringLiteral("Die Korrekturen der Gipfelliste und die Kalibrierung der Karte sind nicht gespeichert.");
    else if (summits)
        what = QStringLiteral("Die Korrekturen der Gipfelliste sind nicht gespeichert.");
    else
        what = QStringLiteral("Die Kalibrierung der Karte ist nicht gespeichert.");
    switch (askAboutUnsavedWork(this, what + QStringLiteral(" Jetzt speichern?"))) {
    case UnsavedAnswer::Cancel:
        return false;
    case UnsavedAnswer::Discard:
        return true;
    case UnsavedAnswer::Save:
        break;
    }
    // The summit list is saved first; a cancelled file dialog or a failed save returns false
    // before the calibration is touched.
    if (summits) {
        const QString path = fileDialog(QStringLiteral("gspeichern")).save(this, QStringLiteral("Gipfelliste|*.txt"));
        if (path.isEmpty())
            return false;
        const QString message = saveSummitList(path);
        if (!message.isEmpty())
            showUserMessage(this, message);
        if (_summitsUnsaved) // the save failed
            return false;
    }
    if (calibration) {
        const QString message = saveMap();
        if (!message.isEmpty())
            showUserMessage(this, message);
        if (_calibrationUnsaved) // the calibration file was not written
            return false;
    }
    return true;
}

void MainWindow::rueckgaengig()
{
    if (_summitListLoading)
        return;
    const std::optional<EditHistory::Undone> undone = _state.history.undo(_state);
    // An assignment taken back redraws on its announcement, as the
    // assignment did; a calibration taken back redraws here.
    if (undone && undone->kind == EditHistory::Kind::Calibration)
        kartemalen();
    updateUndoAction();
}

} // namespace karte
