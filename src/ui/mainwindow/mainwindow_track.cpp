#include "ui/mainwindow/mainwindow.h"

#include "core/files/trackfile.h"

#include <QDir>
#include <QLabel>

namespace karte {

// "Track/GPS-Datei laden": reads track and waypoints, then redraws at once so
// that the map shows the new track rather than the previous one.
QString MainWindow::loadTrackFile(const QString& path)
{
    _lbltrack->setText(path);
    if (!readTrackFile(path, _state.track, _state.waypoints, nullptr)) {
        return QStringLiteral("Die Trackdatei „%1“ konnte nicht gelesen werden.")
            .arg(QDir::toNativeSeparators(path));
    }
    emit _state.changes.trackLoaded();
    Zeichnen();
    return {};
}

} // namespace karte
