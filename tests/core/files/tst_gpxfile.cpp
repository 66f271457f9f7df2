/*
 * Tests reading GPX files into track and waypoint tables and writing a summit table out as GPX,
 * along with the user messages built from each result. GPX bytes go through readGpx, either from a
 * buffer or from a file. trackText and waypointText flatten the result tables into one string
 * each, so a single comparison checks the points, their order and the breaks between runs. The
 * gpsbabel tool serves as an independent writer and reader: it turns CSV into GPX for the reader,
 * and it lists the files the writer produces. The track and waypoint tables are read from index 1
 * to count, while summitTable fills a summit table from index 0.
 */
#include "core/calibration/calibrationmodel.h"
#include "core/files/calibrationfile.h"
#include "core/files/gpxfile.h"
#include "core/state/version.h"
#include "support/testfiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace karte;
using namespace karte::test;

namespace {

// Reads through the QIODevice overload of readGpx, so rows need no file on disk. The buffer is
// opened read-only before the call and lives only until the function returns.
GpxReadResult readBytes(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readGpx(buffer);
}

QString degrees(double value)
{
    // Twelve significant digits with trailing zeros dropped, so 14.1460 prints as "14.146" and
    // 50.100000100 prints as "50.1000001".
    return QString::number(value, 'g', 12);
}

// The track as text: "lat lon, lat lon / lat lon", one run between slashes.
QString trackText(const TrackTable& track)
{
    QStringList runs;
    QStringList points;
    // Track entries run from 1 to count.
    for (int i = 1; i <= track.count; ++i) {
        const TrackPoint& p = track.entries[size_t(i)];
        // An entry at exactly 0 0 is read as the break between two runs, so entries a, break, b
        // give "a / b".
        if (p.latitude == 0 && p.longitude == 0) {
            runs << points.join(QStringLiteral(", "));
            points.clear();
        } else {
            points << degrees(p.latitude) + QLatin1Char(' ') + degrees(p.longitude);
        }
    }
    if (track.count > 0)
        runs << points.join(QStringLiteral(", "));
    return runs.join(QStringLiteral(" / "));
}

// The waypoints as text: "name [note] lat lon; …".
QString waypointText(const WaypointTable& waypoints)
{
    // A waypoint with an empty name still gets its separating space, which is why expected rows
    // read " [] 1 2".
    QStringList out;
    for (int i = 1; i <= waypoints.count; ++i) {
        const Waypoint& w = waypoints.entries[size_t(i)];
        out << QStringLiteral("%1 [%2] %3 %4").arg(w.name, w.note, degrees(w.latitude), degrees(w.longitude));
    }
    return out.join(QStringLiteral("; "));
}

// Runs gpsbabel; false (with its words in the log) when it is missing or fails.
bool gpsbabel(const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("gpsbabel"), arguments);
    // Waits at most 120000 ms. If the program cannot be started, waitForFinished returns false, so
    // a missing gpsbabel lands here too and errorString says why.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning() << "gpsbabel" << arguments << process.errorString() << process.readAllStandardError();
        return false;
    }
    // Standard output is read only after a clean exit, and standard error is not mixed into it.
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

// The fields of one line of gpsbabel's unicsv output (quotes doubled inside quotes).
QStringList csvFields(const QString& line)
{
    // Example: `"Hütte & Co, ""Süd""",x` gives two fields. The comma inside the quotes stays in
    // the first field, and the doubled quote becomes one quote, so the fields are `Hütte & Co,
    // "Süd"` and `x`.
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // This is checked before the plain quote branch, so an escaped quote inside a quoted field
        // does not end the field.
        if (quoted && c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
            field += c;
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (c == u',' && !quoted) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no comma after it and is added here. An empty line therefore yields one
    // empty field.
    fields << field;
    return fields;
}

// "N50.100000100 E14.100000100" from gpsbabel's garmin_txt output.
QString garminPosition(const QString& text)
{
    // Example: "S33.450000100 W70.660000200" becomes "-33.4500001 -70.6600002", because the letter
    // is stripped by mid(1) and S or W negates the value. A missing part reads as an empty string
    // and so as 0.
    const QStringList parts = text.split(u' ');
    auto value = [](const QString& part) {
        const double v = part.mid(1).toDouble();
        return (part.startsWith(u'S') || part.startsWith(u'W')) ? -v : v;
    };
    return degrees(value(parts.value(0))) + QLatin1Char(' ') + degrees(value(parts.value(1)));
}

QByteArray waypointStyle()
{
    // Path to a gpsbabel xcsv style in the fixtures folder. The tests read its tab-separated rows
    // as latitude, longitude and name, and readsWhatGpsbabelWrites also reads two more text
    // columns.
    return QByteArray(KARTE_FIXTURES "/gpsbabel_waypoints.style");
}

Summit summit(const QString& area, const QString& part, const QString& german, const QString& czech,
              const QString& type, float number, double east, double north)
{
    // The east value is the longitude and the north value the latitude, as the comparisons in
    // gpsbabelReadsWhatWeWrite show. The number is a float, so 1.5 reaches the GPX comment as
    // "1.5".
    Summit s;
    s.GEBIET = area;
    s.TEILGEBIET = part;
    s.GIPFELNAME_D = german;
    s.GIPFELNAME_CZ = czech;
    s.TYP = type;
    s.GIPFELNR = number;
    s.GIPFELOST = east;
    s.GIPFELNORD = north;
    return s;
}

SummitTable summitTable(const QList<Summit>& summits)
{
    // Stores from index 0 and increments count after each store.
    SummitTable table;
    for (const Summit& s : summits)
        table.entries[size_t(table.count++)] = s;
    return table;
}

} // namespace

