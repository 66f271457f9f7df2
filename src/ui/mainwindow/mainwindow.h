#pragma once

#include "core/state/programstate.h"
#include "core/view/maplayout.h"
#include "core/view/navigation.h"
#include "core/view/pointerreadout.h"
#include "core/view/zoommodel.h"
#include "ui/document/mapdocument.h"
#include "ui/mainwindow/filecommands.h"
#include "ui/platform/filedialog.h"
#include "ui/platform/stampcache.h"

#include <QFont>
#include <QImage>
#include <QMainWindow>
#include <QPointer>

#include <map>
#include <vector>

class QAction;
class QCloseEvent;
class QLabel;
class QPushButton;
class QScrollBar;

namespace karte {

class CalibDialog;
class KoordinatenDialog;
class MapViewWidget;
class OverviewWindow;
class PasspunkteWindow;
class RedrawCoalescer;

// The program's main window: status labels, zoom buttons, the map canvas
// with its two scroll bars, and the menus. Element positions are designed
// in twips and shown at 15 twips a pixel.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(ProgramState& state, QWidget* parent = nullptr);

    // Lays out canvas and scroll bars for the current inner size, redraws
    // the view and rewrites the calibration summary. Nothing while minimised.
    void kartemalen();
    // Redraws the canvas from the map image at the current zoom and scroll
    // positions, then the overlay while "Gipfel einmalen" is checked.
    void Zeichnen();

    // Puts a map image into the window (converted to RGB32) and shows its
    // path in lblkdatei. Does not redraw.
    void setMapImage(QImage image, const QString& path, const QByteArray& format = {});
    const QImage& mapImage() const;
    // The loaded map with its path, image and the files beside it.
    const MapDocument& document() const;
    // Sets the zoom factor (canvas pixels per image pixel) and its label.
    void setZoom(float z);

    QAction* gmalenAction();
    MapViewWidget* mapView();
    // The file dialog of the file command whose menu item has this object
    // name ("Laden", "gladen", ...).
    FileDialog& fileDialog(const QString& commandName);

    // Shows the calibration dialog, creating (and so loading) it first when
    // none is open; an open one is only brought to the front.
    void showCalib();
    // Creates the coordinate-assignment dialog (its load takes the marked
    // point) or has the open one take the marked point, then shows it.
    void showKoordinaten();
    // The open dialogs; null while closed.
    CalibDialog* calibDialog();
    KoordinatenDialog* koordinatenDialog();
    // Distance origin and last read-out position of the mouse on the map.
    const PointerState& pointerState() const;
    // True while "Gipfelliste laden" reads its file. Events are handled after
    // every line then, so other commands could start; they are refused.
    bool summitListLoading() const;
    // How often a summit list load lets the event loop run, milliseconds;
    // 0 runs it after every line. Tests use 0 to act in the middle of a load.
    void setLoadEventIntervalForTests(int ms);

    // Whether the summit list holds assignments, or the calibration
    // reference points, that were not saved since the list or map was
    // loaded or saved.
    bool summitListUnsaved() const;
    bool calibrationUnsaved() const;
    // "Rückgängig": takes back the last assignment or reference point.
    void rueckgaengig();

    // The file commands, as their menu items run them.
    void karteLaden();
    void karteAbspeichern();
    void gipfellisteLaden();
    void gipfellisteSpeichern();
    void trackLaden();

public:
    // "Karte Laden" without the dialog: loads the bitmap at `path`, resets the
    // zoom to 1, reads the calibration file beside it and redraws. False (and
    // nothing changed) when the file is not a readable image, or while a summit
    // list is being read.
    bool karteLadenVon(const QString& path);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Enables or disables what could change the tables or the map while a
    // summit list is read: the file commands, the map's mouse input and the
    // open dialogs.
    void setInputDuringLoadEnabled(bool enabled);

