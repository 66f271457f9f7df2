/*
 * Runs the main window's "Datei" menu from a table of file commands. Each row gives the action's
 * object name, caption, file filter, dialog kind, dialog name, what the command may discard, and a
 * handler that returns the message to show. createMenus builds one action for each row and one
 * file dialog for each distinct dialog name, and sends every trigger to runFileCommand by the
 * row's object name. runFileCommand checks the summit-list flag and mayDiscard, asks the row's
 * dialog for a path, runs the handler and shows its message. The named slots such as karteLaden
 * take the same path, and setInputDuringLoadEnabled switches input off and on around a load.
 */
#include "ui/mainwindow/mainwindow.h"

#include "ui/assignment/koordinatendialog.h"
#include "ui/calibration/calibdialog.h"
#include "ui/calibration/passpunktewindow.h"
#include "ui/platform/usermessage.h"
#include "ui/view/mapviewwidget.h"

#include <QAction>
#include <QFileInfo>
#include <QMenuBar>

namespace karte {

// The "Datei" menu as a table: a new file command is one row here and one
// handler that calls its format.
std::vector<FileCommand> MainWindow::fileCommands()
{
    using Kind = FileCommandKind;
    // Rows with the same dialogName share one FileDialog, as "gladen" and "gspeichern" share
    // "CommonDialog2". NoDialog rows have an empty dialogName and get no dialog, and their handler
    // is passed an empty path.
    return {
        {"Laden", QStringLiteral("Karte Laden"), QStringLiteral("Karten|*.bmp;*.jpg;*.jpeg;*.png;*.tif;*.tiff"), Kind::Open, "CommonDialog1",
         Discards::Calibration, [this](const QString& path) {
             QString message;
             // loadMap reports through an out parameter; the lambda turns that into the returned
             // message and drops loadMap's bool.
             loadMap(path, message);
             return message;
         }},
        {"abspeichern", QStringLiteral("Karte Abspeichern"), {}, Kind::NoDialog, "",
         Discards::Nothing, [this](const QString&) { return saveMap(); }},
        {"exportieren", QStringLiteral("Kalibrierung exportieren"), {}, Kind::NoDialog, "", Discards::Nothing,
         [this](const QString&) { return exportCalibration(); }},
        {"gladen", QStringLiteral("Gipfelliste laden"), QStringLiteral("Gipfelliste|*.kf3;*.txt"), Kind::Open,
         "CommonDialog2", Discards::SummitList, [this](const QString& path) { return loadSummitList(path); }},
        {"gspeichern", QStringLiteral("Gipfelliste speichern"), QStringLiteral("Gipfelliste|*.txt"), Kind::Save,
         "CommonDialog2", Discards::Nothing, [this](const QString& path) { return saveSummitList(path); }},
        {"gpxspeichern", QStringLiteral("Gipfelliste als GPX speichern"), QStringLiteral("GPX-Datei|*.gpx"),
         Kind::Save, "GpxSaveDialog", Discards::Nothing,
         [this](const QString& path) { return saveSummitListAsGpx(path); }},
        {"tladen", QStringLiteral("Track/GPS-Datei laden"), QStringLiteral("Trackdatei (txt,csv)|*.txt;*.csv"),
         Kind::Open, "CommonDialog3", Discards::Nothing, [this](const QString& path) { return loadTrackFile(path); }},
        {"gpxladen", QStringLiteral("GPX-Datei laden"), QStringLiteral("GPX-Datei|*.gpx"), Kind::Open,
         "GpxOpenDialog", Discards::Nothing, [this](const QString& path) { return loadGpxFile(path); }},
    };
}

void MainWindow::createMenus()
{
    QMenu* datei = menuBar()->addMenu(QStringLiteral("Datei"));
    datei->setObjectName(QStringLiteral("Datei"));
    // Once the action is reparented to the window, Qt ownership ties its lifetime to the window
    // instead of the menu.
    auto addItem = [this](QMenu* menu, const char* name, const QString& caption) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setParent(this);
        return action;
    };
    for (const FileCommand& command : _fileCommands) {
        const QString name = QString::fromLatin1(command.objectName);
        QAction* action = addItem(datei, command.objectName, command.caption);
        // setInputDuringLoadEnabled uses this map to switch every table action off and on.
        _fileActions[name] = action;
        if (command.kind != FileCommandKind::NoDialog)
            _fileDialogs.try_emplace(QString::fromLatin1(command.dialogName));
        // The name is captured, not the row, and runFileCommand looks the row up again on each
        // trigger.
        connect(action, &QAction::triggered, this, [this, name] { runFileCommand(name); });
    }
    // "Ende" is not in the table, so neither the summit-list check nor setInputDuringLoadEnabled
    // affects it.
    connect(addItem(datei, "ende", QStringLiteral("Ende")), &QAction::triggered, this, &QWidget::close);

