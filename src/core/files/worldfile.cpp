/*
 * Parses world files and the coordinate system files beside a map, and writes them. `read` takes
 * six blank-separated numbers, which `toGeoTransform` turns from pixel-centre values into a
 * corner-based transform and `fromGeoTransform` turns back. `crsOfText` sorts a coordinate system
 * text into None, Wgs84 or Other by trying whole identifiers, then PROJ strings, then a WKT
 * keyword. `crsBesideMap` asks the .aux.xml first and the .prj only when that yields None.
 * `unitsOf` joins a transform with that answer, and the byte functions write the three files.
 */
#include "core/files/worldfile.h"

#include "core/files/besidemap.h"
#include "core/files/decimalnumber.h"

#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace karte::worldfile {

namespace {

// Only this head of a world file is read, so six numbers that do not all start within it read as
// TooFewValues or BadValue.
constexpr qint64 maxWorldFileBytes = 64 * 1024;
// A coordinate system text is a few kilobytes at most; WKT 2 with every
// identifier stays under 10 KB.
constexpr qint64 maxCrsFileBytes = 1024 * 1024;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// On an empty path or a failed open, `opened` is false and the bytes are empty; the CRS readers
// then return None for them.
QByteArray readHead(const QString& path, qint64 limit, bool* opened)
{
    QFile file(path);
    *opened = !path.isEmpty() && file.open(QIODevice::ReadOnly);
    return *opened ? file.read(limit) : QByteArray();
}

// Upper case with everything but letters and digits dropped: "WGS 84",
// "WGS_84" and "wgs84" all become "WGS84".
QByteArray squeezed(QByteArrayView text)
{
    // Bytes outside ASCII letters and digits are dropped as well, so "GCS_WGS_1984" becomes
    // "GCSWGS1984".
    QByteArray out;
    out.reserve(text.size());
    for (char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
            out += c;
        else if (c >= 'a' && c <= 'z')
            out += char(c - 'a' + 'A');
    }
    return out;
}

bool isWordChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// A WKT keyword: letters, digits and "_" (GEOGCS, LOCAL_CS, PROJCRS).
bool isKeyword(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isWordChar);
}

bool isWgs84Name(QByteArrayView name)
{
    const QByteArray s = squeezed(name);
    // WKT 1 ("WGS 84", "WGS_1984"), ESRI ("GCS_WGS_1984", "D_WGS_1984"),
    // WKT 2 ("World Geodetic System 1984 ensemble", realisations "(G1762)").
    return s == "WGS84" || s == "WGS1984" || s == "GCSWGS1984" || s == "DWGS1984"
           || s.startsWith("WORLDGEODETICSYSTEM1984");
}

// The first quoted text after `keyword[` (keyword in upper case, matched
// without regard to case), or nullopt when there is none.
std::optional<QByteArray> quotedAfter(const QByteArray& upper, const QByteArray& original, QByteArrayView keyword)
{
    // `upper` and `original` have the same length (toUpper maps byte for byte), so an index found
    // in `upper` cuts the name out of `original` with its case intact. A whole keyword followed by
    // a bracket but no quote ends the search with nullopt; one followed by no bracket lets it go
    // on. In "TDATUM[\"x\"],DATUM[\"WGS_1984\"]" the first hit follows 'T' and is passed over, and
    // the second gives WGS_1984.
    qsizetype at = 0;
    while ((at = upper.indexOf(keyword, at)) >= 0) {
        // A whole keyword: not the tail of a longer one (DATUM in TDATUM).
        const bool wordStart = at == 0 || !isWordChar(upper[at - 1]);
        qsizetype i = at + keyword.size();
        at = i;
        if (!wordStart)
            continue;
        while (i < upper.size() && isSpace(upper[i]))
            ++i;
        if (i >= upper.size() || (upper[i] != '[' && upper[i] != '('))
            continue;
        ++i;
        while (i < upper.size() && isSpace(upper[i]))
            ++i;
        if (i >= upper.size() || upper[i] != '"')
            return std::nullopt;
        const qsizetype end = original.indexOf('"', i + 1);
        if (end < 0)
            return std::nullopt;
        return original.mid(i + 1, end - i - 1);
    }
    return std::nullopt;
}

