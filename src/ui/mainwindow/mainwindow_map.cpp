#include "ui/mainwindow/mainwindow.h"

#include "core/calibration/calibrationmodel.h"
#include "core/calibration/controlpoints.h"
#include "core/calibration/geotransform.h"
#include "core/files/besidemap.h"
#include "core/files/calibrationexport.h"
#include "core/files/calibrationfile.h"
#include "core/files/foreigncalibration.h"
#include "core/files/kmzfile.h"
#include "core/files/pointsfile.h"
#include "ui/platform/bitmapfile.h"
#include "ui/platform/mapimagereader.h"
#include "ui/platform/progressrunner.h"
#include "ui/platform/usermessage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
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
    // a map, or a load the user stops, leaves the previous map, its path,
    // zoom and calibration as they were. A long read shows its progress.
    MapReadResult read;
    ProgressRunner runner(this, QStringLiteral("Karte wird geladen …"));
    const bool finished =
        runner.run([&](const ProgressFunction& progress) { read = mapimagereader::readMapImage(path, progress); });
    if (!finished || read.status == MapReadStatus::Cancelled)
        return false;
    if (!read.map) {
        message = read.message.isEmpty() ? QStringLiteral("Die Datei „%1“ ist keine lesbare Karte.").arg(shown(path))
                                         : read.message;
        return false;
    }
    _document.set(std::move(*read.map), path, read.format);
    showDocument();
    setZoom(1);

    const CalibrationReadResult calibrationRead = calibrationfile::loadCalibrationForMap(_state.calibration, path);
    // The reference points QGIS's way, when usable, come before the
    // calibration file: they hold the map's grid and every point.
    const QString pointsMessage = loadPointsFile(path);
    _calibrationUnsaved = false;
    _state.history.forget(EditHistory::Kind::Calibration);
    updateUndoAction();
    if (_state.calibration.full) {
        // In force from the points file.
    } else if (calibrationRead.status == CalibrationReadStatus::TooFewValues
        || calibrationRead.status == CalibrationReadStatus::BadValue) {
        message = QStringLiteral("Die Kalibrationsdatei „%1“ ist unbrauchbar (Zeile %2); "
                                 "die Karte wird unkalibriert angezeigt.")
                      .arg(shown(calibrationfile::findCalibrationFile(path)))
                      .arg(calibrationRead.line);
    } else if (calibrationRead.status != CalibrationReadStatus::Read) {
        // No calibration file of ours: one that another program left beside
        // the map (a world file, an OziExplorer .map).
        const ForeignCalibration foreign = foreigncalibration::find(path, _document.size());
        if (foreign.status == ForeignCalibrationStatus::Found && foreign.values) {
            calibrationfile::applyCalibration(_state.calibration, *foreign.values);
            CalibrationRecord& r = _state.calibration;
            r.exactSteps = true;
            r.exactLx = foreign.transform.Lx;
            r.exactLy = foreign.transform.Ly;
            r.exactBx = foreign.transform.Bx;
            r.exactBy = foreign.transform.By;
            r.full = foreign.full; // an OziExplorer file in its grid
        }
        else if (foreign.status == ForeignCalibrationStatus::Unusable)
            message = foreign.reason + QStringLiteral(" Die Karte wird unkalibriert angezeigt.");
    }
    if (!pointsMessage.isEmpty())
        message = message.isEmpty() ? pointsMessage : pointsMessage + u'\n' + message;
    // A map without a usable calibration shows none: scale and north
    // deviation of the previous map would be a summary that is not in force.
    if (!calibration::isCalibrated(_state.calibration)) {
        _state.calibration.maß = 0;
        _state.calibration.alpha = 0;
    }
    emit _state.changes.mapLoaded();
    kartemalen();
    return true;
}

// The points file beside the map at `mapPath`, put in force when usable.
// Returns what the user should know: why an existing one was not used.
QString MainWindow::loadPointsFile(const QString& mapPath)
{
    const QString pointsPath = pointsfile::pathFor(mapPath);
    if (!QFileInfo::exists(pointsPath))
        return {};
    const PointsFileRead points = pointsfile::readFile(pointsPath);
    QString reason = points.reason;
    if (points.status == PointsFileStatus::Read) {
        qsizetype enabled = 0;
        for (const ReferencePoint& p : points.points)
            enabled += p.enabled ? 1 : 0;
        const FitKind kind =
            pointsfile::readFit(pointsfile::fitPathFor(pointsPath)).value_or(FullCalibration::defaultFit(enabled));
        reason = controlpoints::apply(_state, FullCalibration(points.grid, kind, points.points));
        if (reason.isEmpty())
            return {};
    }
    return QStringLiteral("Die Passpunktdatei „%1“ wird nicht verwendet: %2 Es gilt die Kalibrationsdatei.")
        .arg(shown(pointsPath), reason);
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
    // The program never changes the image: a file that still holds what was
    // loaded stays byte for byte as it is.
    if (_document.imageNeedsWriting() && !bitmapfile::saveBitmap(_document.image(), path, nullptr))
        failures << QStringLiteral("Die Karte konnte nicht in „%1“ gespeichert werden.").arg(shown(path));

    const QString calPath = _document.calibrationPathForSaving();
    const QString pointsFailure = savePointsFile(path);
    if (!pointsFailure.isEmpty())
        failures << pointsFailure;
    if (calibrationfile::writeCalibrationFile(_state.calibration, calPath, nullptr)) {
        if (pointsFailure.isEmpty())
            _calibrationUnsaved = false;
    } else {
        failures << (calPath.isEmpty()
                         ? QStringLiteral("Zur Karte „%1“ lässt sich keine Kalibrationsdatei bilden.").arg(shown(path))
                         : QStringLiteral("Die Kalibrationsdatei „%1“ konnte nicht gespeichert werden.")
                               .arg(shown(calPath)));
    }
    if (failures.isEmpty() && _document.imageNeedsWriting())
        _document.set(_document.image(), path, "bmp"); // the file now holds the image again
    return failures.join(u'\n');
}

