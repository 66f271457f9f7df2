#include "ui/mainwindow/mainwindow.h"

#include "core/files/gpxfile.h"
#include "core/files/trackfile.h"

#include <QDir>
#include <QLabel>

namespace karte {

// "Track/GPS-Datei laden": reads track and waypoints, then redraws at once so
// that the map shows the new track rather than the previous one.
QString MainWindow::loadTrackFile(const QString& path)
{
    _lbltrack->setText(path);
    TrackCuts cuts;
    if (!readTrackFile(path, _state.track, _state.waypoints, nullptr, &cuts)) {
        return QStringLiteral("Die Trackdatei „%1“ konnte nicht gelesen werden.")
            .arg(QDir::toNativeSeparators(path));
    }
    emit _state.changes.trackLoaded();
    prepareLabels();
    Zeichnen();
    return trackCutsMessages(cuts).join(u'\n');
}

// "GPX-Datei laden": tracks, routes and waypoints of a GPX file into the same
// tables. The tables change only when the whole file was read.
QString MainWindow::loadGpxFile(const QString& path)
{
    GpxReadResult read = readGpx(path);
    const QString message = gpxReadMessage(read, path);
    if (read.status != GpxReadStatus::Read)
        return message;
    _lbltrack->setText(path);
    _state.track = std::move(read.track);
    _state.waypoints = std::move(read.waypoints);
    emit _state.changes.trackLoaded();
    prepareLabels();
    Zeichnen();
    return message;
}

// "Gipfelliste als GPX speichern": the summits with a position as GPX
// waypoints, for a GPS device or a phone.
QString MainWindow::saveSummitListAsGpx(const QString& path)
{
    if (!writeGpx(_state.summits, path, nullptr))
        return gpxWriteFailedMessage(path);
    return {};
}

} // namespace karte