CrsKind crsOfWkt(const QByteArray& text, const QByteArray& upper, QByteArrayView keyword)
{
    // `keyword` is the whole upper-cased text before the first bracket, so it must equal one of
    // these exactly.
    static const QByteArrayView geographic[] = {"GEOGCS", "GEOGCRS", "GEODCRS", "GEOGRAPHICCRS", "GEODETICCRS"};
    bool isGeographic = false;
    for (QByteArrayView k : geographic)
        isGeographic = isGeographic || keyword == k;
    if (!isGeographic)
        return CrsKind::Other; // projected, compound, local, vertical, bound …
    // A geodetic CRS may be geocentric: metres, not degrees.
    if (squeezed(upper).contains("CSCARTESIAN"))
        return CrsKind::Other;
    // The datum decides; WKT 2 may give an ensemble instead.
    for (QByteArrayView datum :
         {QByteArrayView("DATUM"), QByteArrayView("GEODETICDATUM"), QByteArrayView("ENSEMBLE")}) {
        if (const std::optional<QByteArray> name = quotedAfter(upper, text, datum))
            return isWgs84Name(*name) ? CrsKind::Wgs84 : CrsKind::Other;
    }
    // No datum given: the system's own name.
    const std::optional<QByteArray> name = quotedAfter(upper, text, keyword);
    return name && isWgs84Name(*name) ? CrsKind::Wgs84 : CrsKind::Other;
}

CrsKind crsOfProj(const QByteArray& upper)
{
    // simplified() collapses every run of blanks into one space, so splitting on ' ' yields the
    // tokens. "+proj=longlat +datum=WGS84 +no_defs" gives Wgs84. The WGS84 test comes before the
    // general "+DATUM=" test, which would otherwise count it as a shift. A towgs84 of only zeros
    // does not count as a shift.
    const QList<QByteArray> parts = upper.simplified().split(' ');
    bool longLat = false, wgs84 = false, shifted = false;
    for (const QByteArray& part : parts) {
        if (part == "+PROJ=LONGLAT" || part == "+PROJ=LATLONG" || part == "+PROJ=LONLAT" || part == "+PROJ=LATLON")
            longLat = true;
        else if (part == "+DATUM=WGS84" || part == "+ELLPS=WGS84")
            wgs84 = true;
        else if (part.startsWith("+TOWGS84=") && part != "+TOWGS84=0,0,0" && part != "+TOWGS84=0,0,0,0,0,0,0")
            shifted = true;
        else if (part.startsWith("+DATUM=") || part.startsWith("+ELLPS=") || part.startsWith("+A=")
                 || part.startsWith("+PM=") || part.startsWith("+TO_METER=") || part == "+AXIS=NEU")
            shifted = true;
    }
    return longLat && wgs84 && !shifted ? CrsKind::Wgs84 : CrsKind::Other;
}

} // namespace

WorldFileReadResult read(const QByteArray& bytes)
{
    WorldFileReadResult result;
    // Skips the UTF-8 byte order mark.
    qsizetype pos = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    int line = 1;
    double numbers[6] = {};
    for (double& number : numbers) {
        // Blanks and line ends (CR LF, LF or CR) before the item.
        while (pos < bytes.size() && isSpace(bytes[pos])) {
            if (bytes[pos] == '\n' || (bytes[pos] == '\r' && (pos + 1 >= bytes.size() || bytes[pos + 1] != '\n')))
                ++line;
            ++pos;
        }
        if (pos >= bytes.size()) {
            result.status = WorldFileStatus::TooFewValues;
            result.line = line;
            return result;
        }
        // An item is the longest run of non-blank bytes, so "1,5" is one item and is handed to
        // decimalNumber whole.
        const qsizetype start = pos;
        while (pos < bytes.size() && !isSpace(bytes[pos]))
            ++pos;
        const std::optional<double> value = decimalNumber<double>(QByteArrayView(bytes).sliced(start, pos - start));
        if (!value) {
            result.status = WorldFileStatus::BadValue;
            result.line = line;
            return result;
        }
        number = *value;
    }
    const WorldFileValues values{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]};
    if (!toGeoTransform(values).isInvertible()) {
        result.status = WorldFileStatus::Singular;
        return result;
    }
    result.status = WorldFileStatus::Read;
    result.values = values;
    return result;
}