// Qt Test runs each private slot as a test function. A slot ending in _data supplies the rows that
// QFETCH reads in the slot of the same name.
class TestGpxFile : public QObject {
    Q_OBJECT
private slots:
    void filesAsDevicesWriteThem_data();
    void filesAsDevicesWriteThem();
    void badFilesChangeNothing_data();
    void badFilesChangeNothing();
    void badPositionsAreSkippedAndCounted();
    void overfullFileIsThinnedAndCut();
    void readsWhatGpsbabelWrites_data();
    void readsWhatGpsbabelWrites();
    void writtenBytes();
    void gpsbabelReadsWhatWeWrite();
    void failedSaveKeepsTarget();
    void exampleTrackLiesOnTheExampleMap();
};

void TestGpxFile::filesAsDevicesWriteThem_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("track");
    QTest::addColumn<QString>("waypoints");

    // The re-encoded rows below carry the same content as this fixture, so they reuse its expected
    // texts.
    const QString bomTrack = QStringLiteral("50.9001 14.1501, 50.9002 14.1502, 50.9003 14.1503");
    const QString bomWaypoints = QStringLiteral("Medvědí skála [Zustieg über den Grat] 50.9206 14.1687");
    const QByteArray bom = fixtureBytes("gpx_bom.gpx");
    // Makes sure the fixture itself still starts with the UTF-8 byte order mark. Without it the
    // row would no longer test a BOM.
    QVERIFY(bom.startsWith("\xEF\xBB\xBF"));
    QTest::newRow("UTF-8 with BOM") << bom << bomTrack << bomWaypoints;
    // A point in another schema's "trk" (inside an unknown element) is not read.
    QTest::newRow("default namespace of another schema, gpx: prefix")
        << fixtureBytes("gpx_default_namespace_and_prefix.gpx") << QStringLiteral("50.8891 14.1456, 50.8895 14.146")
        << QStringLiteral("Großer Falkenstein [Velký Sokolí kámen] 50.889 14.1455");
    // A route forms a run of its own after the track, so it appears after the " / ".
    QTest::newRow("GPX 1.0 with course and speed, a route")
        << fixtureBytes("gpx10_course_speed.gpx") << QStringLiteral("50.93 14.12, 50.932 14.125 / 50.931 14.121, 50.9315 14.122")
        << QStringLiteral("Krähenstein [Nur eine Beschreibung] 50.9345 14.128");
    // The expected text has no empty run between slashes, so empty segments and tracks must not
    // leave breaks of their own.
    QTest::newRow("empty trkseg and trk") << fixtureBytes("gpx_empty_trkseg.gpx")
                                          << QStringLiteral("50.91 14.11, 50.92 14.12 / 50.93 14.13") << QString();
    QTest::newRow("empty and bad ele and time")
        << fixtureBytes("gpx_empty_ele.gpx") << QStringLiteral("50.91 14.11, 50.92 14.12, 50.93 14.13")
        << QStringLiteral("Ohne Höhe [] 50.95 14.15");
    QTest::newRow("comments, instructions and CDATA")
        << fixtureBytes("gpx_comments_cdata.gpx") << QStringLiteral("50.94 14.14")
        << QStringLiteral("Fels & <Turm> [Gipfelbuch] 50.96 14.16; Zwei Teile & č [über mehrere Zeilen] 50.97 14.17");
    // A waypoint at 0 0 is kept in the waypoint table. An unnamed waypoint after "; " produces the
    // double space.
    QTest::newRow("waypoints only, no version")
        << fixtureBytes("gpx_waypoints_only.gpx") << QString()
        << QStringLiteral("Löwenkopf [Beschreibung statt Kommentar] 50.8637 14.1665;  [ohne Namen] -33.5 -70.25;  [] 0 0");
    QTest::newRow("windows-1250 declared")
        << fixtureBytes("gpx_windows1250.gpx") << QString()
        << QStringLiteral("Černá jehla [Schwarze Nadel, Südseite] 50.9635 14.0683");

    // The same file in the other encodings an XML declaration may name.
    const QString text = QString::fromUtf8(bom.mid(3));
    // Replaces the encoding named in the declaration, then encodes the whole text. The UTF-16BE
    // row has no BOM and relies on its declared name alone.
    auto encoded = [&text](QStringConverter::Encoding encoding, const char* name, bool withBom) {
        QString declared = text;
        declared.replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"%1\"").arg(QLatin1String(name)));
        QStringEncoder encoder(encoding, withBom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(encoder.encode(declared));
    };
    QTest::newRow("UTF-16LE with BOM") << encoded(QStringConverter::Utf16LE, "UTF-16", true) << bomTrack << bomWaypoints;
    QTest::newRow("UTF-16BE without BOM") << encoded(QStringConverter::Utf16BE, "UTF-16BE", false) << bomTrack
                                          << bomWaypoints;
    QTest::newRow("UTF-32LE with BOM") << encoded(QStringConverter::Utf32LE, "UTF-32", true) << bomTrack << bomWaypoints;
    // Only the two texts that appear in the expected waypoint are rewritten byte by byte. The
    // string literals are split so that a hex escape cannot swallow the letter that follows it.
    QByteArray isoLatin2 = bom.mid(3);
    isoLatin2.replace("encoding=\"UTF-8\"", "encoding=\"ISO-8859-2\"");
    isoLatin2.replace("Medvědí skála", "Medv\xEC" "d\xED sk\xE1la").replace("über", "\xFC" "ber");
    QTest::newRow("ISO-8859-2 declared") << isoLatin2 << bomTrack << bomWaypoints;

    // Only a DOCTYPE is refused, not the word in a comment; 256 attributes are allowed.
    QTest::newRow("DOCTYPE in a comment")
        << QByteArray("<?xml version=\"1.0\"?>\n<!-- <!DOCTYPE gpx> -->\n<gpx><wpt lat=\"1\" lon=\"2\"/></gpx>")
        << QString() << QStringLiteral(" [] 1 2");
    // lat and lon plus 254 more make exactly 256 attributes. Each value is a quoted '>', so a
    // guard that ended the tag at '>' would misread the element.
    QByteArray attributes = "<gpx><wpt lat=\"1\" lon=\"2\"";
    for (int i = 0; i < 254; ++i)
        attributes += " a" + QByteArray::number(i) + "='>'";
    QTest::newRow("256 attributes") << attributes + "/></gpx>" << QString() << QStringLiteral(" [] 1 2");
}

