/*
 * Drives the GPX load and save commands of the main window through their menu actions, with each
 * file dialog replaced by a chooser that returns the given path only when the offered filter
 * mentions "*.gpx". Every test gets a fresh 900 × 700 window from init and loses it in cleanup.
 * One test writes the example summits to GPX and reads them back as waypoints, matched in list
 * order. Another loads the example track over the example map, and a third checks that a cut-off
 * file leaves the earlier track and label as they were.
 */
#include "ui/assignment/koordinatendialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "support/mainwindowtest.h"
#include "support/testfiles.h"
#include "support/widgettests.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTest>

using namespace karte;
using namespace karte::test;

// "GPX-Datei laden" and "Gipfelliste als GPX speichern" as a user runs them.
class TestGpxCommands : public MainWindowTest {
    Q_OBJECT
private slots:
    void init() { openWindow(900, 700); }
    void cleanup() { closeWindow(); }

    void summitsGoToGpxAndComeBackAsWaypoints();
    void exampleTrackLiesOnTheExampleMap();
    void badFileChangesNothing();

private:
    // The chooser is set on the dialog registered under the same name as the action, so it must be
    // in place before the trigger. Any filter without "*.gpx" gets an empty path.
    void run(const char* command, const QString& answer)
    {
        _window->fileDialog(QString::fromLatin1(command))
            .setChooserForTests([answer](const QString& filter, const QString&) {
                return filter.contains(QStringLiteral("*.gpx")) ? answer : QString();
            });
        child<QAction>(_window.get(), command)->trigger();
    }
};

void TestGpxCommands::summitsGoToGpxAndComeBackAsWaypoints()
{
    QVERIFY(_window->karteLadenVon(QStringLiteral(KARTE_EXAMPLES "/beispielkarte.bmp")));
    _window->fileDialog(QStringLiteral("gladen")).setChooserForTests([](const QString&, const QString&) {
        return QStringLiteral(KARTE_EXAMPLES "/gipfelliste.txt");
    });
    _window->gipfellisteLaden();
    const SummitTable summits = _state->summits;
    // Only summits with a nonzero GIPFELOST are counted, since the test expects exactly these to
    // come back as waypoints; a longitude of 0 counts as unplaced.
    int placed = 0;
    for (int i = 0; i < summits.count; ++i)
        placed += summits.entries[size_t(i)].GIPFELOST != 0 ? 1 : 0;

    const QString gpx = tempPath(QStringLiteral("gipfel.gpx"));
    run("gpxspeichern", gpx);
    QVERIFY2(_messages.isEmpty(), qPrintable(_messages.join(u'\n')));
    QVERIFY(fileBytes(gpx).startsWith("<?xml"));

    run("gpxladen", gpx);
    QVERIFY2(_messages.isEmpty(), qPrintable(_messages.join(u'\n')));
    QCOMPARE(label("lbltrack")->text(), gpx);
    QCOMPARE(int(_state->waypoints.count), placed);
    // Reading a GPX file of summits must yield waypoints only and no track points.
    QCOMPARE(_state->track.count, int16_t(0));

    // "Koordinaten" offers them at the summits' places.
    _window->showKoordinaten();
    auto* waypoints = child<QListWidget>(_window->koordinatenDialog(), "kliste");
    QCOMPARE(waypoints->count(), placed);
    // Waypoint entries are compared from index 1 onward. w advances only for placed summits, so
    // the waypoints must keep the order of the summit list.
    int w = 1;
    for (int i = 0; i < summits.count; ++i) {
        const Summit& s = summits.entries[size_t(i)];
        if (s.GIPFELOST == 0)
            continue;
        const Waypoint& wp = _state->waypoints.entries[size_t(w++)];
        QCOMPARE(wp.name, s.displayName());
        QVERIFY(std::fabs(wp.longitude - s.GIPFELOST) < 1e-9);
        QVERIFY(std::fabs(wp.latitude - s.GIPFELNORD) < 1e-9);
    }
}

void TestGpxCommands::exampleTrackLiesOnTheExampleMap()
{
    QVERIFY(_window->karteLadenVon(QStringLiteral(KARTE_EXAMPLES "/beispielkarte.bmp")));
    run("gpxladen", QStringLiteral(KARTE_EXAMPLES "/beispieltrack.gpx"));
    QVERIFY2(_messages.isEmpty(), qPrintable(_messages.join(u'\n')));
    QVERIFY(_state->track.count > 10);
    QVERIFY(_state->waypoints.count >= 8);
}

void TestGpxCommands::badFileChangesNothing()
{
    run("gpxladen", QStringLiteral(KARTE_EXAMPLES "/beispieltrack.gpx"));
    const int16_t trackCount = _state->track.count;
    const QString broken = tempPath(QStringLiteral("kaputt.gpx"));
    // The first 700 bytes of the example track form a file cut short. Loading it must give exactly
    // one message naming that file.
    QVERIFY(writeBytes(broken, fileBytes(QStringLiteral(KARTE_EXAMPLES "/beispieltrack.gpx")).left(700)));
    run("gpxladen", broken);
    QCOMPARE(_messages.size(), 1);
    QVERIFY2(_messages[0].contains(QStringLiteral("kaputt.gpx")), qPrintable(_messages[0]));
    // The track count and the label must still be those of the first, good load.
    QCOMPARE(_state->track.count, trackCount);
    QCOMPARE(label("lbltrack")->text(), QStringLiteral(KARTE_EXAMPLES "/beispieltrack.gpx"));
}

QTEST_MAIN(TestGpxCommands)
#include "tst_gpxcommands.moc"
