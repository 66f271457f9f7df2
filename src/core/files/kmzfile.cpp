/*
 * Packs a calibrated map into a KMZ for Google Earth. overlayCorners turns the image's four
 * corners into degrees. docKml writes them, with a name and the image's path, as one GroundOverlay
 * whose corners go in a gx:LatLonQuad. buildZip builds a zip in memory from the KML (deflated) and
 * the caller's JPEG (stored), and hands the finished archive to a sink in chunks. kmzBytes
 * collects those chunks into one byte array, while writeKmz streams them into an atomically
 * written file and names the overlay after that file.
 */
#include "core/files/kmzfile.h"

#include "core/calibration/fullcalibration.h"
#include "core/files/atomicfile.h"

#include <QFileInfo>
#include <QIODevice>
#include <QLocale>
#include <QXmlStreamWriter>

#include <zip.h>

#include <cmath>
#include <cstdio>
#include <functional>

namespace karte::kmzfile {

namespace {

// One archive member for buildZip: its name inside the zip, borrowed bytes and whether to deflate
// them. The bytes are referenced, not copied, so they must stay alive until buildZip returns.
struct Entry {
    const char* name;
    const QByteArray* bytes;
    bool compress;
};

// Prefixes the zip library's error text, decoded as local 8-bit, so the caller can tell where the
// failure came from.
QString zipMessage(zip_error_t* error)
{
    return QStringLiteral("zip: ") + QString::fromLocal8Bit(zip_error_strerror(error));
}

// Builds a zip archive in memory and hands its bytes, chunk by chunk, to
// `sink` (which returns false to stop). The archive is held once, by the
// zip library; the entries' bytes are not copied.
bool buildZip(const QList<Entry>& entries, const std::function<bool(const char*, qint64)>& sink, QString* why)
{
    zip_error_t error;
    zip_error_init(&error);
    // An empty buffer source that the archive is written into; ZIP_TRUNCATE below opens it as a
    // new, empty archive.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) {
        *why = zipMessage(&error);
        zip_error_fini(&error);
        return false;
    }
    // No archive owns the buffer yet on this path, so it is freed here directly.
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        *why = zipMessage(&error);
        zip_source_free(buffer);
        zip_error_fini(&error);
        return false;
    }
    zip_error_fini(&error);
    // The extra reference keeps zip_close and zip_discard from freeing the buffer. That is why
    // failed frees it too, and why the final zip_source_free is needed after reading.
    zip_source_keep(buffer); // still ours after zip_close, to read the result

    // The shared failure path once the archive exists: keeps the library's reason, drops the
    // archive without writing it and releases the extra buffer reference.
    auto failed = [&](zip_error_t* e) {
        *why = zipMessage(e);
        zip_discard(archive);
        zip_source_free(buffer);
        return false;
    };
    for (const Entry& entry : entries) {
        // Flag 0: the library does not take the entry's bytes and does not free them; it reads
        // them only when zip_close writes the archive.
        zip_source_t* source =
            zip_source_buffer(archive, entry.bytes->constData(), zip_uint64_t(entry.bytes->size()), 0);
        if (!source)
            return failed(zip_get_error(archive));
        const zip_int64_t index = zip_file_add(archive, entry.name, source, ZIP_FL_ENC_UTF_8);
        // When zip_file_add fails the source is still the caller's, so it is freed before leaving;
        // on success the archive owns it.
        if (index < 0) {
            zip_source_free(source);
            return failed(zip_get_error(archive));
        }
        if (zip_set_file_compression(archive, zip_uint64_t(index), entry.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0)
            < 0)
            return failed(zip_get_error(archive));
    }
    // The archive's bytes exist only after zip_close has written every entry into the buffer.
    if (zip_close(archive) < 0)
        return failed(zip_get_error(archive));

    // Reopens the kept buffer to read the finished archive from its start.
    bool ok = zip_source_open(buffer) == 0;
    if (ok) {
        // Reads 1 MiB at a time into one reused array, so a sink must copy or write the bytes
        // before it returns.
        constexpr qint64 chunk = 1 << 20;
        QByteArray piece(chunk, Qt::Uninitialized);
        for (;;) {
            const zip_int64_t n = zip_source_read(buffer, piece.data(), zip_uint64_t(chunk));
            if (n < 0) {
                *why = zipMessage(zip_source_error(buffer));
                ok = false;
                break;
            }
            if (n == 0)
                break;
            // A sink that returns false stops the copy; `why` then holds whatever the sink put
            // there.
            if (!sink(piece.constData(), n)) {
                ok = false;
                break;
            }
        }
        zip_source_close(buffer);
    } else {
        *why = zipMessage(zip_source_error(buffer));
    }
    zip_source_free(buffer);
    return ok;
}

QString coordinate(double value)
{
    // Shortest text that reads back as the same double; "." in every locale.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// A file name may hold characters that XML 1.0 cannot.
QString xmlSafe(const QString& text)
{
    QString out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 || u == '\t')
            out += c;
    }
    return out;
}

} // namespace

QSize imageSizeFor(const QSize& mapSize)
{
    // Example: 20000×5000 has a longer side of 20000, so f = 0.4096. The width becomes exactly
    // 8192 and the height lround(2048.0) = 2048.
    const int longer = qMax(mapSize.width(), mapSize.height());
    if (longer <= maxImageSide)
        return mapSize;
    const double f = double(maxImageSide) / longer;
    // The longer side is set to the limit outright rather than rounded from side × f, so it can
    // never come out one pixel off. A square map gets 8192 on both sides.
    auto scaled = [&](int side) { return side == longer ? maxImageSide : qMax(1, int(std::lround(side * f))); };
    return {scaled(mapSize.width()), scaled(mapSize.height())};
}