    void createElements();
    // The file commands in their menu order; the "Datei" menu is built
    // from them.
    std::vector<FileCommand> fileCommands();
    void createMenus();
    // The shared opening of every file command: refused during a summit
    // list load, asks its dialog, checks that a file to read exists, runs
    // the command and tells the user what it reports.
    void runFileCommand(const QString& objectName);
    // Asks about unsaved work that would be lost, saves it when asked to;
    // true when the command may go on.
    bool mayDiscard(Discards discards);
    void watchUnsavedWork();
    void updateUndoAction();
    // The file commands' handlers; each returns what the user is to be told.
    bool loadMap(const QString& path, QString& message);
    QString loadPointsFile(const QString& mapPath);
    QString savePointsFile(const QString& mapPath);
    QString saveMap();
    QString exportCalibration();
    QString loadSummitList(const QString& path);
    QString saveSummitList(const QString& path);
    QString loadTrackFile(const QString& path);
    QString loadGpxFile(const QString& path);
    QString saveSummitListAsGpx(const QString& path);
    void zoomStep(zoom::Step step);
    void scrollValueChanged();
    void toggleOverlay();
    void writeCalibrationSummary();
    void prepareLabels();
    void showDocument();
    void applyLayout();
    // The mouse on the map; positions in canvas pixels.
    void mapPressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF position);
    void mapMoved(QPointF position);
    // Navigation: the view the next input starts from (the one waiting to
    // be drawn, else the one shown) with the canvas and image sizes.
    navigation::Frame navigationFrame() const;
    // Shows a view at once: bars set with their signals blocked, one redraw.
    void showView(const MapView& view);
    // Shows a view at the next turn of the event loop; later requests replace it.
    void requestView(const MapView& view);
    void connectNavigation();
    void showOverview();
    // Gives the open overview the map and the visible rectangle.
    void updateOverview();
    // Opens "Passpunkte" (created once) or brings it to the front.
    void showPasspunkte();

    ProgramState& _state;
    QWidget* _inner = nullptr;
    QLabel* _lblkdatei = nullptr;
    QLabel* _lblgdatei = nullptr;
    QLabel* _lbltrack = nullptr;
    QLabel* _lblkalib = nullptr;
    QLabel* _zoom = nullptr;
    QLabel* _cursorpos = nullptr;
    MapViewWidget* _map = nullptr;
    QScrollBar* _xScroll = nullptr;
    QScrollBar* _yScroll = nullptr;
    QAction* _gmalen = nullptr;
    QAction* _rueckgaengig = nullptr;
    bool _summitsUnsaved = false;
    bool _calibrationUnsaved = false;
    MapDocument _document;
    MapAreaLayout _layout;
    std::vector<FileCommand> _fileCommands;
    std::map<QString, QAction*> _fileActions;   // by object name
    std::map<QString, FileDialog> _fileDialogs; // by dialog name
    // The canvas font, matched once rather than on every redraw.
    QFont _canvasFont;
    // Label and symbol masks kept between redraws of the overlay.
    StampCache _stamps;
    // The canvas's text colour outlives a redraw (palette number).
    int _canvasTextColor = 0;
    QPointer<CalibDialog> _calib;
    QPointer<KoordinatenDialog> _koordinaten;
    PointerState _pointer;
    RedrawCoalescer* _redraw = nullptr;
    QPointer<OverviewWindow> _overview;
    QPointer<PasspunkteWindow> _passpunkte;
    MapView _dragStartView;  // the view when the drag's press went down
    QPointF _dragPress;      // canvas pixels
    navigation::PixelScroller _pixelScroller;
    // Partial notches of a high-resolution wheel over a scroll bar.
    navigation::NotchAccumulator _barNotches;
    // Image pixels per step of the bars: 1 unless the map is beyond 32767.
    int _xScale = 1;
    int _yScale = 1;
    // The bar values the view last set; -1 before.
    int _xBarSet = -1;
    int _yBarSet = -1;
    static int barPosition(const QScrollBar* bar, int scale, int lastSet, int current);
    bool _summitListLoading = false;
    int _loadEventIntervalMs = 15;
    // "Ende" or the close button pressed during a load: closes once it ends.
    bool _closeAfterLoad = false;
};

} // namespace karte