    QMenu* bearbeiten = menuBar()->addMenu(QStringLiteral("bearbeiten"));
    bearbeiten->setObjectName(QStringLiteral("bearbeiten"));
    _gmalen = addItem(bearbeiten, "gmalen", QStringLiteral("Gipfel einmalen"));
    _gmalen->setCheckable(true);
    _gmalen->setChecked(true);
    // The item flips its own check mark before triggered() arrives.
    connect(_gmalen, &QAction::triggered, this, &MainWindow::toggleOverlay);
    _rueckgaengig = addItem(bearbeiten, "rueckgaengig", QStringLiteral("Rückgängig"));
    _rueckgaengig->setShortcut(QKeySequence::Undo);
    // It stays disabled until there is history to undo.
    _rueckgaengig->setEnabled(false);
    connect(_rueckgaengig, &QAction::triggered, this, &MainWindow::rueckgaengig);
    connect(addItem(bearbeiten, "uebersicht", QStringLiteral("Übersicht")), &QAction::triggered, this,
            &MainWindow::showOverview);
    connect(addItem(bearbeiten, "passpunkte", QStringLiteral("Passpunkte")), &QAction::triggered, this,
            &MainWindow::showPasspunkte);
}

void MainWindow::runFileCommand(const QString& objectName)
{
    // Not while a summit list is read (events are handled between its lines).
    if (_summitListLoading)
        return;
    // A linear search by object name; an unknown name returns without doing anything.
    const auto row = std::find_if(_fileCommands.begin(), _fileCommands.end(), [&](const FileCommand& c) {
        return objectName == QLatin1String(c.objectName);
    });
    if (row == _fileCommands.end())
        return;
    // The row's Discards value decides what is at stake: "Laden" passes Discards::Calibration and
    // "gladen" Discards::SummitList. A refusal ends the command before any dialog opens.
    if (!mayDiscard(row->discards))
        return;
    QString path;
    if (row->kind != FileCommandKind::NoDialog) {
        FileDialog& dialog = fileDialog(objectName);
        path = row->kind == FileCommandKind::Open ? dialog.open(this, row->filter) : dialog.save(this, row->filter);
        // A cancelled dialog gives an empty path, and the command ends quietly.
        if (path.isEmpty())
            return;
        // An opened path that is not an existing regular file, such as a directory, is dropped
        // without a message; a saved path need not exist yet.
        if (row->kind == FileCommandKind::Open && !QFileInfo(path).isFile())
            return;
    }
    // The handler may run the event loop (a summit list load) during which
    // the window can go away.
    QPointer<MainWindow> self(this);
    const QString message = row->run(path);
    if (self && !message.isEmpty())
        showUserMessage(this, message);
}

FileDialog& MainWindow::fileDialog(const QString& commandName)
{
    for (const FileCommand& command : _fileCommands) {
        if (commandName == QLatin1String(command.objectName) && command.kind != FileCommandKind::NoDialog)
            return _fileDialogs[QString::fromLatin1(command.dialogName)];
    }
    // In builds where Q_ASSERT_X does nothing, operator[] creates an entry under the empty key, so
    // a reference can still be returned.
    Q_ASSERT_X(false, "MainWindow::fileDialog", "no file command with a dialog of that name");
    return _fileDialogs[QString()];
}

void MainWindow::setInputDuringLoadEnabled(bool enabled)
{
    for (auto& [name, action] : _fileActions)
        action->setEnabled(enabled);
    // When input is switched back on, undo comes back only if the history can undo something.
    _rueckgaengig->setEnabled(enabled && _state.history.canUndo());
    // A click on the map opens the dialogs, and the coordinate-assignment
    // dialog writes into the table; neither may work on a half-read list.
    _map->setEnabled(enabled);
    // The tool windows are created on first use, so each may still be null here.
    if (_calib)
        _calib->setEnabled(enabled);
    if (_koordinaten)
        _koordinaten->setEnabled(enabled);
    if (_passpunkte)
        _passpunkte->setEnabled(enabled);
}

void MainWindow::karteLaden()
{
    // Like the other named slots, this goes through runFileCommand, so it gets the same checks and
    // dialog.
    runFileCommand(QStringLiteral("Laden"));
}

void MainWindow::karteAbspeichern()
{
    runFileCommand(QStringLiteral("abspeichern"));
}

void MainWindow::gipfellisteLaden()
{
    runFileCommand(QStringLiteral("gladen"));
}

void MainWindow::gipfellisteSpeichern()
{
    runFileCommand(QStringLiteral("gspeichern"));
}

void MainWindow::trackLaden()
{
    runFileCommand(QStringLiteral("tladen"));
}

} // namespace karte
