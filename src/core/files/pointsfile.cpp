/*
 * Reads and writes the reference points file in the georeferencer layout, and the one-word fit
 * file beside it. read splits the bytes into lines, checks the "#CRS: " line and the header,
 * builds the grid from the WKT, then turns each later non-blank line into a ReferencePoint, with
 * sourceY turned into an image row. readFile feeds read at most maximumBytes from disk. bytes
 * writes the same layout back with the residual columns, and write and writeFit pass their bytes
 * to atomicfile::writeAtomically. fitBytes is the one table of fit words, and readFit compares
 * against it.
 */
#include "core/files/pointsfile.h"

#include "core/files/atomicfile.h"

#include <QFile>
#include <QFileInfo>

#include <QLocale>

#include <cmath>
#include <limits>

namespace karte::pointsfile {

namespace {

// The most readFile takes from disk: 1 MiB.
constexpr qint64 maximumBytes = 1 << 20;
// Beyond any grid or image: 1E9 m is 25 times round the earth.
constexpr double largestValue = 1e9;

const QByteArray crsPrefix = QByteArrayLiteral("#CRS: ");
const QByteArray headerStart = QByteArrayLiteral("mapX,mapY,sourceX,sourceY");

// Only the failure fields are set; grid and points stay empty, so only a Read result carries them.
PointsFileRead failure(PointsFileStatus status, const QString& reason, int line = 0)
{
    PointsFileRead r;
    r.status = status;
    r.reason = reason;
    r.line = line;
    return r;
}

QByteArray number(double v)
{
    // The shortest text that reads back as the same double.
    return QByteArray::number(v, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QString pathFor(const QString& mapPath)
{
    return mapPath + QStringLiteral(".points");
}

QString fitPathFor(const QString& pointsPath)
{
    return pointsPath + QStringLiteral(".fit");
}

PointsFileRead read(const QByteArray& bytes)
{
    // Splitting at LF and then chopping one trailing CR takes both LF and CR LF line ends; a lone
    // CR does not end a line here.
    QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray& l : lines) {
        if (l.endsWith('\r'))
            l.chop(1);
    }
    // A UTF-8 byte order mark is dropped so that the "#CRS: " prefix check still matches.
    if (!lines.isEmpty() && lines[0].startsWith("\xEF\xBB\xBF"))
        lines[0].remove(0, 3);
    const QString notThatFormat = QStringLiteral("Das ist keine Passpunktdatei (erwartet: „#CRS: “ und "
                                                 "„mapX,mapY,sourceX,sourceY,…“).");
    // The header is matched by its start only, so extra columns such as enable,dX,dY,residual
    // pass.
    if (lines.size() < 2 || !lines[0].startsWith(crsPrefix) || !lines[1].trimmed().startsWith(headerStart))
        return failure(PointsFileStatus::NotPointsFile, notThatFormat);
    const QString wkt = QString::fromUtf8(lines[0].mid(crsPrefix.size()).trimmed());
    QString why;
    std::shared_ptr<const MapGrid> grid = MapGrid::fromWkt(wkt, &why);
    if (!grid)
        return failure(PointsFileStatus::UnknownCrs, QStringLiteral("Das Koordinatensystem der Passpunktdatei ist "
                                                                    "unbrauchbar: %1").arg(why));
    PointsFileRead result;
    qsizetype enabled = 0;
    // Points start on the third line. lineNumber is 1-based and clamped to int range.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const int lineNumber = int(std::min<qsizetype>(i + 1, std::numeric_limits<int>::max()));
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split(',');
        const QString bad = QStringLiteral("Die Passpunktdatei hat in Zeile %1 keinen brauchbaren Wert.").arg(lineNumber);
        // Fields after the fifth (dX, dY, residual) are never looked at.
        if (fields.size() < 4)
            return failure(PointsFileStatus::BadValue, bad, lineNumber);
        double v[4];
        for (int k = 0; k < 4; ++k) {
            bool ok = false;
            v[k] = fields[k].trimmed().toDouble(&ok);
            // Each of the four values must parse, be finite and lie within ±largestValue; "1e10"
            // or "nan" fails the whole file.
            if (!ok || !std::isfinite(v[k]) || std::fabs(v[k]) > largestValue)
                return failure(PointsFileStatus::BadValue, bad, lineNumber);
        }
        // In a geographic grid, mapX is a longitude up to ±360 and mapY a latitude up to ±90.
        if (grid->isGeographic() && (std::fabs(v[0]) > 360 || std::fabs(v[1]) > 90))
            return failure(PointsFileStatus::BadValue, bad, lineNumber);
        bool on = true;
        // Without a fifth field the point is on. With one, it must be exactly "1" or "0" after
        // trimming.
        if (fields.size() >= 5) {
            const QByteArray e = fields[4].trimmed();
            if (e != "1" && e != "0")
                return failure(PointsFileStatus::BadValue, bad, lineNumber);
            on = e == "1";
        }
        // sourceY is the negative image row; -0.0 + 0 keeps a row 0 positive.
        result.points.append({{v[2], -v[3] + 0.0}, {v[0], v[1]}, on});
        enabled += on ? 1 : 0;
        // Checked after the append, so the 10001st point fails the read.
        if (result.points.size() > 10000)
            return failure(PointsFileStatus::BadValue, QStringLiteral("Die Passpunktdatei hat mehr als 10000 Punkte."),
                           lineNumber);
    }
    // Switched-off points do not count. A file with only the two header lines ends here as
    // TooFewPoints.
    if (enabled < 2) {
        return failure(PointsFileStatus::TooFewPoints,
                       QStringLiteral("Die Passpunktdatei hat weniger als zwei eingeschaltete Punkte."));
    }
    result.status = PointsFileStatus::Read;
    result.grid = std::move(grid);
    return result;
}

PointsFileRead readFile(const QString& path)
{
    QFile file(path);
    // The isFile check turns away folders and missing paths before open is tried.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        return failure(PointsFileStatus::NotOpened,
                       QStringLiteral("Die Passpunktdatei „%1“ lässt sich nicht lesen.").arg(path));
    }
    // A longer file is cut at maximumBytes, so its last line may be partial.
    return read(file.read(maximumBytes));
}