void TestGpxFile::filesAsDevicesWriteThem()
{
    // Every row must read cleanly: status Read, no skipped points and an empty message.
    QFETCH(QByteArray, bytes);
    QFETCH(QString, track);
    QFETCH(QString, waypoints);

    const GpxReadResult result = readBytes(bytes);
    // Compared first, so a failing row shows the parser's own words in the test output.
    QCOMPARE(result.detail, QString());
    QCOMPARE(result.status, GpxReadStatus::Read);
    QCOMPARE(trackText(result.track), track);
    QCOMPARE(waypointText(result.waypoints), waypoints);
    QCOMPARE(result.skippedPoints, int64_t(0));
    // A clean read yields no message for the user at all.
    QCOMPARE(gpxReadMessage(result, QStringLiteral("x.gpx")), QString());
}

void TestGpxFile::badFilesChangeNothing_data()
{
    // Each row names the expected status, refusal kind, line and full message.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<GpxReadStatus>("status");
    QTest::addColumn<GpxRefusal>("refusal");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message"); // for the file /daten/a.gpx

    const QString unreadable = QStringLiteral("Die GPX-Datei „/daten/a.gpx“ ist unlesbar (Zeile %1).");
    const QString notGpx = QStringLiteral("Die Datei „/daten/a.gpx“ ist keine GPX-Datei (Zeile %1).");
    const QString doctype = QStringLiteral("Die GPX-Datei „/daten/a.gpx“ enthält eine Dokumenttyp-Deklaration "
                                           "(Zeile %1); solche Dateien werden nicht gelesen.");
    const QString encoding = QStringLiteral("Die GPX-Datei „/daten/a.gpx“ ist in einer Zeichenkodierung "
                                            "geschrieben, die nicht gelesen wird (Zeile %1).");
    auto row = [](const char* name, const QByteArray& bytes, GpxReadStatus status, GpxRefusal refusal, int line,
                  const QString& message) {
        // The message template is filled with the row's own line number, so the message and the
        // line always agree.
        QTest::newRow(name) << bytes << status << refusal << line << message.arg(line);
    };
    using S = GpxReadStatus;
    using R = GpxRefusal;
    row("text, not XML", fixtureBytes("gpx_not_xml.gpx"), S::NotXml, R::None, 1, unreadable);
    // The explicit length of 16 keeps the bytes after the embedded NULs, which a plain C string
    // would cut off.
    row("binary garbage", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), S::NotXml, R::None, 1, unreadable);
    // The parser decodes its input in blocks and names the line where the
    // block with the bad bytes begins.
    row("bytes not UTF-8", "<gpx>\n<wpt lat='1' lon='1'><name>\xFF\xFE</name></wpt></gpx>", S::NotXml, R::None, 1,
        unreadable);
    row("mismatched end tag", "<gpx>\n<trk>\n<trkseg>\n</trk>\n</gpx>", S::NotXml, R::None, 4, unreadable);
    row("undeclared entity", "<gpx>\n<wpt lat='1' lon='1'><name>&nbsp;</name></wpt></gpx>", S::NotXml, R::None, 2,
        unreadable);
    row("empty file", QByteArray(), S::NotGpx, R::None, 1, notGpx);
    row("KML, not GPX", fixtureBytes("gpx_not_gpx.gpx"), S::NotGpx, R::None, 2, notGpx);
    // A file that ends inside an element gets its own status and message, which name the line
    // where the text stops.
    row("broken off in a track point", fixtureBytes("gpx_broken_off.gpx"), S::BrokenOff, R::None, 8,
        QStringLiteral("Die GPX-Datei „/daten/a.gpx“ bricht in Zeile %1 ab."));
    row("entity bomb", fixtureBytes("gpx_doctype_entity_bomb.gpx"), S::Refused, R::DocumentType, 2, doctype);
    row("external entity", fixtureBytes("gpx_doctype_external_entity.gpx"), S::Refused, R::DocumentType, 2, doctype);

    // 300 KB of parameter entity references: QXmlStreamReader alone would
    // take 800 MB and 18 s before it reports the DOCTYPE.
    QByteArray parameterBomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [\n<!ENTITY % a \"<!ENTITY x '"
                               + QByteArray(4000, 'x') + "'>\">\n" + QByteArray("%a;").repeated(100000) + "\n]>\n<gpx/>";
    row("parameter entity bomb", parameterBomb, S::Refused, R::DocumentType, 2, doctype);
    // Two dashes are not allowed inside an XML comment, so each "--" pair becomes "- ". This keeps
    // 70000 bytes of comment, more than 65536, before the root element.
    row("64 KiB before the root element",
        "<?xml version=\"1.0\"?>\n<!--" + QByteArray(70000, '-').replace("--", "- ") + "-->\n<gpx/>", S::Refused,
        R::LongProlog, 2,
        QStringLiteral("Die Datei „/daten/a.gpx“ ist keine GPX-Datei: bis Zeile %1 beginnt kein Element."));
    // After a waypoint was read: the refusal empties the new table again.
    QByteArray manyAttributes = "<gpx>\n<wpt lat=\"1\" lon=\"1\"/>\n<trk>\n<trkseg>\n<trkpt lat=\"1\" lon=\"1\"";
    for (int i = 0; i < 100000; ++i)
        manyAttributes += " a" + QByteArray::number(i) + "=''";
    row("a start tag with 100000 attributes", manyAttributes + "/></trkseg></trk></gpx>", S::Refused,
        R::ManyAttributes, 5,
        QStringLiteral("Die GPX-Datei „/daten/a.gpx“ enthält ein Element mit mehr als 256 Attributen (Zeile %1); "
                       "sie wird nicht gelesen."));
    // The guard reads UTF-16 and UTF-32 by their code units.
    auto wide = [](QStringConverter::Encoding units, const QByteArray& utf8) {
        // Input without a declaration is unchanged by the replace, so the UTF-32 row is recognised
        // by its BOM alone.
        QStringEncoder encoder(units, QStringConverter::Flag::WriteBom);
        const QString text = QString::fromUtf8(utf8).replace(QStringLiteral("UTF-8"), QStringLiteral("UTF-16"));
        return QByteArray(encoder.encode(text));
    };
    // The reported line is still 2, the same as in the UTF-8 row, so lines are counted in
    // characters, not bytes.
    row("external entity in UTF-16", wide(QStringConverter::Utf16LE, fixtureBytes("gpx_doctype_external_entity.gpx")),
        S::Refused, R::DocumentType, 2, doctype);
    row("100000 attributes in UTF-32", wide(QStringConverter::Utf32BE, manyAttributes + "/></trkseg></trk></gpx>"),
        S::Refused, R::ManyAttributes, 5,
        QStringLiteral("Die GPX-Datei „/daten/a.gpx“ enthält ein Element mit mehr als 256 Attributen (Zeile %1); "
                       "sie wird nicht gelesen."));
    // In UTF-7 "+ADw-" is "<": markup the guard would not see.
    row("UTF-7", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n+ADw-gpx/+AD4-", S::Refused, R::Encoding, 1, encoding);
    row("EBCDIC", "<?xml version=\"1.0\" encoding=\"IBM037\"?>\n\x4c\x87\x97\xa7\x61\x6e", S::Refused, R::Encoding, 1,
        encoding);
    // The declaration says UTF-16, but the bytes are single-byte text with no BOM, so the file is
    // refused as an encoding problem.
    row("UTF-16 declared in single bytes", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<gpx/>", S::Refused,
        R::Encoding, 1, encoding);
}

void TestGpxFile::badFilesChangeNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(GpxReadStatus, status);
    QFETCH(GpxRefusal, refusal);
    QFETCH(int, line);
    QFETCH(QString, message);

    const GpxReadResult result = readBytes(bytes);
    QCOMPARE(result.status, status);
    QCOMPARE(result.refusal, refusal);
    // Cast so that both sides of the comparison have the type of result.line.
    QCOMPARE(result.line, int64_t(line));
    // Nothing half-read: the caller keeps its own tables.
    QCOMPARE(result.track.count, 0);
    QCOMPARE(result.waypoints.count, 0);
    // The templates in the data slot name /daten/a.gpx, so the same path is passed here.
    QCOMPARE(gpxReadMessage(result, QStringLiteral("/daten/a.gpx")), message);
}

