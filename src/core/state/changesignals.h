#pragma once

#include <QMetaMethod>
#include <QObject>

namespace karte {

// How windows learn that the shared state changed: one signal for each kind
// of change that a window reacts to. Emitted by whoever made the change, at
// the moment the change is complete; receivers connect for as long as they
// live, so a closed window is never called.
class ChangeSignals : public QObject {
    Q_OBJECT
public:
    // Whether a window listens for calibrationComputed.
    bool calibrationWatched() const
    {
        return isSignalConnected(QMetaMethod::fromSignal(&ChangeSignals::calibrationComputed));
    }

signals:
    // The end of every kalibrechnen, whether it computed or not.
    void calibrationComputed();
    // A reference point was set (after its kalibrechnen).
    void referencePointSet();
    // "Passpunkte" put a calibration in force (after calibrationComputed):
    // the map shows it at once.
    void referencePointsFitted();
    // An assignment wrote position and error into summit `index`, or
    // "Rückgängig" gave it back its earlier values.
    void summitAssigned(int index);
    // The marked point was moved by a click on the map.
    void markedPointChanged();
    // A summit list was read into the table.
    void summitListLoaded();
    // A track or GPS file was read into the track and waypoint tables.
    void trackLoaded();
    // A map was loaded and the calibration found beside it put in force
    // (or none): whatever a window showed of the previous one is gone.
    void mapLoaded();
};

} // namespace karte