QByteArray bytes(const FullCalibration& calibration)
{
    QByteArray out = crsPrefix + calibration.grid().wkt().toUtf8() + '\n';
    out += headerStart + ",enable,dX,dY,residual\n";
    const QList<ReferencePoint>& points = calibration.points();
    for (qsizetype i = 0; i < points.size(); ++i) {
        const ReferencePoint& p = points[i];
        double dx = 0, dy = 0, residual = 0;
        // A point whose index is beyond the residuals, or whose grid coordinates do not map back,
        // keeps 0 in all three residual columns.
        if (i < calibration.residuals().size()) {
            // The residual in pixels along the image's axes: where the point's
            // coordinates map back, less where it was set.
            if (const std::optional<ImagePoint> back = calibration.fromGrid(p.grid)) {
                dx = back->x - p.pixel.x;
                dy = back->y - p.pixel.y;
                residual = std::hypot(dx, dy);
            }
        }
        // A row of 0 is written as 0 rather than -0. For example, pixel (472.375, 472.5) is
        // written as 472.375,-472.5.
        out += number(p.grid.east) + ',' + number(p.grid.north) + ',' + number(p.pixel.x) + ','
               + number(p.pixel.y == 0 ? 0.0 : -p.pixel.y) + ',' + (p.enabled ? '1' : '0') + ',' + number(dx) + ','
               + number(dy) + ',' + number(residual) + '\n';
    }
    return out;
}

bool write(const FullCalibration& calibration, const QString& path, QString* error)
{
    return atomicfile::writeAtomically(path, bytes(calibration), error);
}

QByteArray fitBytes(FitKind kind)
{
    switch (kind) {
    case FitKind::Helmert:
        return QByteArrayLiteral("Helmert\n");
    case FitKind::Affine:
        return QByteArrayLiteral("Affin\n");
    case FitKind::Polynomial2:
        return QByteArrayLiteral("Polynom2\n");
    }
    // Reached only for a value outside the enum; it gives empty bytes.
    return {};
}

std::optional<FitKind> readFit(const QString& fitPath)
{
    QFile file(fitPath);
    if (!QFileInfo(fitPath).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only the first 64 bytes are read and trimmed, so a trailing newline or spaces still match.
    // Comparing with the trimmed fitBytes keeps reading and writing on the same words.
    const QByteArray word = file.read(64).trimmed();
    for (FitKind kind : {FitKind::Helmert, FitKind::Affine, FitKind::Polynomial2}) {
        if (word == fitBytes(kind).trimmed())
            return kind;
    }
    return std::nullopt;
}

bool writeFit(FitKind kind, const QString& fitPath, QString* error)
{
    return atomicfile::writeAtomically(fitPath, fitBytes(kind), error);
}

} // namespace karte::pointsfile