void TestGpxFile::badPositionsAreSkippedAndCounted()
{
    const GpxReadResult result = readGpx(QStringLiteral(KARTE_FIXTURES "/gpx_bad_lat_lon.gpx"));
    QCOMPARE(result.status, GpxReadStatus::Read);
    // "-90 180" is kept as an in-range position at the limits. The nine other points in the
    // fixture are counted as skipped, not stored.
    QCOMPARE(trackText(result.track), QStringLiteral("50.91 14.11, -90 180"));
    QCOMPARE(waypointText(result.waypoints), QStringLiteral("gut [] 50.95 14.15"));
    QCOMPARE(result.skippedPoints, int64_t(9));
    // With a count of 9 the message uses the plural. In overfullFileIsThinnedAndCut a count of 1
    // gives "1 Punkt … wurde".
    QCOMPARE(gpxReadMessage(result, QStringLiteral("a.gpx")),
             QStringLiteral("9 Punkte ohne gültige Position wurden übersprungen."));

    const GpxReadResult missing = readGpx(QStringLiteral(KARTE_FIXTURES "/no_such_file.gpx"));
    // A file that cannot be opened gets its own status and a message that names the path given.
    QCOMPARE(missing.status, GpxReadStatus::CannotOpen);
    QCOMPARE(gpxReadMessage(missing, QStringLiteral("/daten/b.gpx")),
             QStringLiteral("Die GPX-Datei „/daten/b.gpx“ konnte nicht gelesen werden."));
}

