/*
 * Wraps Qt's open and save dialogs so that each FileDialog instance starts where its own last
 * choice was, with a replaceable chooser for tests.
 */
#include "ui/platform/filedialog.h"

#include "core/files/filterstring.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace karte {

QString FileDialog::open(QWidget* parent, const QString& filter)
{
    return choose(parent, filter, false);
}

QString FileDialog::save(QWidget* parent, const QString& filter)
{
    return choose(parent, filter, true);
}

QString FileDialog::startPath() const
{
    return _lastPath.isEmpty() ? QDir::currentPath() : _lastPath;
}

void FileDialog::setChooserForTests(Chooser chooser)
{
    _chooser = std::move(chooser);
}

QString FileDialog::choose(QWidget* parent, const QString& filter, bool forSaving)
{
    const QString qtFilter = toQtFilter(filter);
    QString path;
    // A chooser set for tests takes the place of both dialogs and receives the converted filter
    // and the start path.
    if (_chooser)
        path = _chooser(qtFilter, startPath());
    else if (forSaving)
        path = QFileDialog::getSaveFileName(parent, QString(), startPath(), qtFilter);
    else
        path = QFileDialog::getOpenFileName(parent, QString(), startPath(), qtFilter);
    // A cancelled dialog returns empty and keeps the previous path.
    if (!path.isEmpty())
        _lastPath = QFileInfo(path).absoluteFilePath();
    return path;
}

} // namespace karte