WorldFileReadResult readFile(const QString& path)
{
    bool opened = false;
    const QByteArray bytes = readHead(path, maxWorldFileBytes, &opened);
    if (!opened)
        return {};
    return read(bytes);
}

// Example: A = 0.001, B = 0, C = 10.0005 gives L0 = 10.0005 − 0.0005 − 0 = 10.0, the left edge of
// pixel (0, 0) rather than its centre.
GeoTransform toGeoTransform(const WorldFileValues& v)
{
    GeoTransform t;
    t.Lx = v.A;
    t.Bx = v.D;
    t.Ly = v.B;
    t.By = v.E;
    // In GDAL's order of operations, so that both give the same bits.
    t.L0 = v.C;
    t.L0 -= 0.5 * v.A;
    t.L0 -= 0.5 * v.B;
    t.B0 = v.F;
    t.B0 -= 0.5 * v.D;
    t.B0 -= 0.5 * v.E;
    return t;
}

WorldFileValues fromGeoTransform(const GeoTransform& t)
{
    // The halves are added back in a different order from toGeoTransform, so a round trip may
    // differ in the last bit.
    return {t.Lx, t.Bx, t.Ly, t.By, t.L0 + 0.5 * t.Lx + 0.5 * t.Ly, t.B0 + 0.5 * t.Bx + 0.5 * t.By};
}

CrsKind crsOfText(const QByteArray& raw)
{
    // The byte order mark is removed before trimming, so blanks after it still count as blank text
    // and give None.
    QByteArray text = raw.startsWith("\xEF\xBB\xBF") ? raw.mid(3) : raw;
    text = text.trimmed();
    if (text.isEmpty())
        return CrsKind::None;
    const QByteArray upper = text.toUpper();
    // Identifiers GDAL's SetFromUserInput takes for EPSG:4326.
    if (upper == "EPSG:4326" || upper == "URN:OGC:DEF:CRS:EPSG::4326" || upper == "URN:OGC:DEF:CRS:EPSG:6.6:4326"
        || upper == "OGC:CRS84" || upper == "CRS:84" || upper == "URN:OGC:DEF:CRS:OGC:1.3:CRS84"
        || upper == "HTTP://WWW.OPENGIS.NET/DEF/CRS/EPSG/0/4326" || upper == "WGS84")
        return CrsKind::Wgs84;
    // Any other identifier or URL is taken as some other system without further reading.
    if (upper.startsWith("EPSG:") || upper.startsWith("URN:") || upper.startsWith("HTTP"))
        return CrsKind::Other;
    if (upper.contains("+PROJ="))
        return crsOfProj(upper);
    const qsizetype bracket = upper.indexOf('[');
    // The bracket must follow a keyword; text beginning with "[" falls through to Other.
    if (bracket > 0) {
        const QByteArray keyword = upper.left(bracket).trimmed();
        if (isKeyword(keyword))
            return crsOfWkt(text, upper, keyword);
    }
    return CrsKind::Other;
}

CrsKind crsOfAuxXml(const QByteArray& bytes)
{
    QXmlStreamReader xml(bytes);
    // Only direct children of the root are looked at: readElementText consumes an SRS and
    // skipCurrentElement jumps over anything else.
    if (!xml.readNextStartElement() || xml.name() != u"PAMDataset")
        return CrsKind::None;
    CrsKind kind = CrsKind::None;
    while (xml.readNextStartElement()) {
        // An SRS whose text is blank gives None and so lets a later SRS decide; the first one that
        // names a system wins.
        if (xml.name() == u"SRS" && kind == CrsKind::None)
            kind = crsOfText(xml.readElementText(QXmlStreamReader::IncludeChildElements).toUtf8());
        else
            xml.skipCurrentElement();
    }
    // GDAL throws away a side file it cannot parse.
    if (xml.hasError())
        return CrsKind::None;
    return kind;
}