void TestGpxFile::overfullFileIsThinnedAndCut()
{
    // 20000 points in three runs (a track of two segments and a route):
    // 20002 entries with the breaks, for a table of 10000.
    QRandomGenerator random(11);
    QList<QList<QPair<double, double>>> runs;
    QByteArray bytes = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    double latitude = 50.9;
    double longitude = 14.1;
    auto points = [&](const char* element, int count) {
        runs.append(QList<QPair<double, double>>());
        for (int i = 0; i < count; ++i) {
            // Each step moves up to ±1e-4 degrees in latitude and ±1.5e-4 in longitude, so the
            // walk stays near 50.9 14.1 and never reaches latitude 0.
            latitude += (random.generateDouble() - 0.5) * 2e-4;
            longitude += (random.generateDouble() - 0.5) * 3e-4;
            const QString lat = degrees(latitude);
            const QString lon = degrees(longitude);
            // The expected values are parsed back from the same twelve-digit text written to the
            // file, so the exact comparisons below match what the reader parses.
            runs.last().append({lat.toDouble(), lon.toDouble()});
            bytes += QStringLiteral("<%1 lat=\"%2\" lon=\"%3\"><ele>400</ele></%1>\n")
                         .arg(QLatin1String(element), lat, lon)
                         .toUtf8();
        }
    };
    bytes += "<trk><trkseg>\n";
    points("trkpt", 12000);
    bytes += "</trkseg><trkseg>\n";
    points("trkpt", 7000);
    bytes += "</trkseg></trk>\n<rte>\n";
    points("rtept", 1000);
    bytes += "</rte>\n";
    // 1203 good waypoints and one without a position.
    for (int i = 1; i <= 1203; ++i)
        bytes += QStringLiteral("<wpt lat=\"50.%1\" lon=\"14.5\"><name>W%1</name></wpt>\n").arg(i).toUtf8();
    // This waypoint lacks lon. It is counted as skipped, not as left out.
    bytes += "<wpt lat=\"50.5\"/>\n</gpx>\n";

    const GpxReadResult result = readBytes(bytes);
    QCOMPARE(result.status, GpxReadStatus::Read);
    // Points whose significance ties at the tolerance go together, so the
    // table may be an entry or two short of full.
    const int count = result.track.count;
    QVERIFY(count <= TrackTable::capacity && count > TrackTable::capacity - 5);
    // Every entry missing from the 20002 counts as merged. For example, a table of 9998 entries
    // means 4 merged points.
    QCOMPARE(result.mergedPoints, int64_t(20002 - count));
    QCOMPARE(result.droppedRuns, int64_t(0));
    // The first and last point of every run stay, with a break between runs.
    QList<int> breaks;
    for (int i = 1; i <= result.track.count; ++i)
        if (result.track.entries[size_t(i)].latitude == 0)
            breaks << i;
    QCOMPARE(breaks.size(), 2);
    // The first entry of each run is at index 1 or right after a break. The last entry is right
    // before a break or at count.
    const QList<int> firsts{1, breaks[0] + 1, breaks[1] + 1};
    const QList<int> lasts{breaks[0] - 1, breaks[1] - 1, result.track.count};
    for (int r = 0; r < 3; ++r) {
        QCOMPARE(result.track.entries[size_t(firsts[r])].latitude, runs[r].first().first);
        QCOMPARE(result.track.entries[size_t(lasts[r])].longitude, runs[r].last().second);
    }

    QCOMPARE(int(result.waypoints.count), WaypointTable::capacity);
    // 1203 waypoints leave 3 out. The 1200th entry is still W1200, so the first waypoints are kept
    // in file order.
    QCOMPARE(result.waypoints.entries[1200].name, QStringLiteral("W1200"));
    QCOMPARE(result.waypointsLeftOut, int64_t(3));
    QCOMPARE(result.skippedPoints, int64_t(1));
    // The three notes are joined by newlines in a fixed order: merged, skipped, left out.
    QCOMPARE(gpxReadMessage(result, QStringLiteral("a.gpx")),
             QStringLiteral("%1 Trackpunkte wurden zusammengefasst, damit der Track in die Tabelle (10000 "
                            "Einträge) passt.\n1 Punkt ohne gültige Position wurde übersprungen.\n3 Wegpunkte "
                            "wurden weggelassen; die Tabelle fasst höchstens 1200.")
                 .arg(20002 - count));
}

