/*
 * Reads GPX files into the track and waypoint tables and writes the summit list as GPX 1.1
 * waypoints, with German messages for both directions. Reading streams the file through an
 * XmlInputGuard into a QXmlStreamReader. readGpx first walks the prolog up to the root element and
 * checks the declared encoding; GpxParser then collects track and route runs and waypoints;
 * finally the runs are thinned and stored in the track table. A fault is classed by whether the
 * XML was broken, cut short by the guard or simply ended, and every fault empties the waypoint
 * table again. Writing builds the whole document as one string, escapes each text for XML, and
 * saves it atomically.
 */
#include "core/files/gpxfile.h"

#include "core/files/atomicfile.h"
#include "core/files/trackthinning.h"
#include "core/files/xmlinputguard.h"
#include "core/state/numberformat.h"
#include "core/state/version.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <charconv>
#include <cmath>
#include <vector>

namespace karte {

namespace {

// A number from an attribute value, blanks around it allowed. QStringView's
// own toDouble goes through the locale machinery and took a third of the
// reading time; from_chars on the ASCII copy reads the same numbers.
bool numberOf(QStringView text, double& value)
{
    // Blanks around the number are allowed, as in lat=" 51.5 ".
    text = text.trimmed();
    if (text.startsWith(u'+'))
        text = text.sliced(1); // from_chars takes no "+"
    char ascii[64];
    if (text.size() > qsizetype(sizeof ascii)) { // more digits than GPS devices write
        bool ok = false;
        value = text.toDouble(&ok);
        return ok;
    }
    // This check comes after the length test; an empty or all-blank value is no number.
    if (text.isEmpty())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Any non-ASCII character refuses the number, and so does a second '+': "++5" loses one
        // '+' above and fails here.
        if (c >= 0x80 || (i == 0 && c == '+'))
            return false;
        ascii[i] = char(c);
    }
    const char* end = ascii + text.size();
    const std::from_chars_result read = std::from_chars(ascii, end, value);
    // The whole text must be consumed: "51.5N" stops at N and is refused.
    return read.ec == std::errc() && read.ptr == end;
}

// Latitude and longitude in degrees when both are numbers on the earth.
bool positionOf(const QXmlStreamAttributes& attributes, double& latitude, double& longitude)
{
    // Both values must parse and lie on the earth; lat="91" or a missing lon makes the point or
    // waypoint skipped.
    return numberOf(attributes.value(QLatin1StringView("lat")), latitude)
        && numberOf(attributes.value(QLatin1StringView("lon")), longitude) && std::abs(latitude) <= 90
        && std::abs(longitude) <= 180;
}

// Walks the gpx element. Element names are local names (the reader runs
// without namespace processing, so name() is the part after any prefix and
// an undeclared prefix is no fault); what is not a track, route or waypoint
// is passed over whole, extensions included.
class GpxParser {
public:
    GpxParser(QXmlStreamReader& xml, GpxReadResult& result) : _xml(xml), _result(result) {}

    // From the gpx start element to its end element, or to a fault.
    void readGpx()
    {
        // Unknown elements at the top level, such as metadata or extensions, are skipped with all
        // their content.
        while (_xml.readNextStartElement()) {
            const QStringView name = _xml.name();
            if (name == u"wpt")
                readWaypoint();
            else if (name == u"trk")
                readTrack();
            else if (name == u"rte")
                readRun(u"rtept");
            else
                _xml.skipCurrentElement();
        }
    }

    // Returned by reference so that readGpx can thin the runs in place.
    std::vector<TrackRun>& runs() { return _runs; }

private:
    void readTrack()
    {
        // Only trkseg children are read; a track's name and extensions are skipped whole.
        while (_xml.readNextStartElement()) {
            if (_xml.name() == u"trkseg")
                readRun(u"trkpt");
            else
                _xml.skipCurrentElement();
        }
    }

    // A trkseg or rte: its points in order; the rest (ele, time, extensions,
    // a route's name) is passed over.
    void readRun(QStringView pointName)
    {
        TrackRun run;
        while (_xml.readNextStartElement()) {
            if (_xml.name() == pointName) {
                double latitude = 0;
                double longitude = 0;
                // A point at exactly 0, 0 is counted as skipped, because in the table it would
                // mark a segment break.
                if (positionOf(_xml.attributes(), latitude, longitude) && (latitude != 0 || longitude != 0))
                    run.push_back(TrackPoint::at(longitude, latitude));
                else
                    ++_result.skippedPoints;
            }
            // Runs for every child, taken or not, to move past the point's own children such as
            // ele and time to its end tag.
            _xml.skipCurrentElement();
        }
        // A run without good points adds nothing, so no empty segment appears between two breaks.
        if (!run.empty())
            _runs.push_back(std::move(run));
    }

