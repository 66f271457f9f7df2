#pragma once

// The GIS command-line tools (gdalinfo, gdaltransform, ogrinfo, …) as test
// oracles: run on files the program wrote or reads, their answers are what
// other programs make of those files. A tool that is missing or fails is an
// error the test reports, never a skip.

#include "core/calibration/geotransform.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <cmath>
#include <optional>

namespace karte::test {

// The standard output of `program args`, with `input` on its standard input;
// nullopt with the reason in `error` when it cannot start or fails.
inline std::optional<QByteArray> runTool(const QString& program, const QStringList& args, QString* error,
                                         const QByteArray& input = {})
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(30000)) {
        *error = program + QStringLiteral(" does not start: ") + process.errorString();
        return std::nullopt;
    }
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("%1 %2 failed: %3").arg(program, args.join(u' '),
                                                        QString::fromLocal8Bit(process.readAllStandardError()));
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

// gdaltransform on `dataset` (with `options` before it, e.g. "-order 1"):
// image pixel -> georeferenced coordinates (longitude, latitude).
inline std::optional<QList<GeoPoint>> gdalTransform(const QString& dataset, const QList<ImagePoint>& pixels,
                                                    const QStringList& options, QString* error)
{
    QByteArray input;
    for (const ImagePoint& p : pixels)
        input += QByteArray::number(p.x, 'g', 17) + ' ' + QByteArray::number(p.y, 'g', 17) + '\n';
    const std::optional<QByteArray> out =
        runTool(QStringLiteral("gdaltransform"), QStringList(options) << QStringLiteral("-output_xy") << dataset,
                error, input);
    if (!out)
        return std::nullopt;
    QList<GeoPoint> points;
    for (const QByteArray& line : out->trimmed().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool okX = false, okY = false;
        if (fields.size() != 2) {
            *error = QStringLiteral("gdaltransform wrote: ") + QString::fromLatin1(*out);
            return std::nullopt;
        }
        points.append(GeoPoint::at(fields[0].toDouble(&okX), fields[1].toDouble(&okY)));
        if (!okX || !okY) {
            *error = QStringLiteral("gdaltransform wrote: ") + QString::fromLatin1(*out);
            return std::nullopt;
        }
    }
    if (points.size() != pixels.size()) {
        *error = QStringLiteral("gdaltransform gave %1 points for %2").arg(points.size()).arg(pixels.size());
        return std::nullopt;
    }
    return points;
}

// What gdalinfo reports for a raster dataset.
struct GdalInfo {
    QByteArray text;                    // the whole report
    std::optional<GeoTransform> transform; // its geotransform, when it has one
    bool epsg4326 = false;              // its coordinate system is EPSG:4326
    int gcpCount = 0;
};

inline std::optional<GdalInfo> gdalInfo(const QString& dataset, QString* error)
{
    const std::optional<QByteArray> out = runTool(QStringLiteral("gdalinfo"), {dataset}, error);
    if (!out)
        return std::nullopt;
    GdalInfo info;
    info.text = *out;
    const QString text = QString::fromUtf8(*out);
    static const QString number = QStringLiteral(R"(\s*([-+0-9.eE]+)\s*)");
    // A rotated transform is printed whole (%.16g); a north-up one as origin
    // and pixel size (%.15f).
    const QRegularExpression whole(QStringLiteral("GeoTransform =\\n") + number + u',' + number + u',' + number
                                   + u'\n' + number + u',' + number + u',' + number + u'\n');
    const QRegularExpression origin(QStringLiteral("Origin = \\(") + number + u',' + number
                                    + QStringLiteral("\\)\\nPixel Size = \\(") + number + u',' + number
                                    + QStringLiteral("\\)"));
    if (const QRegularExpressionMatch m = whole.match(text); m.hasMatch()) {
        info.transform = GeoTransform{m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                                      m.captured(4).toDouble(), m.captured(5).toDouble(), m.captured(6).toDouble()};
    } else if (const QRegularExpressionMatch o = origin.match(text); o.hasMatch()) {
        info.transform = GeoTransform{o.captured(1).toDouble(), o.captured(3).toDouble(), 0,
                                      o.captured(2).toDouble(), 0, o.captured(4).toDouble()};
    }
    // The report's coordinate system ends with its identifier.
    info.epsg4326 = text.contains(QStringLiteral("\n    ID[\"EPSG\",4326]]\n"));
    info.gcpCount = int(text.count(QRegularExpression(QStringLiteral("\\nGCP\\[ *\\d+\\]"))));
    return info;
}

// Empty when every coefficient of `ours` is within `tolerance` of GDAL's,
// else which ones are not.
inline QString transformMismatch(const GeoTransform& ours, const GeoTransform& gdal, double tolerance)
{
    const char* names[] = {"L0", "Lx", "Ly", "B0", "Bx", "By"};
    const double a[] = {ours.L0, ours.Lx, ours.Ly, ours.B0, ours.Bx, ours.By};
    const double b[] = {gdal.L0, gdal.Lx, gdal.Ly, gdal.B0, gdal.Bx, gdal.By};
    QString mismatch;
    for (int i = 0; i < 6; ++i) {
        if (!(std::fabs(a[i] - b[i]) <= tolerance)) {
            mismatch += QStringLiteral("%1: ours %2, GDAL's %3; ")
                            .arg(QLatin1String(names[i]))
                            .arg(a[i], 0, 'g', 17)
                            .arg(b[i], 0, 'g', 17);
        }
    }
    return mismatch;
}

// A valid 24-bit BMP of the given size (black), small enough to write as
// bytes: the image GDAL opens beside a world file or a .map.
inline QByteArray bmpBytes(int width, int height)
{
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    const int dataSize = rowBytes * height;
    QByteArray bytes(54 + dataSize, '\0');
    char* p = bytes.data();
    auto u16 = [&](int at, int v) { qToLittleEndian<quint16>(quint16(v), p + at); };
    auto u32 = [&](int at, qint64 v) { qToLittleEndian<quint32>(quint32(v), p + at); };
    p[0] = 'B';
    p[1] = 'M';
    u32(2, bytes.size());
    u32(10, 54);
    u32(14, 40);
    u32(18, width);
    u32(22, height);
    u16(26, 1);
    u16(28, 24);
    u32(34, dataSize);
    return bytes;
}

// A GDAL dataset (VRT) of a black 7 × 6 BMP in `folder` carrying ground
// control points (image pixel x, y and georeferenced x, y in `srs`), for
// GDAL's GCP transformer as oracle of our fits; nullopt with the reason.
struct GroundControlPoint {
    ImagePoint pixel;
    double x = 0;
    double y = 0;
};
inline std::optional<QString> gcpDataset(const QString& folder, const QString& srs,
                                         const QList<GroundControlPoint>& points, QString* error)
{
    const QString image = folder + QStringLiteral("/karte.bmp");
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || file.write(bmpBytes(7, 6)) < 0) {
        *error = QStringLiteral("cannot write ") + image;
        return std::nullopt;
    }
    file.close();
    QStringList args{QStringLiteral("-q"), QStringLiteral("-of"), QStringLiteral("VRT"), QStringLiteral("-a_srs"), srs};
    for (const GroundControlPoint& p : points) {
        args << QStringLiteral("-gcp");
        for (double v : {p.pixel.x, p.pixel.y, p.x, p.y})
            args << QString::number(v, 'g', 17);
    }
    const QString vrt = folder + QStringLiteral("/karte.vrt");
    args << image << vrt;
    if (!runTool(QStringLiteral("gdal_translate"), args, error))
        return std::nullopt;
    return vrt;
}

} // namespace karte::test