void TestGpxFile::readsWhatGpsbabelWrites_data()
{
    // Both GPX versions that gpsbabel can write.
    QTest::addColumn<QString>("version");
    QTest::newRow("GPX 1.0") << QStringLiteral("1.0");
    QTest::newRow("GPX 1.1") << QStringLiteral("1.1");
}

void TestGpxFile::readsWhatGpsbabelWrites()
{
    QFETCH(QString, version);
    // The directory and the files written into it are removed when the test ends.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A table of track points: gaps of an hour split it into three
    // segments of one track (4, 1 and 3 points).
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("track.csv")),
                       "lat,lon,name,date,time\n"
                       "50.9000001,14.1000001,A1,2024/05/01,08:00:00\n"
                       "50.9010002,14.1020003,A2,2024/05/01,08:01:00\n"
                       "50.9020004,14.1030005,A3,2024/05/01,08:02:00\n"
                       "50.9030006,14.1050007,A4,2024/05/01,08:03:00\n"
                       "50.9500008,14.2000009,B1,2024/05/01,10:00:00\n"
                       "-33.4500001,-70.6600002,C1,2024/05/01,12:00:00\n"
                       "-33.4510003,-70.6610004,C2,2024/05/01,12:01:00\n"
                       "-33.4520005,-70.6620006,C3,2024/05/01,12:02:00\n"));
    // The first name has a comma, an ampersand and doubled quotes, which test CSV quoting and XML
    // escaping. The second row leaves desc empty, so its note must come from the other field.
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("waypoints.csv")),
                       "lat,lon,name,desc,comment\n"
                       "50.9206001,14.1687002,\"Hütte & Co, \"\"Süd\"\"\",Beschreibung,Kommentar\n"
                       "50.8637003,14.1665004,Řeka,,nur Notiz\n"));
    const QString gpx = dir.filePath(QStringLiteral("gpsbabel.gpx"));
    // transform,trk=wpt,del turns the first CSV into a track and drops its waypoints. split=10m
    // cuts it at the long gaps, and trk2seg joins the pieces back into one track of three
    // segments. The second input then adds the waypoints.
    QVERIFY(gpsbabel({"-i", "unicsv", "-f", dir.filePath("track.csv"), "-x", "transform,trk=wpt,del", "-x",
                      "track,split=10m", "-x", "track,trk2seg", "-i", "unicsv", "-f", dir.filePath("waypoints.csv"),
                      "-o", "gpx,gpxver=" + version, "-F", gpx}));
    // Checks that gpsbabel really wrote the requested version, so each row tests what it names.
    QVERIFY(fileBytes(gpx).contains("version=\"" + version.toLatin1() + "\""));

    const GpxReadResult result = readGpx(gpx);
    QCOMPARE(result.status, GpxReadStatus::Read);

    // Segments and points as gpsbabel lists them: each segment a track of
    // its own, positions to nine decimals.
    QByteArray listing;
    // seg2trk lists each segment as a track of its own. prec=9 and grid=ddd give decimal degrees
    // to nine places, and "-F -" writes to standard output.
    QVERIFY(gpsbabel({"-t", "-i", "gpx", "-f", gpx, "-x", "track,seg2trk", "-o", "garmin_txt,prec=9,grid=ddd", "-F",
                      "-"},
                     &listing));
    QStringList runs;
    for (const QString& line : QString::fromLatin1(listing).split(u'\n')) {
        // Splitting even an empty line yields one field, so fields[0] always exists.
        const QStringList fields = line.trimmed().split(u'\t');
        // Each "Track" header opens a run. Trackpoint lines before the first header are ignored
        // because runs is still empty.
        if (fields[0] == u"Track")
            runs << QString();
        else if (fields[0] == u"Trackpoint" && !runs.isEmpty())
            runs.last() += (runs.last().isEmpty() ? QString() : QStringLiteral(", ")) + garminPosition(fields.value(1));
    }
    // Three runs, matching the 4, 1 and 3 points split by the hour gaps.
    QCOMPARE(runs.size(), 3);
    QCOMPARE(trackText(result.track), runs.join(QStringLiteral(" / ")));

    // Waypoints: gpsbabel keeps the table's description in <cmt> and its
    // comment in <desc>; the note is the first of them that is not empty.
    QVERIFY(gpsbabel({"-i", "gpx", "-f", gpx, "-x", "nuketypes,tracks,routes", "-o",
                      "xcsv,style=" + QString::fromLatin1(waypointStyle()), "-F", "-"},
                     &listing));
    QStringList waypoints;
    for (const QString& line : QString::fromUtf8(listing).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u'\t');
        waypoints << QStringLiteral("%1 [%2] %3 %4")
                         .arg(f.value(2), f.value(3).isEmpty() ? f.value(4) : f.value(3), degrees(f.value(0).toDouble()),
                              degrees(f.value(1).toDouble()));
    }
    // The track points were turned into a track, so only the two waypoints from the second CSV
    // remain.
    QCOMPARE(waypoints.size(), 2);
    QCOMPARE(waypointText(result.waypoints), waypoints.join(QStringLiteral("; ")));
}

