#include "ui/mainwindow/mainwindow.h"

#include "core/files/calibrationfile.h"
#include "ui/platform/bitmapfile.h"
#include "ui/platform/usermessage.h"

#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QStringList>

namespace karte {

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

bool MainWindow::karteLadenVon(const QString& path)
{
    // Not while a summit list is read (events are handled between its lines).
    if (_summitListLoading)
        return false;
    QString message;
    const bool loaded = loadMap(path, message);
    if (!message.isEmpty())
        showUserMessage(this, message);
    return loaded;
}

// "Karte Laden": shows the map at zoom 1 and restores its calibration from
// the file beside it.
bool MainWindow::loadMap(const QString& path, QString& message)
{
    // The image is read before anything changes, so that a file that is not
    // a map leaves the previous map, its path, zoom and calibration as they were.
    std::optional<QImage> image = bitmapfile::loadBitmap(path);
    if (!image) {
        message = QStringLiteral("Die Datei „%1“ ist keine lesbare Karte.").arg(shown(path));
        return false;
    }
    setMapImage(std::move(*image), path, QImageReader::imageFormat(path));
    setZoom(1);
    _calibrationUnsaved = false;
    _state.history.forget(EditHistory::Kind::Calibration);
    updateUndoAction();

    const CalibrationReadResult read = calibrationfile::loadCalibrationForMap(_state.calibration, path);
    if (read.status == CalibrationReadStatus::TooFewValues || read.status == CalibrationReadStatus::BadValue) {
        message = QStringLiteral("Die Kalibrationsdatei „%1“ ist unbrauchbar (Zeile %2); "
                                 "die Karte wird unkalibriert angezeigt.")
                      .arg(shown(calibrationfile::findCalibrationFile(path)))
                      .arg(read.line);
    }
    kartemalen();
    return true;
}

// "Karte Abspeichern": writes the image as loaded back to its file and the
// calibration beside it. Both are attempted, so a map file that cannot be
// replaced does not cost the user the calibration, and every failure is told.
QString MainWindow::saveMap()
{
    if (!_document.isLoaded() || _document.image().isNull())
        return QStringLiteral("Es ist keine Karte geladen; es wurde nichts gespeichert.");
    const QString& path = _document.path();

    QStringList failures;
    if (!bitmapfile::saveBitmap(_document.image(), path, nullptr))
        failures << QStringLiteral("Die Karte konnte nicht in „%1“ gespeichert werden.").arg(shown(path));

    const QString calPath = _document.calibrationPathForSaving();
    if (calibrationfile::writeCalibrationFile(_state.calibration, calPath, nullptr)) {
        _calibrationUnsaved = false;
    } else {
        failures << (calPath.isEmpty()
                         ? QStringLiteral("Zur Karte „%1“ lässt sich keine Kalibrationsdatei bilden.").arg(shown(path))
                         : QStringLiteral("Die Kalibrationsdatei „%1“ konnte nicht gespeichert werden.")
                               .arg(shown(calPath)));
    }
    return failures.join(u'\n');
}

} // namespace karte
