/*
 * Reads and writes OziExplorer .map calibration files. read splits the bytes into lines and checks
 * the signature, a version 2.x, a WGS 84 datum and one of three projections. It then collects up
 * to 30 point lines, either as degree control points (Latitude/Longitude) or as grid points (UTM,
 * Transverse Mercator), and picks up the projection setup and the image size. calibrationOf turns
 * degree points into an affine calibration, and fullCalibrationOf turns grid points into a
 * FullCalibration on one UTM grid. The two mapFileBytes overloads write a file in the same layout:
 * header lines, thirty point lines, projection setup and moving-map corner lines.
 */
#include "core/files/ozimapfile.h"

#include "core/calibration/calibrationmodel.h"
#include "core/calibration/fullcalibration.h"
#include "core/files/decimalnumber.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace karte::ozimapfile {

namespace {

// readFile reads no more than this many bytes; anything past it is never parsed.
constexpr qint64 maxFileBytes = 1024 * 1024;
// GDAL reads no more points than OziExplorer writes.
constexpr int maxPoints = 30;

// Compared without regard to case; the version number follows it on the first line.
constexpr QByteArrayView signature = "OziExplorer Map Data File Version ";

// The lines of the file without their ends (CR LF, LF or CR).
QList<QByteArrayView> splitLines(QByteArrayView bytes)
{
    // A CR LF pair ends one line, and a lone CR or LF each end one. "a\r\nb\rc\n" gives "a", "b",
    // "c", with no empty line after the last end. The views point into `bytes` and live only as
    // long as it does.
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        lines << bytes.sliced(start, i - start);
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        lines << bytes.sliced(start);
    return lines;
}

QByteArrayView trimmed(QByteArrayView text)
{
    // Only spaces and tabs are trimmed.
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

QList<QByteArrayView> fieldsOf(QByteArrayView line)
{
    QList<QByteArrayView> fields;
    qsizetype start = 0;
    // Splits at every comma, with no quoting: n commas give n + 1 fields, so an empty line still
    // gives one empty field. Example: "Point01,xy, 10 ,20" gives "Point01", "xy", "10", "20".
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ',') {
            fields << trimmed(line.sliced(start, i - start));
            start = i + 1;
        }
    }
    return fields;
}