void TestGpxFile::writtenBytes()
{
    // The first two summits appear in the expected text. The third with east 0 and the fourth with
    // north 95 do not.
    const SummitTable table = summitTable({
        summit("Kreuzbergland", "Nordkamm", "Großer Falkenstein", "Velký Sokolí kámen", "G", 12, 14.1455, 50.889),
        summit("", "Süd & Ost", "", QStringLiteral("Liščí <díra>\x07"), "", 1.5f, -0.5, -33.25),
        summit("Kreuzbergland", "Talgrund", "Jungfernsprung", "Panenský skok", "G", 7, 0, 50.9),
        summit("Kreuzbergland", "Talgrund", "Irrläufer", "", "W", 8, 14.2, 95),
    });
    // Coordinates are written with nine decimals, latitude first. The comment field joins the
    // non-empty area, part and number with " / ". With no German name, the Czech name becomes the
    // name and no desc is written. The control character is dropped and < > & are escaped. An
    // empty type writes no <type> element.
    const QString expected = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"Kartenauswertung %1.%2.%3\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
        "http://www.topografix.com/GPX/1/1/gpx.xsd\">\n"
        "  <wpt lat=\"50.889000000\" lon=\"14.145500000\">\n"
        "    <name>Großer Falkenstein</name>\n"
        "    <cmt>Kreuzbergland / Nordkamm / 12</cmt>\n"
        "    <desc>Velký Sokolí kámen</desc>\n"
        "    <type>G</type>\n"
        "  </wpt>\n"
        "  <wpt lat=\"-33.250000000\" lon=\"-0.500000000\">\n"
        "    <name>Liščí &lt;díra&gt;</name>\n"
        "    <cmt>Süd &amp; Ost / 1.5</cmt>\n"
        "  </wpt>\n"
        "</gpx>\n")
                                 .arg(versionMajor)
                                 .arg(versionMinor)
                                 .arg(versionRevision);
    QCOMPARE(QString::fromUtf8(gpxBytes(table)), expected);
    // Of the two summits missing from the output, unplaceableSummits counts only one.
    QCOMPARE(unplaceableSummits(table), 1);
}

void TestGpxFile::gpsbabelReadsWhatWeWrite()
{
    const SummitTable table = summitTable({
        summit("Kreuzbergland", "Nordkamm", "Großer Falkenstein", "Velký Sokolí kámen", "G", 1.5f, 14.145512345,
               50.889012345),
        summit("Kreuzbergland", "Talgrund", "", "Liščí díra", "G", 22, 14.1291, 50.9628),
        summit("Grenzweg", "", "Fels & <Turm> \"Süd\", Westseite", "", "P", 3, -70.123456789, -33.987654321),
        summit("Kreuzbergland", "Talgrund", "Jungfernsprung", "Panenský skok", "G", 7, 0, 0),
    });
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("gipfel.gpx"));
    QString error;
    // On failure the writer's error text is printed.
    QVERIFY2(writeGpx(table, path, &error), qPrintable(error));

    // Names through the oracle's usual CSV output.
    QByteArray csv;
    // The Name column is found through the unicsv header rather than by its position.
    QVERIFY(gpsbabel({"-i", "gpx", "-f", path, "-o", "unicsv", "-F", "-"}, &csv));
    QStringList lines = QString::fromUtf8(csv).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    const qsizetype nameColumn = csvFields(lines.takeFirst().trimmed()).indexOf(QStringLiteral("Name"));
    QVERIFY(nameColumn >= 0);
    QStringList names;
    for (const QString& line : lines)
        names << csvFields(line.trimmed()).value(nameColumn);
    // The summit at 0 0 is not written, so three names come back. The third name survives XML
    // escaping and then CSV quoting, which csvFields undoes.
    QCOMPARE(names, QStringList({"Großer Falkenstein", "Liščí díra", "Fels & <Turm> \"Süd\", Westseite"}));

    // Coordinates to 1E-7 degrees (unicsv writes six decimals; this style nine).
    QByteArray listing;
    QVERIFY(gpsbabel({"-i", "gpx", "-f", path, "-o", "xcsv,style=" + QString::fromLatin1(waypointStyle()), "-F", "-"},
                     &listing));
    const QStringList rows = QString::fromUtf8(listing).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 3);
    // Summit table indices 0 to 2, which gpsbabel lists in the same order.
    const int summits[] = {0, 1, 2};
    for (int i : summits) {
        const QStringList f = rows[i].split(u'\t');
        const Summit& s = table.entries[size_t(i)];
        QVERIFY2(std::abs(f.value(0).toDouble() - s.GIPFELNORD) < 1e-7, qPrintable(rows[i]));
        QVERIFY2(std::abs(f.value(1).toDouble() - s.GIPFELOST) < 1e-7, qPrintable(rows[i]));
        QCOMPARE(f.value(2), s.displayName());
    }

    // Loaded back, they are waypoints at the same places.
    const GpxReadResult back = readGpx(path);
    QCOMPARE(back.status, GpxReadStatus::Read);
    QCOMPARE(back.waypoints.count, 3);
    for (int i : summits) {
        // Waypoint entries start at 1, so summit i is waypoint i + 1.
        const Waypoint& w = back.waypoints.entries[size_t(i + 1)];
        const Summit& s = table.entries[size_t(i)];
        QCOMPARE(w.name, s.displayName());
        // Nine written decimals round by at most 5e-10, which is within the 1e-9 tolerance.
        QVERIFY(std::abs(w.latitude - s.GIPFELNORD) < 1e-9);
        QVERIFY(std::abs(w.longitude - s.GIPFELOST) < 1e-9);
    }
    // The number 1.5 keeps its fraction in the note read back from <cmt>.
    QCOMPARE(back.waypoints.entries[1].note, QStringLiteral("Kreuzbergland / Nordkamm / 1.5"));
}

