#include "ui/mainwindow/mainwindow.h"

#include "core/files/savewithbackup.h"
#include "core/files/summitlist.h"
#include "ui/platform/usermessage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>

namespace karte {

bool MainWindow::summitListLoading() const
{
    return _summitListLoading;
}

void MainWindow::setLoadEventIntervalForTests(int ms)
{
    _loadEventIntervalMs = ms;
}

// "Gipfelliste laden": reads a summit list into the table and redraws.
QString MainWindow::loadSummitList(const QString& path)
{
    const QString previousLabel = _lblgdatei->text();
    _lblgdatei->setText(path);

    // The window may be closed and even destroyed while events are handled.
    QPointer<MainWindow> self(this);
    _summitListLoading = true;
    setInputDuringLoadEnabled(false);
    // Handling the pending events polls the window system each time; after
    // every one of 10001 lines that would make a long list load several times
    // slower than the reading itself. A round every 15 ms keeps the window
    // repainting and responsive just the same.
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    const qint64 interval = _loadEventIntervalMs;
    const SummitListRead read = readSummitListFile(path, _state.summits, [&self, &sinceEvents, interval] {
        if (self && (interval <= 0 || sinceEvents.hasExpired(interval))) {
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
    });
    if (!self)
        return {};
    _summitListLoading = false;
    if (read.blockFound) {
        // The table was overwritten: what it held is gone, and what could be
        // taken back with it.
        _summitsUnsaved = false;
        _state.history.forget(EditHistory::Kind::Assignment);
    }
    setInputDuringLoadEnabled(true);

    QString message;
    if (!read.opened) {
        message = QStringLiteral("Die Gipfelliste „%1“ konnte nicht gelesen werden.")
                      .arg(QDir::toNativeSeparators(path));
    } else if (!read.blockFound) {
        // No summit list: nothing changed, the label included.
        _lblgdatei->setText(previousLabel);
        message = summitListReadMessages(read, QDir::toNativeSeparators(path)).join(u'\n');
    } else {
        message = summitListReadMessages(read, QDir::toNativeSeparators(path)).join(u'\n');
        emit _state.changes.summitListLoaded();
        prepareLabels();
        kartemalen();
    }
    if (_closeAfterLoad) {
        // The message is told before the window goes.
        if (!message.isEmpty())
            showUserMessage(this, std::exchange(message, QString()));
        _closeAfterLoad = false;
        close();
    }
    return message;
}

// "Gipfelliste speichern": writes the table as one block. The old file is
// replaced only once the new one is complete.
QString MainWindow::saveSummitList(const QString& path)
{
    // Lines of the file replaced that the save would not carry over (a
    // comment, a second block) are kept in a backup first.
    const SaveWithBackup save = writeSummitListKeepingBackup(_state.summits, path);
    if (save.backupFailed)
        return backupFailedMessage(QDir::toNativeSeparators(path));
    if (!save.written) {
        return QStringLiteral("Die Gipfelliste konnte nicht in „%1“ gespeichert werden.")
            .arg(QDir::toNativeSeparators(path));
    }
    _summitsUnsaved = false;
    return save.backupPath.isEmpty() ? QString() : backupMessage(save);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (_summitListLoading) {
        // Closing in the middle of a load would leave the reader running in
        // a window that is going away; close once the list is in.
        _closeAfterLoad = true;
        event->ignore();
        return;
    }
    if (!mayDiscard(Discards::Both)) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

} // namespace karte