QList<GeoPoint> overlayCorners(const GeoTransform& t, const QSize& mapSize)
{
    const double w = mapSize.width(), h = mapSize.height();
    // Image row h is the bottom edge, so (0, h) is the lower-left corner that KML lists first.
    return {t.forward(0, h), t.forward(w, h), t.forward(w, 0), t.forward(0, 0)};
}

QList<GeoPoint> overlayCorners(const CalibrationRecord& record, const QSize& mapSize)
{
    // Without a full calibration the record's affine transform gives the corners.
    if (!record.full)
        return overlayCorners(GeoTransform::fromRecord(record), mapSize);
    const double w = mapSize.width(), h = mapSize.height();
    QList<GeoPoint> corners;
    for (const ImagePoint& p : {ImagePoint{0, h}, ImagePoint{w, h}, ImagePoint{w, 0}, ImagePoint{0, 0}}) {
        const std::optional<GeoPoint> g = record.full->forward(p);
        // One corner outside what the full calibration can place empties the whole list; writeKmz
        // tests for exactly four corners.
        if (!g)
            return {};
        corners << *g;
    }
    return corners;
}

QByteArray docKml(const GeoTransform& transform, const QSize& mapSize, const QString& name,
                  const QString& imageHref)
{
    return docKml(overlayCorners(transform, mapSize), name, imageHref);
}

QByteArray docKml(const QList<GeoPoint>& cornerList, const QString& name, const QString& imageHref)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    // The KML namespace is the default, and the extension namespace gets the prefix gx, which
    // LatLonQuad needs.
    xml.writeDefaultNamespace(QStringLiteral("http://www.opengis.net/kml/2.2"));
    xml.writeNamespace(QStringLiteral("http://www.google.com/kml/ext/2.2"), QStringLiteral("gx"));
    xml.writeStartElement(QStringLiteral("http://www.opengis.net/kml/2.2"), QStringLiteral("kml"));
    xml.writeStartElement(QStringLiteral("GroundOverlay"));
    xml.writeTextElement(QStringLiteral("name"), xmlSafe(name));
    xml.writeStartElement(QStringLiteral("Icon"));
    xml.writeTextElement(QStringLiteral("href"), xmlSafe(imageHref));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("http://www.google.com/kml/ext/2.2"), QStringLiteral("LatLonQuad"));
    // Each corner becomes "longitude,latitude" and the corners are joined by spaces, e.g.
    // "11.5,48.1 11.6,48.1 11.6,48.2 11.5,48.2".
    QStringList corners;
    for (const GeoPoint& g : cornerList)
        corners << coordinate(g.longitude) + u',' + coordinate(g.latitude);
    xml.writeTextElement(QStringLiteral("coordinates"), corners.join(u' '));
    // Closes LatLonQuad, then GroundOverlay, then kml.
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

std::optional<QByteArray> kmzBytes(const GeoTransform& transform, const QSize& mapSize, const QString& name,
                                   const QByteArray& jpegBytes, QString* error)
{
    const QByteArray kml = docKml(transform, mapSize, name);
    QByteArray out;
    QString why;
    // The sink below always returns true, so a failure here can only come from the zip library.
    const bool ok = buildZip({{"doc.kml", &kml, true}, {imageEntryName, &jpegBytes, false}},
                             [&out](const char* data, qint64 size) {
                                 out.append(data, size);
                                 return true;
                             },
                             &why);
    if (!ok) {
        if (error)
            *error = why;
        return std::nullopt;
    }
    return out;
}

namespace {

// Streams the zip straight into the device that writeAtomically opens. The callback returns an
// empty string on success and the reason on failure.
bool writeKml(const QString& path, const QByteArray& kml, const QByteArray& jpegBytes, QString* error)
{
    return atomicfile::writeAtomically(
        path,
        [&](QIODevice& device) {
            QString why;
            const bool ok = buildZip({{"doc.kml", &kml, true}, {imageEntryName, &jpegBytes, false}},
                                     [&](const char* data, qint64 size) {
                                         // A short write counts as a failure; "write failed"
                                         // stands in when the device gives no reason.
                                         if (device.write(data, size) == size)
                                             return true;
                                         why = device.errorString().isEmpty() ? QStringLiteral("write failed")
                                                                              : device.errorString();
                                         return false;
                                     },
                                     &why);
            return ok ? QString() : why;
        },
        error);
}

} // namespace

bool writeKmz(const QString& path, const GeoTransform& transform, const QSize& mapSize,
              const QByteArray& jpegBytes, QString* error)
{
    // The overlay's name is the file name without its last suffix, e.g. "alpen.nord.kmz" gives
    // "alpen.nord".
    return writeKml(path, docKml(transform, mapSize, QFileInfo(path).completeBaseName()), jpegBytes, error);
}

bool writeKmz(const QString& path, const CalibrationRecord& record, const QSize& mapSize,
              const QByteArray& jpegBytes, QString* error)
{
    const QList<GeoPoint> corners = overlayCorners(record, mapSize);
    // overlayCorners returns an empty list when any corner has no position, so anything but four
    // corners means failure.
    if (corners.size() != 4) {
        if (error)
            *error = QStringLiteral("Eine Ecke der Karte hat keine Position.");
        return false;
    }
    return writeKml(path, docKml(corners, QFileInfo(path).completeBaseName()), jpegBytes, error);
}

} // namespace karte::kmzfile