    void readWaypoint()
    {
        double latitude = 0;
        double longitude = 0;
        // A bad position skips the whole waypoint, its texts included.
        if (!positionOf(_xml.attributes(), latitude, longitude)) {
            ++_result.skippedPoints;
            _xml.skipCurrentElement();
            return;
        }
        WaypointTable& table = _result.waypoints;
        // The table is checked only after the position proved good, so waypointsLeftOut counts
        // only good waypoints and bad ones stay in skippedPoints.
        if (table.count >= WaypointTable::capacity) {
            ++_result.waypointsLeftOut;
            _xml.skipCurrentElement();
            return;
        }
        QString name;
        QString comment;
        QString description;
        // IncludeChildElements collects the text of any markup inside name, cmt or desc instead of
        // raising an error.
        while (_xml.readNextStartElement()) {
            const QStringView element = _xml.name();
            if (element == u"name")
                name = _xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (element == u"cmt")
                comment = _xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (element == u"desc")
                description = _xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else
                _xml.skipCurrentElement();
        }
        // Counted before indexing because the table is used 1-based: the first waypoint lands in
        // entries[1].
        ++table.count;
        Waypoint& w = table.entries[static_cast<size_t>(table.count)];
        w.latitude = latitude;
        w.longitude = longitude;
        // One line each, as a waypoint of the track file has.
        w.name = name.simplified();
        comment = comment.simplified();
        // The note is the cmt; only an empty or all-blank cmt falls back to desc.
        w.note = comment.isEmpty() ? description.simplified() : comment;
    }

    QXmlStreamReader& _xml;
    GpxReadResult& _result;
    std::vector<TrackRun> _runs;
};

// Maps the guard's reason for stopping the input to the refusal reported; Stop::None gives
// GpxRefusal::None.
GpxRefusal refusalOf(XmlInputGuard::Stop stop)
{
    switch (stop) {
    case XmlInputGuard::Stop::DocumentType:
        return GpxRefusal::DocumentType;
    case XmlInputGuard::Stop::LongProlog:
        return GpxRefusal::LongProlog;
    case XmlInputGuard::Stop::ManyAttributes:
        return GpxRefusal::ManyAttributes;
    case XmlInputGuard::Stop::None:
        break;
    }
    return GpxRefusal::None;
}

// "1 Trackpunkt" / "2 Trackpunkte" and the like.
QString counted(int64_t n, const char* one, const char* many)
{
    // n == 1 picks the singular: counted(1, …) gives "1 Punkt ohne …", counted(3, …) gives "3
    // Punkte ohne …".
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? one : many);
}

// Text for XML: markup characters escaped, characters that XML 1.0 cannot
// hold at all (most control characters, lone surrogates, U+FFFE, U+FFFF)
// left out; a carriage return as a reference, since a reader would turn a
// literal one into a line feed.
QString xmlEscaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // A valid surrogate pair is copied whole, so characters beyond U+FFFF survive; a lone
        // surrogate falls to the next branch and is dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF || (u < 0x20 && u != '\t' && u != '\n' && u != '\r')) {
            continue;
        } else if (u == '&') {
            out += u"&amp;";
        } else if (u == '<') {
            out += u"&lt;";
        } else if (u == '>') {
            out += u"&gt;";
        } else if (u == '"') {
            // Quotes are escaped because this also fills the creator attribute, which stands in
            // double quotes.
            out += u"&quot;";
        } else if (u == '\r') {
            out += u"&#13;";
        } else {
            out += c;
        }
    }
    return out;
}

bool isPlaceable(const Summit& s)
{
    // Used both to leave a summit out of the GPX and to count the ones left out, so the two agree.
    return std::abs(s.GIPFELNORD) <= 90 && std::abs(s.GIPFELOST) <= 180;
}

// Degrees to 9 decimals (about 0.1 mm), never in exponent form.
QString coordinate(double degrees)
{
    // Turns -0.0 into 0.0, which would otherwise print as "-0.000000000".
    return QString::number(degrees == 0 ? 0.0 : degrees, 'f', 9);
}

void appendElement(QString& out, const char* name, const QString& text)
{
    const QString escaped = xmlEscaped(text);
    // The escaped text is tested, so a text made only of dropped control characters also gives no
    // element.
    if (escaped.isEmpty())
        return;
    out += QStringLiteral("    <%1>%2</%1>\n").arg(QLatin1StringView(name), escaped);
}

} // namespace