void TestGpxFile::failedSaveKeepsTarget()
{
    const SummitTable table = summitTable({summit("A", "B", "C", "", "G", 1, 14.1, 50.9)});
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    const QString inMissingFolder = dir.filePath(QStringLiteral("weg/gipfel.gpx"));
    QString error;
    // The parent folder does not exist, so the write fails with an error text and creates nothing
    // at the target.
    QVERIFY(!writeGpx(table, inMissingFolder, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(inMissingFolder));

    // The target path is an existing folder with content, so the write must fail without touching
    // it.
    const QString folder = dir.filePath(QStringLiteral("ordner.gpx"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/inhalt")));
    QVERIFY(!writeGpx(table, folder, &error));
    QVERIFY(QFileInfo(folder + QStringLiteral("/inhalt")).isDir());
    // Files and Hidden list only files, not the folder, so this shows no leftover file, hidden or
    // not, in the test directory.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(gpxWriteFailedMessage(QStringLiteral("/daten/g.gpx")),
             QStringLiteral("Die Gipfelliste konnte nicht als GPX-Datei in „/daten/g.gpx“ gespeichert werden."));
}

void TestGpxFile::exampleTrackLiesOnTheExampleMap()
{
    const GpxReadResult result = readGpx(QStringLiteral(KARTE_EXAMPLES "/beispieltrack.gpx"));
    QCOMPARE(result.status, GpxReadStatus::Read);
    // A clean read yields no message even when the file name is empty.
    QCOMPARE(gpxReadMessage(result, QString()), QString());
    QCOMPARE(trackText(result.track).count(u'/'), 1); // two segments
    QVERIFY(result.waypoints.count >= 6);

    const CalibrationReadResult calibration = calibrationfile::readCalibrationFile(QStringLiteral(KARTE_EXAMPLES "/beispielkarte.cal"));
    // The example calibration must read successfully before it is applied.
    QVERIFY(calibration.values);
    CalibrationRecord record;
    calibrationfile::applyCalibration(record, *calibration.values);
    auto onMap = [&record](double latitude, double longitude) {
        // inverse takes the longitude first. An empty result counts as off the map, and so does
        // any point outside 0 to 3000 by 0 to 2200 in image coordinates.
        const std::optional<ImagePoint> p = calibration::inverse(record, longitude, latitude);
        return p && p->x >= 0 && p->x < 3000 && p->y >= 0 && p->y < 2200;
    };
    for (int i = 1; i <= result.track.count; ++i) {
        const TrackPoint& p = result.track.entries[size_t(i)];
        // Break entries at 0 0 have no place on the map and are skipped.
        QVERIFY((p.latitude == 0 && p.longitude == 0) || onMap(p.latitude, p.longitude));
    }
    for (int i = 1; i <= result.waypoints.count; ++i) {
        const Waypoint& w = result.waypoints.entries[size_t(i)];
        QVERIFY2(onMap(w.latitude, w.longitude), qPrintable(w.name));
        // Each waypoint in the example must also carry both a name and a note.
        QVERIFY(!w.name.isEmpty() && !w.note.isEmpty());
    }
}

// Runs the tests with a QCoreApplication and no GUI. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestGpxFile)
#include "tst_gpxfile.moc"