CrsKind crsBesideMap(const QString& mapPath, QString* decidedBy)
{
    if (decidedBy)
        decidedBy->clear();
    bool opened = false;
    // Whatever path findIgnoringCase yields, one that cannot be opened reads as no bytes and so as
    // None, which passes control to the .prj.
    const QString aux = besidemap::findIgnoringCase(besidemap::auxXmlPathFor(mapPath));
    CrsKind kind = crsOfAuxXml(readHead(aux, maxCrsFileBytes, &opened));
    QString path = aux;
    if (kind == CrsKind::None) {
        path = besidemap::findIgnoringCase(besidemap::prjPathFor(mapPath));
        kind = crsOfText(readHead(path, maxCrsFileBytes, &opened));
    }
    if (decidedBy && kind != CrsKind::None)
        *decidedBy = path;
    return kind;
}

WorldFileUnits unitsOf(const GeoTransform& t, CrsKind crs, int width, int height)
{
    if (crs == CrsKind::Other)
        return WorldFileUnits::OtherCrs;
    // Example: a corner at longitude 200° passes with Wgs84 beside the map, but gives OutOfRange
    // with None.
    const double lonLimit = crs == CrsKind::Wgs84 ? 360 : 180;
    const double w = width, h = height;
    // Only the four image corners (0, 0), (w, 0), (0, h) and (w, h) are passed through the
    // transform.
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, std::pair{w, 0.0}, std::pair{0.0, h}, std::pair{w, h}}) {
        const GeoPoint g = t.forward(x, y);
        // Written so that NaN fails too.
        if (!(std::fabs(g.longitude) <= lonLimit && std::fabs(g.latitude) <= 90))
            return WorldFileUnits::OutOfRange;
    }
    return WorldFileUnits::Degrees;
}

QByteArray worldFileBytes(const GeoTransform& t)
{
    const WorldFileValues v = fromGeoTransform(t);
    QByteArray bytes;
    // Written in the world file's line order A, D, B, E, C, F. With 17 significant digits, 0.1 is
    // written as "0.10000000000000001", and −0.0 compares equal to 0 and is written "0".
    for (double number : {v.A, v.D, v.B, v.E, v.C, v.F}) {
        // Zero without a sign; QByteArray::number writes "." in every locale.
        bytes += number == 0 ? QByteArray("0") : QByteArray::number(number, 'g', 17);
        bytes += "\r\n";
    }
    return bytes;
}

QByteArray prjBytes()
{
    return QByteArrayLiteral(
        "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563,"
        "AUTHORITY[\"EPSG\",\"7030\"]],AUTHORITY[\"EPSG\",\"6326\"]],PRIMEM[\"Greenwich\",0,"
        "AUTHORITY[\"EPSG\",\"8901\"]],UNIT[\"degree\",0.0174532925199433,AUTHORITY[\"EPSG\",\"9122\"]],"
        "AXIS[\"Latitude\",NORTH],AXIS[\"Longitude\",EAST],AUTHORITY[\"EPSG\",\"4326\"]]");
}

QByteArray auxXmlBytes()
{
    return QByteArrayLiteral("<PAMDataset>\n  <SRS>EPSG:4326</SRS>\n</PAMDataset>\n");
}

QByteArray prjBytes(const QString& wkt)
{
    // The text is written as given in UTF-8, with no escaping or line end added.
    return wkt.toUtf8();
}

QByteArray auxXmlBytes(const QString& wkt)
{
    // toHtmlEscaped turns the WKT's quotes and angle brackets into entities, which readElementText
    // in crsOfAuxXml turns back.
    return "<PAMDataset>\n  <SRS dataAxisToSRSAxisMapping=\"1,2\">" + wkt.toHtmlEscaped().toUtf8()
           + "</SRS>\n</PAMDataset>\n";
}

} // namespace karte::worldfile