GpxReadResult readGpx(const QString& path)
{
    QFile file(path);
    // On failure, detail holds Qt's error text and line stays 0.
    if (!file.open(QIODevice::ReadOnly)) {
        GpxReadResult result;
        result.status = GpxReadStatus::CannotOpen;
        result.detail = file.errorString();
        return result;
    }
    return readGpx(file);
}

GpxReadResult readGpx(QIODevice& device)
{
    GpxReadResult result;
    XmlInputGuard guard(device);
    QXmlStreamReader xml(&guard);
    xml.setNamespaceProcessing(false);
    // No entity is ever expanded beyond the five of XML itself; documents
    // that declare any are refused anyway (document type).
    xml.setEntityExpansionLimit(0);

    // Waypoints go into the new table as they are read; a fault empties it again.
    auto refuse = [&](GpxRefusal refusal) {
        result.status = GpxReadStatus::Refused;
        result.refusal = refusal;
        result.line = xml.lineNumber();
        result.waypoints.count = 0;
        // The result is moved out, so each call of refuse is the last act of a return.
        return std::move(result);
    };

    bool rootSeen = false;
    // Reads only up to the first start element; the loop also ends at the end of input, leaving
    // rootSeen false.
    while (!rootSeen && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartDocument:
            // The declared encoding is checked before any markup is read; its name goes into
            // detail for logs.
            if (!guard.declaredEncodingIsSafe(xml.documentEncoding())) {
                result.detail = xml.documentEncoding().toString();
                return refuse(GpxRefusal::Encoding);
            }
            break;
        case QXmlStreamReader::DTD: // the guard ends the input before one; should it not
            return refuse(GpxRefusal::DocumentType);
        case QXmlStreamReader::StartElement:
            rootSeen = true;
            break;
        default:
            break;
        }
    }

    GpxParser parser(xml, result);
    if (rootSeen) {
        // Told before the name check, so the guard learns the root has begun even when it is not
        // gpx.
        guard.rootElementStarted();
        // A root other than gpx ends reading at once with NotGpx and the line of that root.
        if (xml.name() != u"gpx") {
            result.status = GpxReadStatus::NotGpx;
            result.line = xml.lineNumber();
            return result;
        }
        parser.readGpx();
    }

    if (xml.hasError() || !rootSeen) {
        // endedEarly holds when the input ran out, either as a premature end or, with no root,
        // without any error. A file of only a prolog and comments gives NotGpx; the same prolog
        // cut short by the guard gives LongProlog.
        const bool endedEarly = xml.error() == QXmlStreamReader::PrematureEndOfDocumentError || !xml.hasError();
        // A guard stop explains an early end, so it wins over BrokenOff and NotGpx; a real syntax
        // error still reads as NotXml.
        if (guard.stop() != XmlInputGuard::Stop::None && endedEarly)
            return refuse(refusalOf(guard.stop()));
        result.status = !endedEarly ? GpxReadStatus::NotXml
                        : rootSeen  ? GpxReadStatus::BrokenOff
                                    : GpxReadStatus::NotGpx;
        result.line = xml.lineNumber();
        result.detail = xml.errorString();
        result.waypoints.count = 0;
        return result;
    }

    std::vector<TrackRun>& runs = parser.runs();
    // The runs are thinned in place to fit the track table, and the counts thinning reports are
    // copied for the message.
    const TrackThinning thinning = thinTrack(runs, TrackTable::capacity);
    result.mergedPoints = thinning.mergedPoints;
    result.droppedRuns = thinning.droppedRuns;
    result.droppedRunPoints = thinning.droppedRunPoints;
    storeTrack(runs, result.track);
    result.status = GpxReadStatus::Read;
    return result;
}

