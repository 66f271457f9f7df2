#include "ui/mainwindow/mainwindow.h"

#include "ui/calibration/passpunktewindow.h"

namespace karte {

void MainWindow::showPasspunkte()
{
    if (!_passpunkte)
        _passpunkte = new PasspunkteWindow(_state, this);
    // Its summit list is refilled once a list being read is complete.
    _passpunkte->setEnabled(!_summitListLoading);
    if (_passpunkte->isMinimized())
        _passpunkte->setWindowState(_passpunkte->windowState() & ~Qt::WindowMinimized);
    _passpunkte->show();
    _passpunkte->raise();
    _passpunkte->activateWindow();
}

} // namespace karte
