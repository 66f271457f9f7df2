/*
 * Checks reading track files into a TrackTable and a WaypointTable, from a path, a QIODevice or a
 * byte array. The tables are indexed from 1 to count, and a segment break is stored as a (0, 0)
 * entry. A failed open leaves both tables as they were. A successful read replaces their earlier
 * contents instead of appending. The two tables fill independently: an overlong track is thinned
 * to fit, while surplus waypoints are left out and counted in TrackCuts, which trackCutsMessages
 * turns into text.
 */
#include "core/files/trackfile.h"
#include "support/testfiles.h"

#include <QBuffer>
#include <QFile>
#include <QTest>

using namespace karte;
using namespace karte::test;

namespace {


// Concatenates `line` `times` times, with the space reserved up front; zero times gives an empty
// array.
QByteArray repeated(const QByteArray& line, int times)
{
    QByteArray out;
    out.reserve(line.size() * times);
    for (int i = 0; i < times; ++i)
        out += line;
    return out;
}

} // namespace

class TestTrackFile : public QObject {
    Q_OBJECT
private slots:
    void kinds_data();
    void kinds();
    void missingFileChangesNothing();
    void waypointsOnlyEmptiesTrack();
    void longFileIsThinned();
    void capacitiesAreIndependent();
    void exampleFile();
};

void TestTrackFile::kinds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The same fixture runs with CR LF and with bare LF endings; the QVERIFY guards against the
    // replace being a no-op on a file that has no CR LF.
    const QByteArray crlf = fixtureBytes("track_kinds.txt");
    QVERIFY(crlf.contains("\r\n"));
    QTest::newRow("CR LF") << crlf;
    QTest::newRow("line feed alone") << QByteArray(crlf).replace("\r\n", "\n");
}

void TestTrackFile::kinds()
{
    QFETCH(QByteArray, bytes);
    TrackTable track;
    WaypointTable waypoints;
    // Nonzero counts before the read show that it resets the tables: the results are 5 and 4, not
    // 12 and 7.
    track.count = 7;
    waypoints.count = 3;
    readTrackFileBytes(bytes, track, waypoints);

    // "N" first: a segment break, then its point; "0,14.2" adds nothing;
    // lower-case and blank-prefixed kinds are passed over; "T,x,0,0" adds a break.
    QCOMPARE(track.count, 5);
    const QList<QPair<double, double>> expected{{0, 0}, {50.1, 14.1}, {50.2, 14.2}, {50.6, 14.6}, {0, 0}};
    // Entries start at index 1, so expected[i - 1] lines up with entries[i].
    for (int i = 1; i <= track.count; ++i) {
        QCOMPARE(track.entries[static_cast<size_t>(i)].latitude, expected[i - 1].first);
        QCOMPARE(track.entries[static_cast<size_t>(i)].longitude, expected[i - 1].second);
    }

    QCOMPARE(waypoints.count, 4);
    const Waypoint& plain = waypoints.entries[1];
    QCOMPARE(plain.name, QStringLiteral("Gipfel"));
    QCOMPARE(plain.latitude, 50.3);
    QCOMPARE(plain.longitude, 14.3);
    QCOMPARE(plain.note, QString()); // fewer than 11 fields

    const Waypoint& two = waypoints.entries[2];
    QCOMPARE(two.name, QStringLiteral("Zwei"));
    QCOMPARE(two.latitude, 0.0);
    QCOMPARE(two.longitude, 0.0);

    // The comma inside the quotes separates too; the later fields shift.
    const Waypoint& quoted = waypoints.entries[3];
    QCOMPARE(quoted.name, QStringLiteral("\"Name"));
    QCOMPARE(quoted.latitude, 0.0);
    QCOMPARE(quoted.longitude, 50.4);
    QCOMPARE(quoted.note, QStringLiteral("f"));

    const Waypoint& czech = waypoints.entries[4];
    QCOMPARE(czech.name, QStringLiteral("Hütte u Řeky"));
    QCOMPARE(czech.note, QStringLiteral("Poznámka ř š č ě ů"));
    QCOMPARE(czech.latitude, 50.7);
}