QString gpxReadMessage(const GpxReadResult& result, const QString& path)
{
    const QString file = QDir::toNativeSeparators(path);
    const QString line = QString::number(result.line);
    switch (result.status) {
    case GpxReadStatus::CannotOpen:
        return QStringLiteral("Die GPX-Datei „%1“ konnte nicht gelesen werden.").arg(file);
    case GpxReadStatus::NotXml:
        return QStringLiteral("Die GPX-Datei „%1“ ist unlesbar (Zeile %2).").arg(file, line);
    case GpxReadStatus::NotGpx:
        return QStringLiteral("Die Datei „%1“ ist keine GPX-Datei (Zeile %2).").arg(file, line);
    case GpxReadStatus::BrokenOff:
        return QStringLiteral("Die GPX-Datei „%1“ bricht in Zeile %2 ab.").arg(file, line);
    case GpxReadStatus::Refused:
        switch (result.refusal) {
        case GpxRefusal::DocumentType:
            return QStringLiteral("Die GPX-Datei „%1“ enthält eine Dokumenttyp-Deklaration (Zeile %2); "
                                  "solche Dateien werden nicht gelesen.")
                .arg(file, line);
        case GpxRefusal::LongProlog:
            return QStringLiteral("Die Datei „%1“ ist keine GPX-Datei: bis Zeile %2 beginnt kein Element.")
                .arg(file, line);
        case GpxRefusal::ManyAttributes:
            return QStringLiteral("Die GPX-Datei „%1“ enthält ein Element mit mehr als %3 Attributen (Zeile %2); "
                                  "sie wird nicht gelesen.")
                .arg(file, line)
                .arg(XmlInputGuard::attributeLimit);
        // Encoding and None both fall through to the encoding sentence below.
        case GpxRefusal::Encoding:
        case GpxRefusal::None:
            break;
        }
        return QStringLiteral("Die GPX-Datei „%1“ ist in einer Zeichenkodierung geschrieben, die nicht gelesen "
                              "wird (Zeile %2).")
            .arg(file, line);
    case GpxReadStatus::Read:
        break;
    }

    // Thinning sentences come first, then skipped points, then waypoints left out, which is why
    // the cuts are passed in two calls.
    QStringList sentences =
        trackCutsMessages(TrackCuts{result.mergedPoints, result.droppedRuns, result.droppedRunPoints, 0});
    if (result.skippedPoints > 0)
        sentences << counted(result.skippedPoints, "Punkt ohne gültige Position wurde",
                             "Punkte ohne gültige Position wurden")
                         + QStringLiteral(" übersprungen.");
    sentences << trackCutsMessages(TrackCuts{0, 0, 0, result.waypointsLeftOut});
    return sentences.join(QLatin1Char('\n'));
}

QByteArray gpxBytes(const SummitTable& table)
{
    QString out;
    out += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    const QString creator = QStringLiteral("Kartenauswertung %1.%2.%3")
                                .arg(plainForm(versionMajor), plainForm(versionMinor), plainForm(versionRevision));
    out += QStringLiteral("<gpx version=\"1.1\" creator=\"%1\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
                          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                          "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
                          "http://www.topografix.com/GPX/1/1/gpx.xsd\">\n")
               .arg(xmlEscaped(creator));
    // The count is clipped to the array, so a count above its size reads no further than the
    // array.
    const int count = std::min<int>(table.count, int(table.entries.size()));
    for (int i = 0; i < count; ++i) {
        const Summit& s = table.entries[static_cast<size_t>(i)];
        // GIPFELOST 0 leaves a summit out without notice; unplaceable ones are left out too but
        // are counted by unplaceableSummits.
        if (s.GIPFELOST == 0 || !isPlaceable(s))
            continue;
        out += QStringLiteral("  <wpt lat=\"%1\" lon=\"%2\">\n").arg(coordinate(s.GIPFELNORD), coordinate(s.GIPFELOST));
        QStringList place;
        // Area, sub-area and number are trimmed, and empty parts stay out of the join, for example
        // "Kreuzberg / 12" when the sub-area is blank.
        for (const QString& part : {s.GEBIET.trimmed(), s.TEILGEBIET.trimmed(), generalForm(s.GIPFELNR).trimmed()}) {
            if (!part.isEmpty())
                place << part;
        }
        // The order the GPX 1.1 schema requires: name, cmt, desc, …, type.
        appendElement(out, "name", s.displayName());
        appendElement(out, "cmt", place.join(QStringLiteral(" / ")));
        // desc is written only when there is a German name, since the name element already carries
        // the Czech name otherwise.
        if (!s.GIPFELNAME_D.isEmpty())
            appendElement(out, "desc", s.GIPFELNAME_CZ);
        appendElement(out, "type", s.TYP);
        out += QStringLiteral("  </wpt>\n");
    }
    out += QStringLiteral("</gpx>\n");
    // UTF-8, matching the declaration on the first line of the document.
    return out.toUtf8();
}

int unplaceableSummits(const SummitTable& table)
{
    int n = 0;
    const int count = std::min<int>(table.count, int(table.entries.size()));
    for (int i = 0; i < count; ++i) {
        const Summit& s = table.entries[static_cast<size_t>(i)];
        // The same test as in gpxBytes: summits with GIPFELOST 0 are not counted.
        if (s.GIPFELOST != 0 && !isPlaceable(s))
            ++n;
    }
    return n;
}

bool writeGpx(const SummitTable& table, const QString& path, QString* error)
{
    return atomicfile::writeAtomically(path, gpxBytes(table), error);
}

QString gpxWriteFailedMessage(const QString& path)
{
    return QStringLiteral("Die Gipfelliste konnte nicht als GPX-Datei in „%1“ gespeichert werden.")
        .arg(QDir::toNativeSeparators(path));
}

} // namespace karte
