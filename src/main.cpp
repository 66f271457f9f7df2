#include "ui/mainwindow/mainwindow.h"
#include "core/state/programstate.h"
#include "ui/platform/germantranslations.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    karte::installGermanTranslations(app);
    // "Ende" closes the main window; the dialogs may stay open beside it,
    // and the program ends once the last window has closed.
    QApplication::setQuitOnLastWindowClosed(true);
    karte::ProgramState state;
    karte::MainWindow window(state);
    window.showMaximized();
    return QApplication::exec();
}