void TestTrackFile::missingFileChangesNothing()
{
    TrackTable track;
    WaypointTable waypoints;
    track.count = 2;
    waypoints.count = 1;
    QString error;
    // The path names no existing file, so the read returns false and fills `error`, and the preset
    // counts 2 and 1 must survive.
    QVERIFY(!readTrackFile(QStringLiteral(KARTE_FIXTURES "/no_such_track.txt"), track, waypoints, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(track.count, 2);
    QCOMPARE(waypoints.count, 1);
}

void TestTrackFile::waypointsOnlyEmptiesTrack()
{
    TrackTable track;
    WaypointTable waypoints;
    // The preset 100 drops to 0: a file with only waypoints clears an earlier track.
    track.count = 100;
    QVERIFY(readTrackFile(QStringLiteral(KARTE_FIXTURES "/track_waypoints_only.txt"), track, waypoints));
    QCOMPARE(track.count, 0);
    QCOMPARE(waypoints.count, 2);
    QCOMPARE(waypoints.entries[1].note, QStringLiteral("Anmerkung"));
    QCOMPARE(waypoints.entries[2].name, QStringLiteral("Zweiter"));
}

// A file longer than the table is thinned to fit, not cut: every segment
// keeps its first and last point, and the message counts what was merged.
void TestTrackFile::longFileIsThinned()
{
    QByteArray bytes;
    for (int i = 0; i < 12000; ++i) {
        // A zigzag, so that every point matters a little.
        const double latitude = 50.9 + 1e-5 * i + ((i % 3) ? 2e-6 * (i % 7) : 0);
        const double longitude = 14.1 + 1e-5 * i;
        bytes += (i == 7000 ? "N,x," : "T,x,") + QByteArray::number(latitude, 'f', 7) + ','
                 + QByteArray::number(longitude, 'f', 7) + "\r\n";
    }
    TrackTable track;
    WaypointTable waypoints;
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    TrackCuts cuts;
    readTrackFile(buffer, track, waypoints, &cuts);
    QVERIFY(track.count <= TrackTable::capacity && track.count > 9000);
    // 12000 points plus 1 break make 12001 entries before thinning; merged points are those minus
    // the entries kept.
    QCOMPARE(cuts.mergedPoints, 12000 + 1 - int64_t(track.count));
    // First and last of both runs, with the break between them.
    QCOMPARE(track.entries[1].latitude, 50.9);
    QCOMPARE(track.entries[static_cast<size_t>(track.count)].longitude, 14.1 + 1e-5 * 11999);
    int breakAt = 0;
    for (int i = 1; i <= track.count; ++i)
        if (track.entries[static_cast<size_t>(i)].latitude == 0)
            breakAt = i;
    QVERIFY(breakAt > 1);
    // The points beside the break are points 6999 and 7000, so both inner run ends survive
    // thinning.
    QCOMPARE(track.entries[static_cast<size_t>(breakAt - 1)].longitude, 14.1 + 1e-5 * 6999);
    QCOMPARE(track.entries[static_cast<size_t>(breakAt + 1)].longitude, 14.1 + 1e-5 * 7000);
    QVERIFY(trackCutsMessages(cuts).join(u' ').contains(
        QStringLiteral("%1 Trackpunkte wurden zusammengefasst").arg(cuts.mergedPoints)));
}

void TestTrackFile::capacitiesAreIndependent()
{
    // Full waypoints: track lines after them still count.
    TrackTable track;
    WaypointTable waypoints;
    // 1202 W lines with 2 left out and count equal to capacity make that capacity 1200.
    QByteArray bytes = repeated("W,wp,50.1,14.1\r\n", 1201) + "W,spaet,1,1\r\nT,x,50.2,14.2\r\n";
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    TrackCuts cuts;
    readTrackFile(buffer, track, waypoints, &cuts);
    QCOMPARE(int(waypoints.count), WaypointTable::capacity);
    QCOMPARE(cuts.waypointsLeftOut, int64_t(2));
    // The T line after the full waypoint table is still stored.
    QCOMPARE(track.count, 1);

    // Full track: waypoints after it still count, and the track is thinned
    // to fit, so its last point stays.
    readTrackFileBytes(repeated("50.1,14.1\r\n", 10001) + "W,danach,50.3,14.3\r\nT,x,1,1\r\n", track, waypoints);
    QVERIFY(int(track.count) <= TrackTable::capacity);
    // T,x,1,1 is the last point of the file and, as the end of its run, survives thinning.
    QCOMPARE(track.entries[static_cast<size_t>(track.count)].latitude, 1.0);
    QCOMPARE(waypoints.count, 1);
    QCOMPARE(waypoints.entries[1].name, QStringLiteral("danach"));
}

void TestTrackFile::exampleFile()
{
    TrackTable track;
    WaypointTable waypoints;
    // Reads the example file from KARTE_EXAMPLES and expects 12 waypoints, over 300 track entries,
    // exactly 2 breaks, and every other point inside a small box.
    QVERIFY(readTrackFile(QStringLiteral(KARTE_EXAMPLES "/track.txt"), track, waypoints));
    QCOMPARE(waypoints.count, 12);
    QVERIFY(track.count > 300);
    int breaks = 0;
    for (int i = 1; i <= track.count; ++i) {
        const TrackPoint& p = track.entries[static_cast<size_t>(i)];
        // A break is recognised by both coordinates being 0; it is counted and kept out of the box
        // check.
        if (p.latitude == 0 && p.longitude == 0) {
            ++breaks;
            continue;
        }
        QVERIFY(p.longitude > 14.05 && p.longitude < 14.35);
        QVERIFY(p.latitude > 50.84 && p.latitude < 50.98);
    }
    QCOMPARE(breaks, 2);
    QVERIFY(!waypoints.entries[1].note.isEmpty());
}

QTEST_GUILESS_MAIN(TestTrackFile)
#include "tst_trackfile.moc"