bool startsWithIgnoringCase(QByteArrayView text, QByteArrayView prefix)
{
    return text.size() >= prefix.size() && text.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

bool equalsIgnoringCase(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// UTF-8 when the bytes are valid UTF-8, else Windows-1252, as the file's
// writers use one or the other.
QString decodeText(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Windows-1252 when this Qt build provides it, else Latin-1, which cannot fail.
    QStringDecoder windows1252("windows-1252");
    if (windows1252.isValid())
        return windows1252.decode(bytes);
    return QString::fromLatin1(bytes);
}

// "Point" with its number and a comma: Point01, Point7, point30.
bool isPointLine(QByteArrayView line)
{
    if (!startsWithIgnoringCase(line, "Point"))
        return false;
    // Starts right after the five letters of "Point". "Point07 ,xy" passes; "Point,xy" and
    // "Points,xy" do not.
    qsizetype i = 5;
    const qsizetype digitsStart = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9')
        ++i;
    if (i == digitsStart)
        return false;
    while (i < line.size() && line[i] == ' ')
        ++i;
    return i < line.size() && line[i] == ',';
}

// Usable has a pixel and a position, Blank is skipped, and Bad aborts the whole read.
enum class PointOutcome { Usable, Blank, Bad };

// Degrees and decimal minutes with a hemisphere letter; nullopt when a part
// is no number, out of range or the letter is neither of the two.
std::optional<double> angleOf(QByteArrayView degrees, QByteArrayView minutes, QByteArrayView hemisphere,
                              char positive, char negative, double limit)
{
    const std::optional<double> d = decimalNumber<double>(degrees);
    const std::optional<double> m = decimalNumber<double>(minutes);
    // A sign on the degrees would clash with the letter: GDAL adds the
    // minutes to a negative degree value, which is no position anyone meant.
    if (!d || !m || *d < 0 || *m < 0 || *m > 60)
        return std::nullopt;
    // Example: "50", "57.5", "N" gives 50 + 57.5/60 = 50.958333; with "S" the result is
    // -50.958333.
    double value = *d + *m / 60;
    if (equalsIgnoringCase(hemisphere, QByteArrayView(&negative, 1)))
        value = -value;
    else if (!equalsIgnoringCase(hemisphere, QByteArrayView(&positive, 1)))
        return std::nullopt;
    // Written as !(… <= limit) so that a NaN fails the check too.
    if (!(std::fabs(value) <= limit))
        return std::nullopt;
    return value;
}

// Grid coordinates beyond this (metres) are no position on the earth.
constexpr double maxGridMetres = 1e8;

PointOutcome pointOf(QByteArrayView line, OziProjection projection, OziGridPoint& point)
{
    // Fields by index: 2–3 pixel x and y; 6–8 latitude degrees, minutes and letter; 9–11 the same
    // for longitude; 13 zone; 14–15 east and north; 16 hemisphere.
    const QList<QByteArrayView> f = fieldsOf(line);
    auto blank = [&](qsizetype i) { return i >= f.size() || f[i].isEmpty(); };
    // Both pixel fields empty is how unused point slots look (see blankPointLine), so such a line
    // is skipped rather than refused.
    if (blank(2) && blank(3))
        return PointOutcome::Blank;
    // Twelve fields are the least that reach the longitude letter at index 11.
    if (f.size() < 12)
        return PointOutcome::Bad;
    const std::optional<double> x = decimalNumber<double>(f[2]);
    const std::optional<double> y = decimalNumber<double>(f[3]);
    if (!x || !y)
        return PointOutcome::Bad;
    point.pixel = {*x, *y};
    // The hemisphere letters are not counted, because unused slots still carry N and E. All four
    // numbers give degrees, some of them make the line Bad, and none means the grid fields must
    // carry the position.
    const int degreeFieldsGiven = int(!blank(6)) + int(!blank(7)) + int(!blank(9)) + int(!blank(10));
    if (degreeFieldsGiven == 4) {
        // Longitudes past 180° occur on maps across the date line.
        const std::optional<double> latitude = angleOf(f[6], f[7], f[8], 'N', 'S', 90);
        const std::optional<double> longitude = angleOf(f[9], f[10], f[11], 'E', 'W', 360);
        if (!latitude || !longitude)
            return PointOutcome::Bad;
        point.degrees = GeoPoint::at(*longitude, *latitude);
        return PointOutcome::Usable;
    }
    if (degreeFieldsGiven != 0)
        return PointOutcome::Bad;
    // Degrees left blank: the grid fields.
    if (blank(14) && blank(15))
        return PointOutcome::Blank;
    if (blank(14) || blank(15))
        return PointOutcome::Bad;
    const std::optional<double> east = decimalNumber<double>(f[14]);
    const std::optional<double> north = decimalNumber<double>(f[15]);
    if (!east || !north)
        return PointOutcome::Bad;
    // For this projection the grid fields hold decimal degrees, east first.
    if (projection == OziProjection::LatitudeLongitude) {
        // For this projection longitude and latitude in decimal degrees.
        if (!(std::fabs(*east) <= 360) || !(std::fabs(*north) <= 90))
            return PointOutcome::Bad;
        point.degrees = GeoPoint::at(*east, *north);
        return PointOutcome::Usable;
    }
    if (!(std::fabs(*east) <= maxGridMetres) || !(std::fabs(*north) <= maxGridMetres))
        return PointOutcome::Bad;
    point.grid = {*east, *north};
    if (projection == OziProjection::Utm) {
        if (!blank(13)) {
            const std::optional<double> zone = decimalNumber<double>(f[13]);
            // The zone must be a whole number from 1 to 60. A blank zone field leaves point.zone
            // as it was, and fullCalibrationOf treats zone 0 as naming no zone.
            if (!zone || *zone < 1 || *zone > 60 || *zone != std::floor(*zone))
                return PointOutcome::Bad;
            point.zone = int(*zone);
        }
        // Only N or S is accepted; a blank field leaves the hemisphere as it was.
        if (!blank(16)) {
            if (equalsIgnoringCase(f[16], "S"))
                point.south = true;
            else if (!equalsIgnoringCase(f[16], "N"))
                return PointOutcome::Bad;
        }
    }
    return PointOutcome::Usable;
}

// The five numbers after "Projection Setup".
std::optional<OziTransverseMercator> setupOf(QByteArrayView line)
{
    // Fields 1 to 5 in the order the writer puts them: latitude of origin, central meridian,
    // scale, false easting and false northing.
    const QList<QByteArrayView> f = fieldsOf(line);
    if (f.size() < 6)
        return std::nullopt;
    std::optional<double> v[5];
    for (int i = 0; i < 5; ++i) {
        v[i] = decimalNumber<double>(f[i + 1]);
        if (!v[i])
            return std::nullopt;
    }
    // The latitude must be at most 90, the meridian at most 360, the scale in (0, 10], and both
    // offsets within maxGridMetres. Every test also fails on NaN.
    if (!(std::fabs(*v[0]) <= 90) || !(std::fabs(*v[1]) <= 360) || !(*v[2] > 0 && *v[2] <= 10)
        || !(std::fabs(*v[3]) <= maxGridMetres) || !(std::fabs(*v[4]) <= maxGridMetres))
        return std::nullopt;
    return OziTransverseMercator{*v[0], *v[1], *v[2], *v[3], *v[4]};
}

// The two-point model for points that cannot be reference points as they
// are: a record takes a point at image column 0 for one not set. The model
// depends on pixel differences alone, so it is computed with both points
// moved right and its offsets moved back.
std::optional<CalibrationRecord> twoPointModel(const ControlPoint& p1, const ControlPoint& p2)
{
    // Tries shifts of 0, 1 and 2 columns. Example: columns 0 and 100 fail at shift 0, then compute
    // with 1 and 101. If every shift leaves a point at column 0, there is no model.
    for (int shift = 0; shift <= 2; ++shift) {
        CalibrationRecord r;
        r.cx1 = static_cast<float>(p1.pixel.x + shift);
        r.cy1 = static_cast<float>(p1.pixel.y);
        r.Lgrd1 = p1.degrees.longitude;
        r.Bgrd1 = p1.degrees.latitude;
        r.cx2 = static_cast<float>(p2.pixel.x + shift);
        r.cy2 = static_cast<float>(p2.pixel.y);
        r.Lgrd2 = p2.degrees.longitude;
        r.Bgrd2 = p2.degrees.latitude;
        if (r.cx1 == 0 || r.cx2 == 0)
            continue;
        if (!calibration::compute(r, singlePi()))
            return std::nullopt;
        // Takes the shift back: the origin moves by one column step per shifted column, so file
        // column x maps as column x + shift did.
        r.L0 += double(r.Lx) * shift;
        r.B0 += double(r.Bx) * shift;
        // The reference points go back to the file's own columns.
        r.cx1 = static_cast<float>(p1.pixel.x);
        r.cx2 = static_cast<float>(p2.pixel.x);
        return r;
    }
    return std::nullopt;
}

void setReferencePoints(CalibrationValues& v, const ControlPoint& p1, const ControlPoint& p2)
{
    v.cx1 = static_cast<float>(p1.pixel.x);
    v.cy1 = static_cast<float>(p1.pixel.y);
    v.Lgrd1 = p1.degrees.longitude;
    v.Bgrd1 = p1.degrees.latitude;
    v.cx2 = static_cast<float>(p2.pixel.x);
    v.cy2 = static_cast<float>(p2.pixel.y);
    v.Lgrd2 = p2.degrees.longitude;
    v.Bgrd2 = p2.degrees.latitude;
}

// "  50, 57.1234567890,N": whole degrees and minutes with ten decimals
// (1.7E-13 degrees), rounded once as a whole so that 59.99999999999 minutes
// carry into the degrees.
QString degreesAndMinutes(double value, char positive, char negative)
{
    constexpr qint64 perMinute = 10'000'000'000;
    // Rounds once, in units of 1e-10 minute. Example: 50.5 gives degrees 50 and minutes 30, so the
    // text is "  50, 30.0000000000,N". A value of 360° is 2.16e14 units, well inside qint64.
    const qint64 units = std::llround(std::fabs(value) * 60 * double(perMinute));
    const qint64 degrees = units / (60 * perMinute);
    const qint64 rest = units % (60 * perMinute);
    return QStringLiteral("%1,%2.%3,%4")
        .arg(degrees, 4)
        .arg(rest / perMinute, 3)
        .arg(rest % perMinute, 10, 10, QLatin1Char('0'))
        .arg(QLatin1Char(value < 0 ? negative : positive));
}

// The UTM zone whose Transverse Mercator setup this is, nullopt when none.
std::optional<GridChoice> utmOfSetup(const OziTransverseMercator& s)
{
    // Example: central meridian 9 gives (9 + 183) / 6 = 32. The setup counts as UTM only with
    // latitude of origin 0, scale 0.9996, false easting 500 000, false northing 0 (north) or 10
    // 000 000 (south), and a whole zone from 1 to 60.
    const double zone = (s.centralMeridian + 183) / 6;
    const bool south = s.falseNorthing == 10'000'000;
    if (s.latitudeOfOrigin != 0 || std::fabs(s.scale - 0.9996) > 1e-9 || s.falseEasting != 500'000
        || !(s.falseNorthing == 0 || south) || std::fabs(zone - std::round(zone)) > 1e-9 || zone < 0.5
        || zone > 60.5)
        return std::nullopt;
    return GridChoice::utm(int(std::lround(zone)), south);
}

QString number(double value)
{
    // German decimal comma, no trailing zeros.
    return QString::number(value, 'g', 12).replace(u'.', u',');
}

// The first and the last line of a written file, shared by both writers:
// the header up to the projection line, and the moving-map lines.
QStringList headerLines(const QString& imageFileName, const QString& projection)
{
    // The title is the name before its last dot, e.g. "karte.jpg" gives "karte". A dot at position
    // 0 keeps the whole name.
    const qsizetype dot = imageFileName.lastIndexOf(u'.');
    const QString title = dot > 0 ? imageFileName.left(dot) : imageFileName;
    // Nine lines, so the point lines follow the projection line, and read looks for both from the
    // sixth line on.
    return {
        QStringLiteral("OziExplorer Map Data File Version 2.2"),
        title,
        imageFileName,
        QStringLiteral("1 ,Map Code,"),
        QStringLiteral("WGS 84,WGS 84,   0.0000,   0.0000,WGS 84"),
        QStringLiteral("Reserved 1"),
        QStringLiteral("Reserved 2"),
        QStringLiteral("Magnetic Variation,,,E"),
        QStringLiteral("Map Projection,%1,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No").arg(projection),
    };
}

QString pointName(int i)
{
    // Numbered from 1 with two digits: 0 gives Point01, 29 gives Point30.
    return QStringLiteral("Point%1").arg(i + 1, 2, 10, QLatin1Char('0'));
}

QString blankPointLine(int i)
{
    // Pixel and degree fields hold only spaces, so read takes this line as Blank.
    return pointName(i) + QStringLiteral(",xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,"
                                         "           ,           ,N");
}

void appendTrailer(QStringList& lines, const QString& setup, const QList<ImagePoint>& corners,
                   const QList<GeoPoint>& cornerDegrees, const GeoTransform& t, int width, int height)
{
    lines << setup << QStringLiteral("Map Feature = MF ; Map Comment = MC     These follow if they exist")
          << QStringLiteral("Track File = TF      These follow if they exist")
          << QStringLiteral("Moving Map Parameters = MM?    These follow if they exist")
          << QStringLiteral("MM0,Yes") << QStringLiteral("MMPNUM,4");
    // Corners go in the order the callers pass them: top-left, top-right, bottom-right,
    // bottom-left. MMPXY writes whole pixels by truncation, and MMPLL writes longitude first with
    // ten decimals.
    for (int i = 0; i < 4; ++i)
        lines << QStringLiteral("MMPXY,%1,%2,%3").arg(i + 1).arg(qint64(corners[i].x)).arg(qint64(corners[i].y));
    for (int i = 0; i < 4; ++i) {
        lines << QStringLiteral("MMPLL,%1,%2,%3")
                     .arg(i + 1)
                     .arg(cornerDegrees[i].longitude, 15, 'f', 10)
                     .arg(cornerDegrees[i].latitude, 15, 'f', 10);
    }
    // The program's ground scale: degrees of latitude per pixel, at
    // 10 000 km to 90 degrees.
    const double metresPerPixel = std::sqrt(t.Bx * t.Bx + t.By * t.By) * 10'000'000.0 / 90.0;
    lines << QStringLiteral("MM1B,%1").arg(metresPerPixel, 0, 'f', 6)
          << QStringLiteral("MOP,Map Open Position,0,0")
          << QStringLiteral("IWH,Map Image Width/Height,%1,%2").arg(width).arg(height);
}

QByteArray joined(const QStringList& lines)
{
    // UTF-8, with CR LF after every line including the last.
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

// An image position as OziExplorer writes it, whole pixels without a
// fraction, else up to three decimals.
QString pixelText(double value)
{
    // Examples: 12.5 becomes "12.500", then " 12.5"; 100 becomes "100.000", then "100." and "
    // 100"; 0 becomes "    0". rightJustified pads to five characters but never cuts a longer
    // text.
    QString text = QString::number(value, 'f', 3);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text.rightJustified(5);
}

} // namespace

OziMapReadResult read(const QByteArray& bytes)
{
    OziMapReadResult result;
    QByteArrayView all(bytes);
    // Skips a UTF-8 byte-order mark.
    if (all.startsWith("\xEF\xBB\xBF"))
        all = all.sliced(3);
    const QList<QByteArrayView> lines = splitLines(all);
    auto fail = [&](OziMapStatus status, int line, const QString& detail = {}) {
        result.status = status;
        result.line = line;
        result.detail = detail;
        result.points.clear();
        result.gridPoints.clear();
        return result;
    };

    if (lines.isEmpty() || !startsWithIgnoringCase(lines[0], signature))
        return fail(OziMapStatus::NotOziMap, 1);
    const QByteArrayView version = trimmed(lines[0].sliced(signature.size()));
    // Accepts "2" and any "2.…" such as "2.2"; any other version goes back as the detail.
    if (!(version == "2" || version.startsWith("2.")))
        return fail(OziMapStatus::UnsupportedVersion, 1, decodeText(version));
    if (lines.size() > 2) {
        // The image as named on the writer's system: C:\Karten\karte.jpg.
        const QString image = decodeText(trimmed(lines[2]));
        // lastIndexOf gives -1 when there is no separator, so +1 keeps the whole name.
        result.imageName = image.mid(qMax(image.lastIndexOf(u'\\'), image.lastIndexOf(u'/')) + 1);
    }
    // Without a fifth line there is no datum line; the result reports the line count.
    if (lines.size() < 5)
        return fail(OziMapStatus::TooFewPoints, int(lines.size()));
    // fieldsOf always yields one field, even for an empty line. Dropping spaces, hyphens and
    // underscores lets "WGS 84", "WGS-84" and "wgs_84" all match.
    const QByteArrayView datum = fieldsOf(lines[4]).constFirst();
    QByteArray squeezedDatum;
    for (char c : datum) {
        if (c != ' ' && c != '-' && c != '_')
            squeezedDatum += c;
    }
    if (!equalsIgnoringCase(squeezedDatum, "WGS84"))
        return fail(OziMapStatus::OtherDatum, 5, decodeText(datum));

    // The projection first: the setup line that a Transverse Mercator map
    // needs comes after its points.
    qsizetype projectionLine = -1;
    for (qsizetype i = 5; i < lines.size() && projectionLine < 0; ++i) {
        if (startsWithIgnoringCase(lines[i], "Map Projection,"))
            projectionLine = i;
    }
    if (projectionLine < 0)
        return fail(OziMapStatus::OtherProjection, 0);
    {
        const QList<QByteArrayView> f = fieldsOf(lines[projectionLine]);
        const QByteArrayView name = f.size() < 2 ? QByteArrayView() : f[1];
        if (equalsIgnoringCase(name, "Latitude/Longitude"))
            result.projection = OziProjection::LatitudeLongitude;
        else if (equalsIgnoringCase(name, "(UTM) Universal Transverse Mercator"))
            result.projection = OziProjection::Utm;
        else if (equalsIgnoringCase(name, "Transverse Mercator"))
            result.projection = OziProjection::TransverseMercator;
        else
            return fail(OziMapStatus::OtherProjection, int(projectionLine + 1), decodeText(name));
    }

    bool setupFound = false;
    int pointCount = 0;
    for (qsizetype i = 5; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        const int lineNumber = int(i + 1);
        // Once 30 usable points are read, further point lines fall through to the other branches,
        // match neither, and are ignored. Blank lines do not count toward the 30.
        if (isPointLine(line) && pointCount < maxPoints) {
            OziGridPoint point;
            switch (pointOf(line, result.projection, point)) {
            case PointOutcome::Bad:
                return fail(OziMapStatus::BadPoint, lineNumber);
            case PointOutcome::Usable:
                if (result.projection == OziProjection::LatitudeLongitude)
                    result.points << ControlPoint{point.pixel, *point.degrees};
                else
                    result.gridPoints << point;
                ++pointCount;
                break;
            case PointOutcome::Blank:
                break;
            }
        } else if (startsWithIgnoringCase(line, "Projection Setup,") && !setupFound) {
            setupFound = true;
            if (result.projection == OziProjection::TransverseMercator) {
                const std::optional<OziTransverseMercator> setup = setupOf(line);
                if (!setup)
                    return fail(OziMapStatus::BadProjectionSetup, lineNumber);
                result.setup = *setup;
            }
        } else if (startsWithIgnoringCase(line, "IWH,")) {
            const QList<QByteArrayView> f = fieldsOf(line);
            // The width and height are fields 2 and 3. Values that fail the checks are ignored and
            // leave the size as it was; fractions are truncated.
            const std::optional<double> w = f.size() > 3 ? decimalNumber<double>(f[2]) : std::nullopt;
            const std::optional<double> h = f.size() > 3 ? decimalNumber<double>(f[3]) : std::nullopt;
            if (w && h && *w >= 1 && *h >= 1 && *w <= 1e9 && *h <= 1e9) {
                result.imageWidth = int(*w);
                result.imageHeight = int(*h);
            }
        }
    }
    if (result.projection == OziProjection::TransverseMercator && !setupFound)
        return fail(OziMapStatus::BadProjectionSetup, 0);
    if (pointCount < 2)
        return fail(OziMapStatus::TooFewPoints, 0);
    result.status = OziMapStatus::Read;
    return result;
}

OziMapReadResult readFile(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return read(file.read(maxFileBytes));
}

std::optional<OziCalibration> calibrationOf(const QList<ControlPoint>& points)
{
    if (points.size() < 2)
        return std::nullopt;
    OziCalibration c;
    // Exactly two points use the two-point model; three or more are fitted, and the two points
    // farthest apart become the reference points.
    if (points.size() == 2) {
        const std::optional<CalibrationRecord> r = twoPointModel(points[0], points[1]);
        if (!r)
            return std::nullopt;
        c.transform = GeoTransform::fromRecord(*r);
        const std::optional<CalibrationValues> values = calibrationValuesOf(c.transform);
        if (!values)
            return std::nullopt;
        c.values = *values;
        setReferencePoints(c.values, points[0], points[1]);
        return c;
    }
    const std::optional<GeoTransform> fitted = affinefit::fit(points);
    if (!fitted)
        return std::nullopt;
    const std::optional<CalibrationValues> values = calibrationValuesOf(*fitted);
    if (!values)
        return std::nullopt;
    c.transform = *fitted;
    c.values = *values;
    const auto [first, second] = affinefit::farthestApart(points);
    setReferencePoints(c.values, points[first], points[second]);
    return c;
}

QByteArray mapFileBytes(const GeoTransform& t, const QString& imageFileName, int width, int height)
{
    QStringList lines = headerLines(imageFileName, QStringLiteral("Latitude/Longitude"));
    // Clockwise from the top-left: (0,0), (w,0), (w,h), (0,h).
    const QList<ImagePoint> corners{{0, 0}, {double(width), 0}, {double(width), double(height)}, {0, double(height)}};
    QList<GeoPoint> cornerDegrees;
    for (const ImagePoint& corner : corners)
        cornerDegrees << t.forward(corner.x, corner.y);
    // The first four slots carry the corners with their degrees, and the other twenty-six are
    // written blank.
    for (int i = 0; i < 30; ++i) {
        if (i < 4) {
            const GeoPoint& g = cornerDegrees[i];
            lines << QStringLiteral("%1,xy,%2,%3,in, deg,%4,%5, grid,   ,           ,           ,N")
                         .arg(pointName(i))
                         .arg(int(corners[i].x), 5)
                         .arg(int(corners[i].y), 5)
                         .arg(degreesAndMinutes(g.latitude, 'N', 'S'), degreesAndMinutes(g.longitude, 'E', 'W'));
        } else {
            lines << blankPointLine(i);
        }
    }
    // An empty setup, since the projection written is Latitude/Longitude.
    appendTrailer(lines, QStringLiteral("Projection Setup,,,,,,,,,,"), corners, cornerDegrees, t, width, height);
    return joined(lines);
}

std::shared_ptr<const FullCalibration> fullCalibrationOf(const OziMapReadResult& read, QString* error)
{
    auto fail = [error](const QString& why) -> std::shared_ptr<const FullCalibration> {
        if (error)
            *error = why;
        return nullptr;
    };
    // Only successful reads in UTM or Transverse Mercator with grid points can give a grid
    // calibration.
    if (read.status != OziMapStatus::Read || read.projection == OziProjection::LatitudeLongitude
        || read.gridPoints.isEmpty())
        return fail(QStringLiteral("Die Datei ist nicht in UTM oder Transverse Mercator."));
    std::optional<GridChoice> choice;
    if (read.projection == OziProjection::TransverseMercator) {
        // Transverse Mercator is taken only when its setup is exactly a UTM zone.
        choice = utmOfSetup(read.setup);
        if (!choice) {
            const OziTransverseMercator& s = read.setup;
            return fail(QStringLiteral("Ihre Transverse-Mercator-Projektion (Ursprungsbreite %1°, Mittelmeridian "
                                       "%2°, Maßstab %3, Ostverschiebung %4 m, Nordverschiebung %5 m) ist keine "
                                       "UTM-Zone; übernommen werden nur UTM-Zonen.")
                            .arg(number(s.latitudeOfOrigin), number(s.centralMeridian), number(s.scale),
                                 number(s.falseEasting), number(s.falseNorthing)));
        }
    } else {
        // The zone most points name (the first of them on a tie): a sheet
        // across a zone's edge may give a point in the next zone.
        int most = 0;
        // Points with degrees or with zone 0 do not vote. Example: zones 32, 32 and 33 choose 32.
        // On a tie the zone counted first stays, since the count must be strictly larger.
        for (const OziGridPoint& p : read.gridPoints) {
            if (p.degrees || p.zone == 0)
                continue;
            const GridChoice zone = GridChoice::utm(p.zone, p.south);
            const auto count = std::count_if(read.gridPoints.begin(), read.gridPoints.end(), [&](const OziGridPoint& q) {
                return !q.degrees && GridChoice::utm(q.zone, q.south) == zone;
            });
            if (count > most) {
                most = int(count);
                choice = zone;
            }
        }
        if (!choice) {
            // Every point in degrees: the zone they lie in.
            for (const OziGridPoint& p : read.gridPoints) {
                if (p.degrees) {
                    // The zone is proposed from the first point given in degrees.
                    choice = proposeUtm(*p.degrees);
                    break;
                }
            }
        }
        if (!choice)
            return fail(QStringLiteral("Ihre Kalibrierpunkte nennen keine UTM-Zone."));
    }
    QString why;
    const std::shared_ptr<const MapGrid> grid = MapGrid::create(*choice, &why);
    if (!grid)
        return fail(why);
    QList<ReferencePoint> points;
    for (const OziGridPoint& p : read.gridPoints) {
        std::optional<GridPoint> there;
        if (p.degrees) {
            // Points given in degrees are projected into the chosen grid.
            there = grid->toGrid(*p.degrees);
        } else if (read.projection == OziProjection::Utm && p.zone != 0
                   && GridChoice::utm(p.zone, p.south) != grid->choice()) {
            // A point in the next zone, as at a sheet across a zone's edge.
            const std::shared_ptr<const MapGrid> own = MapGrid::create(GridChoice::utm(p.zone, p.south));
            const std::optional<GeoPoint> degrees = own ? own->toDegrees(p.grid) : std::nullopt;
            there = degrees ? grid->toGrid(*degrees) : std::nullopt;
        } else {
            // Otherwise the point's coordinates are taken as they stand in the chosen grid.
            there = p.grid;
        }
        // Each point must map back to degrees, or the whole calibration is refused.
        if (!there || !grid->toDegrees(*there))
            return fail(QStringLiteral("Ein Kalibrierpunkt liegt außerhalb dessen, was %1 darstellen kann.")
                            .arg(grid->choice().displayName()));
        points.append({p.pixel, *there, true});
    }
    // The fit is the default for the number of points.
    auto full = std::make_shared<const FullCalibration>(grid, FullCalibration::defaultFit(points.size()), points);
    if (!full->isUsable())
        return fail(full->error());
    return full;
}

QByteArray mapFileBytes(const FullCalibration& c, const GeoTransform& bestAffine, const QString& imageFileName,
                        int width, int height)
{
    // UTM grids are written as Transverse Mercator with grid fields; every other grid is written
    // as Latitude/Longitude with the grid fields blank.
    const bool utm = c.grid().choice().kind == GridKind::Utm;
    QStringList lines =
        headerLines(imageFileName, utm ? QStringLiteral("Transverse Mercator") : QStringLiteral("Latitude/Longitude"));
    int written = 0;
    for (const ReferencePoint& p : c.points()) {
        // Disabled points and any point past the thirtieth are skipped.
        if (!p.enabled || written == 30)
            continue;
        const std::optional<GeoPoint> g = c.grid().toDegrees(p.grid);
        // Points without degrees are skipped; numbering by `written` leaves no gaps.
        if (!g)
            continue;
        QString gridFields = QStringLiteral(" grid,   ,           ,           ,N");
        if (utm) {
            gridFields = QStringLiteral(" grid,   ,%1,%2,%3")
                             .arg(p.grid.east, 15, 'f', 3)
                             .arg(p.grid.north, 15, 'f', 3)
                             .arg(QLatin1Char(c.grid().choice().south ? 'S' : 'N'));
        }
        lines << QStringLiteral("%1,xy,%2,%3,in, deg,%4,%5,%6")
                     .arg(pointName(written), pixelText(p.pixel.x), pixelText(p.pixel.y),
                          degreesAndMinutes(g->latitude, 'N', 'S'), degreesAndMinutes(g->longitude, 'E', 'W'),
                          gridFields);
        ++written;
    }
    for (int i = written; i < 30; ++i)
        lines << blankPointLine(i);

    const QList<ImagePoint> corners{{0, 0}, {double(width), 0}, {double(width), double(height)}, {0, double(height)}};
    QList<GeoPoint> cornerDegrees;
    for (const ImagePoint& corner : corners) {
        const std::optional<GeoPoint> g = c.forward(corner);
        // A corner that the full calibration cannot place takes the best affine's position.
        cornerDegrees << (g ? *g : bestAffine.forward(corner.x, corner.y));
    }
    QString setup = QStringLiteral("Projection Setup,,,,,,,,,,");
    if (utm) {
        const GridChoice& zone = c.grid().choice();
        // Example: zone 32 gives central meridian 6·32 − 183 = 9. These are exactly the values
        // utmOfSetup recognises, so the file reads back as the same zone.
        setup = QStringLiteral("Projection Setup,%1,%2,%3,%4,%5,,,,,")
                    .arg(0.0, 15, 'f', 9)
                    .arg(double(6 * zone.zone - 183), 15, 'f', 9)
                    .arg(0.9996, 15, 'f', 9)
                    .arg(500000.0, 15, 'f', 2)
                    .arg(zone.south ? 10000000.0 : 0.0, 15, 'f', 2);
    }
    // The ground scale in the trailer comes from the best affine, not from the grid.
    appendTrailer(lines, setup, corners, cornerDegrees, bestAffine, width, height);
    return joined(lines);
}

} // namespace karte::ozimapfile