// A calibration in the map's grid or of more than two points is kept beside
// the map as QGIS keeps reference points, with the fit in a file of ours.
// Returns the failure to tell, or nothing.
QString MainWindow::savePointsFile(const QString& mapPath)
{
    const QString pointsPath = pointsfile::pathFor(mapPath);
    FullCalibration calibration;
    if (_state.calibration.full) {
        calibration = *_state.calibration.full;
    } else {
        // A points file from before would be read first next time and bring
        // back a calibration that is no longer in force: it gets points 1
        // and 2, or goes when there are none.
        if (!QFileInfo::exists(pointsPath))
            return {};
        calibration = controlpoints::current(_state.calibration);
        if (calibration.points().size() < 2) {
            QFile::remove(pointsfile::fitPathFor(pointsPath));
            if (!QFile::remove(pointsPath))
                return QStringLiteral("Die veraltete Passpunktdatei „%1“ ließ sich nicht entfernen.")
                    .arg(shown(pointsPath));
            return {};
        }
    }
    QString error;
    if (!pointsfile::write(calibration, pointsPath, &error))
        return QStringLiteral("Die Passpunktdatei „%1“ konnte nicht gespeichert werden.").arg(shown(pointsPath));
    if (!pointsfile::writeFit(calibration.fitKind(), pointsfile::fitPathFor(pointsPath), &error))
        return QStringLiteral("Die Datei „%1“ konnte nicht gespeichert werden.")
            .arg(shown(pointsfile::fitPathFor(pointsPath)));
    return {};
}

// "Kalibrierung exportieren": the calibration for GIS programs (world file,
// .prj, .aux.xml), for readers of OziExplorer files (.map) and for Google
// Earth (.kmz), each beside the map, each written atomically.
QString MainWindow::exportCalibration()
{
    if (!_document.isLoaded())
        return QStringLiteral("Es ist keine Karte geladen; es wurde nichts exportiert.");
    const QString& path = _document.path();
    const QSize size = _document.size();
    if (!calibrationexport::canExport(_state.calibration, size))
        return QStringLiteral("Die Karte ist nicht kalibriert; es wurde nichts exportiert.");
    QList<ExportedFile> files = calibrationexport::writeGisAndOziFiles(path, size, _state.calibration);

    ExportedFile kmz;
    kmz.path = besidemap::pathForWriting(besidemap::kmzPathFor(path));
    QByteArray jpeg;
    {
        const QSize target = kmzfile::imageSizeFor(size);
        const QImage scaled = target == size ? _document.image()
                                             : _document.image().scaled(target, Qt::IgnoreAspectRatio,
                                                                        Qt::SmoothTransformation);
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(85);
        if (!writer.write(scaled))
            kmz.error = writer.errorString();
    }
    if (kmz.error.isEmpty())
        kmz.written = kmzfile::writeKmz(kmz.path, _state.calibration, size, jpeg,
                                        &kmz.error);
    files << kmz;

    QStringList written;
    QStringList failed;
    QStringList notes;
    for (const ExportedFile& file : files) {
        if (!file.note.isEmpty())
            notes << file.note;
        if (file.written)
            written << QFileInfo(file.path).fileName();
        else
            failed << QStringLiteral("„%1“ konnte nicht geschrieben werden.").arg(shown(file.path));
    }
    QString message;
    if (!written.isEmpty())
        message = QStringLiteral("Kalibrierung exportiert: %1.").arg(written.join(QStringLiteral(", ")));
    if (!failed.isEmpty())
        message += (message.isEmpty() ? QString() : QStringLiteral("\n")) + failed.join(u'\n');
    if (!notes.isEmpty())
        message += (message.isEmpty() ? QString() : QStringLiteral("\n")) + notes.join(u'\n');
    return message;
}

} // namespace karte
