#pragma once

#include "core/calibration/fullcalibration.h"
#include "core/state/calibrationrecord.h"
#include "ui/platform/filedialog.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;

namespace karte {

struct ProgramState;

// "Passpunkte": the reference points of the calibration in force, its grid
// ("Kartengitter") and fit ("Ausgleich"), with each point's residual in
// metres. Every change refits at once and is put in force when the fit is
// usable; otherwise the window keeps its points, says why, and the previous
// calibration stays. Modeless; closing hides it.
class PasspunkteWindow : public QWidget {
    Q_OBJECT
public:
    // The most points the window takes.
    static constexpr qsizetype maximumPoints = 30;

    explicit PasspunkteWindow(ProgramState& state, QWidget* parent = nullptr);

    // What the window shows: the calibration in force, or the points the
    // user changed into an unusable fit.
    const FullCalibration& shown() const { return _shown; }
    // Grid, fit and points anew from the calibration in force; runs when it
    // changes from elsewhere (the dialogs, "Rückgängig", a new map).
    void reload();
    // The file dialog of "Laden…" and "Speichern…" (one, so both start in
    // the folder last used).
    FileDialog& fileDialog() { return _files; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum Source { FromSummit, FromWaypoint, FromDegrees, FromMetres };

    void buildControls();
    // Shows the calibration and, when it is usable, puts it in force;
    // returns whether it is in force.
    bool change(const FullCalibration& next);
    void showCalibration();
    void showGridControls();
    void fillSummits();
    void fillWaypoints();
    void showMarkedPoint();
    void updateSourceControls();

    void gridKindPicked();
    void gridDetailChanged();
    void switchGrid(const GridChoice& choice);
    void epsgEntered();
    void fitPicked();
    void addMarkedPoint();
    void deleteSelected();
    void pointSwitched(int row, int column);
    void load();
    void save();
    void say(const QString& text);

    // The grid of the shown points' mean position (nullopt without points).
    std::optional<GeoPoint> meanPosition() const;
    // The coordinates the chosen source gives, in the shown grid; nullopt
    // with the reason said.
    std::optional<GridPoint> sourceCoordinates();

    ProgramState& _state;
    FullCalibration _shown;
    bool _fitChosen = false; // the user picked a fit: it no longer follows the default
    bool _applying = false;  // our own apply is telling the windows
    // The calibration in force as the window last read or set it: should it
    // be replaced without a word to the windows, a change made on top of what
    // the window shows would bring the old points back.
    CalibrationRecord _seen;
    FileDialog _files;

    QComboBox* _gridKind = nullptr;
    QSpinBox* _zone = nullptr;
    QComboBox* _hemisphere = nullptr;
    QLineEdit* _epsg = nullptr;
    QComboBox* _fit = nullptr;
    QTableWidget* _table = nullptr;
    QLabel* _meanError = nullptr;
    QLabel* _message = nullptr;
    QLabel* _marked = nullptr;
    QComboBox* _source = nullptr;
    QStackedWidget* _sourcePages = nullptr;
    QComboBox* _summits = nullptr;
    QComboBox* _waypoints = nullptr;
    QLineEdit* _longitude = nullptr;
    QLineEdit* _latitude = nullptr;
    QLineEdit* _east = nullptr;
    QLineEdit* _north = nullptr;
    QLabel* _eastLabel = nullptr;
    QLabel* _northLabel = nullptr;
    QPushButton* _add = nullptr;
    QPushButton* _delete = nullptr;
    QPushButton* _load = nullptr;
    QPushButton* _save = nullptr;
    QPushButton* _close = nullptr;
};

} // namespace karte
