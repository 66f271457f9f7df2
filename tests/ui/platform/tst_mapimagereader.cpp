/*
 * Tests mapimagereader::readMapImage, which reads a map file into a MapImage holding the full
 * RGB32 picture and its reduced copies. The result also carries a status, the detected format and
 * a message. The files are BMP, PNG, JPEG, TIFF and PPM through Qt, either encoded in memory with
 * QImageWriter and written to a temporary file, or taken from fixtures under KARTE_FIXTURES. The
 * cases cover decoding by content and refusals with their status and message. They also cover the
 * progress callback, which reports a fraction and cancels by returning false, and the 2 x 2
 * averaging that builds each reduced level.
 */
#include "ui/platform/mapimagereader.h"
#include "support/testfiles.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace karte;
using namespace karte::test;

namespace {

// The picture of the fixtures tests/fixtures/map_*: distinct pixels, so a
// swapped channel, a flipped row or a shifted column shows.
QRgb pictureRgb(int x, int y)
{
    // Red follows x, green follows y and blue their product, each wrapped to 0..255; at (37, 0)
    // red is 259 % 256 = 3.
    return qRgb(x * 7 % 256, y * 11 % 256, (x * y) % 256);
}

QImage picture(int w = 37, int h = 23)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, pictureRgb(x, y));
    return image;
}

// What the line-art, 16-bit grey and palette fixtures hold.
QImage fixturePicture(const QString& kind)
{
    QImage image(37, 23, QImage::Format_RGB32);
    for (int y = 0; y < 23; ++y) {
        for (int x = 0; x < 37; ++x) {
            QRgb p = pictureRgb(x, y);
            // Each kind replaces the common picture with what its fixture stores; any other kind
            // keeps pictureRgb.
            if (kind == "bilevel") {
                // Pixels where x + 2y is a multiple of five are black, the rest white.
                p = (x + 2 * y) % 5 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            } else if (kind == "grey16") {
                // A 16-bit grey value cut to its high byte: at (1, 0), 1789 >> 8 = 6.
                const int v = ((x * 1789 + y * 2957) % 65536) >> 8;
                p = qRgb(v, v, v);
            } else if (kind == "palette") {
                // Sixteen palette entries; multiplying by 17 spreads 0..15 over 0..255, so entry
                // 15 gives 255.
                const int i = (x + y) % 16;
                p = qRgb(i * 17, (15 - i) * 17, (i * 5 % 16) * 17);
            }
            image.setPixel(x, y, p);
        }
    }
    return image;
}

QByteArray encoded(const QImage& image, const char* format, int quality = -1, const QByteArray& compression = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A quality of -1 keeps the writer's default; among the formats here it only affects JPEG.
    writer.setQuality(quality);
    // The subtype selects the TIFF compression, such as lzw.
    if (!compression.isEmpty())
        writer.setSubType(compression);
    // A failed write returns whatever bytes were produced, possibly none; decodesFormats checks
    // that the bytes are not empty.
    if (!writer.write(image))
        qWarning() << "cannot write" << format << writer.errorString();
    return bytes;
}

QImage qtDecoded(const QByteArray& bytes)
{
    // Reference for lossy formats: Qt's own decoding of the same bytes, widened to RGB32 like the
    // reader's output.
    QImage image = QImage::fromData(bytes);
    return image.convertToFormat(QImage::Format_RGB32);
}

// Largest difference of a channel between two images of the same size.
int largestDifference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

MapReadResult readBytes(const QByteArray& bytes, const ProgressFunction& progress = {},
                        const MapReadOptions& options = {}, const QString& name = QStringLiteral("karte"))
{
    // The directory and its file are removed when this returns, after readMapImage has finished
    // with them.
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // Without the file no case can run, so the whole test process stops.
    if (!writeBytes(path, bytes))
        qFatal("cannot write the test file");
    return mapimagereader::readMapImage(path, progress, options);
}

quint32 crc32(const QByteArray& bytes)
{
    // The reflected CRC-32 that PNG uses for its chunks, computed one bit at a time.
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

// A PNG claiming width by height pixels: its header chunk, with a fitting
// checksum, and the data of a 2 x 2 picture.
QByteArray pngHeader(quint32 width, quint32 height)
{
    QByteArray bytes = encoded(picture(2, 2), "png");
    // After the 8-byte signature come the chunk length and type, so the header's width is at byte
    // 16 and its height at 20.
    qToBigEndian<quint32>(width, bytes.data() + 16);
    qToBigEndian<quint32>(height, bytes.data() + 20);
    // The checksum covers the type and the 13 data bytes, 17 bytes from offset 12, and is stored
    // at 29, so a decoder that checks it still accepts the patched header.
    qToBigEndian<quint32>(crc32(bytes.mid(12, 17)), bytes.data() + 29);
    return bytes;
}

} // namespace

class TestMapImageReader : public QObject {
    Q_OBJECT
private slots:
    void decodesFormats_data();
    void decodesFormats();
    void decodesFixtures_data();
    void decodesFixtures();
    void contentDecidesFormat();
    void refuses_data();
    void refuses();
    void cancelLeavesNothing_data();
    void cancelLeavesNothing();
    void progressRisesToOne_data();
    void progressRisesToOne();
    void largeMapsFaultedInAhead_data();
    void largeMapsFaultedInAhead();
    void reducedCopiesAverageBoxes_data();
    void reducedCopiesAverageBoxes();
    void sizeTexts();
};

void TestMapImageReader::decodesFormats_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("expected");
    QTest::addColumn<QByteArray>("format");
    const QImage rgb = picture();
    // The last column is the format name the reader must report for what it detected.
    QTest::newRow("BMP 24-bit") << encoded(rgb, "bmp") << rgb << QByteArray("bmp");
    const QImage indexed = rgb.convertToFormat(QImage::Format_Indexed8);
    QTest::newRow("BMP 8-bit, through Qt") << encoded(indexed, "bmp") << indexed.convertToFormat(QImage::Format_RGB32)
                                           << QByteArray("bmp");
    QTest::newRow("PNG RGB") << encoded(rgb, "png") << rgb << QByteArray("png");
    QTest::newRow("PNG palette") << encoded(indexed, "png") << indexed.convertToFormat(QImage::Format_RGB32)
                                 << QByteArray("png");
    const QImage grey = rgb.convertToFormat(QImage::Format_Grayscale8);
    QTest::newRow("PNG grey") << encoded(grey, "png") << grey.convertToFormat(QImage::Format_RGB32)
                              << QByteArray("png");
    const QImage deep = rgb.convertToFormat(QImage::Format_RGBX64);
    // 16 bits per channel must come back as the 8-bit original.
    QTest::newRow("PNG 16-bit") << encoded(deep, "png") << rgb << QByteArray("png");
    // Transparency is laid over white, as the canvas behind the map is.
    QImage alpha(37, 23, QImage::Format_ARGB32);
    QImage overWhite(37, 23, QImage::Format_RGB32);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            const int a = (x * 9 + y) % 256;
            alpha.setPixel(x, y, qRgba(200, 40, 0, a));
            // Rounded blend over white: a = 0 gives 255 and a = 255 gives c; for red at a = 128,
            // (25600 + 32385 + 127) / 255 = 227.
            auto blend = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
            overWhite.setPixel(x, y, qRgb(blend(200), blend(40), blend(0)));
        }
    QTest::newRow("PNG with alpha") << encoded(alpha, "png") << overWhite << QByteArray("png");
    const QByteArray jpeg = encoded(rgb, "jpeg", 90);
    // Lossy data must match Qt's decoding of the same bytes exactly.
    QTest::newRow("JPEG (as Qt decodes it)") << jpeg << qtDecoded(jpeg) << QByteArray("jpeg");
    const QByteArray greyJpeg = encoded(grey, "jpeg", 90);
    QTest::newRow("JPEG grey") << greyJpeg << qtDecoded(greyJpeg) << QByteArray("jpeg");
    QTest::newRow("TIFF uncompressed") << encoded(rgb, "tiff") << rgb << QByteArray("tiff");
    QTest::newRow("TIFF LZW") << encoded(rgb, "tiff", -1, "lzw") << rgb << QByteArray("tiff");
    QTest::newRow("TIFF grey") << encoded(grey, "tiff") << grey.convertToFormat(QImage::Format_RGB32)
                               << QByteArray("tiff");
    QTest::newRow("TIFF palette") << encoded(indexed, "tiff") << indexed.convertToFormat(QImage::Format_RGB32)
                                  << QByteArray("tiff");
    const QImage mono = rgb.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    QTest::newRow("TIFF 1-bit") << encoded(mono, "tiff") << mono.convertToFormat(QImage::Format_RGB32)
                                << QByteArray("tiff");
    QTest::newRow("PPM, through Qt") << encoded(rgb, "ppm") << rgb << QByteArray("ppm");
}

void TestMapImageReader::decodesFormats()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    QFETCH(QByteArray, format);
    QVERIFY(!bytes.isEmpty());
    // No progress function and default options.
    const MapReadResult result = readBytes(bytes);
    QCOMPARE(result.status, MapReadStatus::Loaded);
    QVERIFY(result.map);
    QCOMPARE(result.format, format);
    QCOMPARE(result.map->full().format(), QImage::Format_RGB32);
    QCOMPARE(result.map->full(), expected);
    // A successful load carries no message.
    QVERIFY(result.message.isEmpty());
}

void TestMapImageReader::decodesFixtures_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QImage>("expected"); // null: as Qt decodes it, within `tolerance`
    QTest::addColumn<int>("tolerance");
    QTest::newRow("interlaced PNG") << "map_interlaced.png" << picture() << 0;
    QTest::newRow("tiled TIFF") << "map_tiled.tif" << picture() << 0;
    QTest::newRow("TIFF bottom row first") << "map_bottom_up.tif" << picture() << 0;
    QTest::newRow("TIFF in separate planes") << "map_separate_planes.tif" << picture() << 0;
    QTest::newRow("line art, Group 4") << "map_bilevel_g4.tif" << fixturePicture("bilevel") << 0;
    QTest::newRow("16-bit grey, LZW") << "map_grey16_lzw.tif" << fixturePicture("grey16") << 0;
    QTest::newRow("4-bit palette") << "map_palette4.tif" << fixturePicture("palette") << 0;
    // Lossy: the library's decoding as Qt's reader gives it, up to the
    // rounding of the colour conversions.
    QTest::newRow("progressive JPEG") << "map_progressive.jpg" << QImage() << 0;
    // The tolerance is the largest channel difference allowed against Qt's decoding.
    QTest::newRow("CMYK JPEG (Adobe)") << "map_cmyk_adobe.jpg" << QImage() << 2;
    QTest::newRow("YCbCr JPEG in TIFF") << "map_ycbcr_jpeg.tif" << QImage() << 2;
}

void TestMapImageReader::decodesFixtures()
{
    QFETCH(QString, fixture);
    QFETCH(QImage, expected);
    QFETCH(int, tolerance);
    const QString path = QStringLiteral(KARTE_FIXTURES "/") + fixture;
    const MapReadResult result = mapimagereader::readMapImage(path);
    QCOMPARE(result.status, MapReadStatus::Loaded);
    const QImage& loaded = result.map->full();
    QCOMPARE(loaded.size(), QSize(37, 23));
    // With an expected picture the match must be exact; otherwise the reference is Qt's decoding
    // of the same fixture file.
    if (!expected.isNull()) {
        QCOMPARE(loaded, expected);
        return;
    }
    const QImage qt = QImage(path).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(qt.size(), loaded.size());
    // On failure the largest difference is printed.
    QVERIFY2(largestDifference(loaded, qt) <= tolerance, qPrintable(QString::number(largestDifference(loaded, qt))));
}

void TestMapImageReader::contentDecidesFormat()
{
    // A PNG named .bmp and a JPEG named .tif load by what they are.
    const QImage rgb = picture();
    // PNG bytes sit in a file named .bmp, and the loaded map must still equal the picture.
    QCOMPARE(readBytes(encoded(rgb, "png"), {}, {}, QStringLiteral("karte.bmp")).map->full(), rgb);
    const MapReadResult jpeg = readBytes(encoded(rgb, "jpeg", 90), {}, {}, QStringLiteral("karte.tif"));
    QCOMPARE(jpeg.format, QByteArray("jpeg"));
    QCOMPARE(jpeg.status, MapReadStatus::Loaded);
}

void TestMapImageReader::refuses_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<MapReadStatus>("status");
    QTest::addColumn<QString>("message"); // the start of it
    // 64 x 300 pixels at 4 bytes are 76,800 bytes; the 32 x 150 and 16 x 75 copies add 19,200 and
    // 4,800, giving 100,800 bytes, above the 50,000-byte budget below.
    const QImage tall = picture(64, 300);
    // Only the start of the message is compared, since it goes on with the file.
    const QString unreadable = QStringLiteral("Die Datei „");
    QTest::newRow("empty") << QByteArray() << qint64(-1) << MapReadStatus::Unreadable << unreadable;
    QTest::newRow("garbage") << QByteArray("no picture here\n").repeated(50) << qint64(-1) << MapReadStatus::Unreadable
                             << unreadable;
    for (const char* format : {"bmp", "png", "jpeg", "tiff"}) {
        // TIFF is written LZW-compressed; the other formats get an empty subtype, and quality 90
        // only affects JPEG.
        const QByteArray whole = encoded(tall, format, 90, QByteArray(format) == "tiff" ? "lzw" : "");
        QTest::addRow("%s cut in half", format) << whole.left(whole.size() / 2) << qint64(-1)
                                                << MapReadStatus::Unreadable << unreadable;
        // Eight bytes hold little more than the signature.
        QTest::addRow("%s magic only", format) << whole.left(8) << qint64(-1) << MapReadStatus::Unreadable
                                               << unreadable;
        // 64 x 300 pixels need 100 kB with the reduced copies.
        QTest::addRow("%s beyond the memory", format) << whole << qint64(50000) << MapReadStatus::OutOfMemory
                                                      << QStringLiteral("Die Karte braucht 1 MB Speicher; so viel ist nicht frei.");
    }
    // A whole BMP of 2 000 000 × 1 pixels (6 MB): libpng itself stops at a
    // million pixels a side, and a cut file is refused before its size.
    QByteArray wide = encoded(picture(2, 1), "bmp");
    // Keeps only the 2 x 1 BMP's headers, up to its pixel offset, then claims a width of
    // 2,000,000.
    const qint32 offset = qFromLittleEndian<qint32>(wide.constData() + 10);
    wide.truncate(offset);
    qToLittleEndian<qint32>(2000000, wide.data() + 18);
    // One row of 2,000,000 pixels at 3 bytes is 6,000,000 bytes, already a multiple of four, so
    // the file is complete once bytes 2 to 5 hold the new file size.
    wide.append(QByteArray(2000000 * 3, '\0'));
    qToLittleEndian<qint32>(qint32(wide.size()), wide.data() + 2);
    QTest::newRow("side beyond a million pixels")
        << wide << qint64(-1) << MapReadStatus::TooLarge
        << QStringLiteral("Die Karte ist 2.000.000 × 1 Pixel groß; mehr als 1.048.576 Pixel je Seite werden nicht gelesen.");
    // 30000 x 30000 x 4 plus 15000 x 15000 x 4 plus 7500 x 7500 x 4 is 4,725,000,000 bytes, shown
    // as 4,7 GB; OutOfMemory instead of Unreadable means the size is judged from the header alone,
    // with a 1-byte budget.
    QTest::newRow("a header claiming 4.7 GB")
        << pngHeader(30000, 30000) << qint64(1) << MapReadStatus::OutOfMemory
        << QStringLiteral("Die Karte braucht 4,7 GB Speicher; so viel ist nicht frei.");
}

void TestMapImageReader::refuses()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, budget);
    QFETCH(MapReadStatus, status);
    QFETCH(QString, message);
    MapReadOptions options;
    options.memoryBudget = budget;
    const MapReadResult result = readBytes(bytes, {}, options);
    QCOMPARE(result.status, status);
    // No refusal leaves a map behind.
    QVERIFY(!result.map);
    QVERIFY2(result.message.startsWith(message), qPrintable(result.message));
}

void TestMapImageReader::cancelLeavesNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // 2000 rows give the decoder many steps at which to report progress.
    const QImage tall = picture(64, 2000);
    QTest::newRow("BMP") << encoded(tall, "bmp");
    QTest::newRow("PNG") << encoded(tall, "png");
    QTest::newRow("JPEG") << encoded(tall, "jpeg", 90);
    QTest::newRow("TIFF") << encoded(tall, "tiff");
    QTest::newRow("TIFF LZW") << encoded(tall, "tiff", -1, "lzw");
    QTest::newRow("PPM, through Qt") << encoded(tall, "ppm");
}

void TestMapImageReader::cancelLeavesNothing()
{
    QFETCH(QByteArray, bytes);
    int calls = 0;
    // The first report lets the load go on, the second cancels it.
    const MapReadResult result = readBytes(bytes, [&](double) { return ++calls < 2; });
    QCOMPARE(result.status, MapReadStatus::Cancelled);
    QVERIFY(!result.map);
    QVERIFY(result.message.isEmpty());
    QCOMPARE(calls, 2); // asked once more would mean the work went on
}

void TestMapImageReader::progressRisesToOne_data()
{
    // The same files as the cancel test.
    cancelLeavesNothing_data();
}

void TestMapImageReader::progressRisesToOne()
{
    QFETCH(QByteArray, bytes);
    QList<double> seen;
    const MapReadResult result = readBytes(bytes, [&](double f) {
        seen << f;
        return true;
    });
    QCOMPARE(result.status, MapReadStatus::Loaded);
    QVERIFY(seen.size() >= 2);
    // The last report is exactly 1.0, and the loop below checks that no report goes backwards.
    QCOMPARE(seen.last(), 1.0);
    for (int i = 1; i < seen.size(); ++i)
        QVERIFY2(seen[i] >= seen[i - 1], qPrintable(QString::number(i)));
    // The PPM row is exempt from the check for intermediate steps.
    if (QTest::currentDataTag() != QLatin1String("PPM, through Qt")) {
        // Real steps in between, not only start and end.
        QVERIFY(std::count_if(seen.begin(), seen.end(), [](double f) { return f > 0.2 && f < 0.8; }) >= 2);
    }
}

void TestMapImageReader::largeMapsFaultedInAhead_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("cancel");
    for (const char* format : {"bmp", "png"}) { // rows bottom-up and top-down
        QTest::addRow("%s", format) << QByteArray(format) << false;
        QTest::addRow("%s, cancelled halfway", format) << QByteArray(format) << true;
    }
}

void TestMapImageReader::largeMapsFaultedInAhead()
{
    // From 16 MB on, the memory is faulted in ahead by a second thread and
    // in chunks ahead of the decoder, and the reduced copies are built on a
    // third while the decoder goes on: the pixels are the decoder's alone,
    // the reduced copies those of the finished image, and a cancelled load
    // returns once both threads have stopped.
    QFETCH(QByteArray, format);
    QFETCH(bool, cancel);
    const QImage large = picture(2400, 2000); // 19 MB decoded
    // The first report above one half cancels the load midway.
    const MapReadResult result = readBytes(encoded(large, format), [&](double f) { return !(cancel && f > 0.5); });
    if (cancel) {
        QCOMPARE(result.status, MapReadStatus::Cancelled);
        QVERIFY(!result.map);
        return;
    }
    QCOMPARE(result.status, MapReadStatus::Loaded);
    QCOMPARE(result.map->full(), large);
    const MapImage atOnce(large); // the reduced copies made from the finished image
    QCOMPARE(result.map->level(1), atOnce.level(1));
    QCOMPARE(result.map->level(2), atOnce.level(2));
}

void TestMapImageReader::reducedCopiesAverageBoxes_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QByteArray>("format"); // how the image reaches the builder
    // Odd and one-pixel sizes exercise the edge rule; format none builds the MapImage straight
    // from the image.
    for (const QSize size : {QSize(64, 48), QSize(37, 23), QSize(1, 1), QSize(5, 1), QSize(2, 7)}) {
        for (const char* format : {"bmp", "png", "none"})
            QTest::addRow("%dx%d %s", size.width(), size.height(), format) << size << QByteArray(format);
    }
}

void TestMapImageReader::reducedCopiesAverageBoxes()
{
    // Rows come in blocks, bottom-up from a BMP, top-down from a PNG, or at
    // once from an image made elsewhere; each level is the rounded 2 x 2
    // average of the one above, edges averaged with themselves.
    QFETCH(QSize, size);
    QFETCH(QByteArray, format);
    QImage noise(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            noise.setPixel(x, y, 0xFF000000u | ((uint(x) * 2654435761u) ^ (uint(y) * 40503u * 65537u)));
    const MapImage map = format == "none" ? MapImage(noise) : *readBytes(encoded(noise, format)).map;
    QCOMPARE(map.full(), noise);
    QImage above = noise;
    for (int level = 1; level < MapImage::levelCount; ++level) {
        const QImage& reduced = map.level(level);
        // Each level halves the sides, rounding up: 37 x 23 gives 19 x 12, then 10 x 6.
        QCOMPARE(reduced.size(), QSize((above.width() + 1) / 2, (above.height() + 1) / 2));
        for (int y = 0; y < reduced.height(); ++y) {
            for (int x = 0; x < reduced.width(); ++x) {
                // At an odd edge the last column or row is reused: width 5 gives 3 columns, and
                // column 2 averages source column 4 with itself.
                const int x1 = std::min(2 * x + 1, above.width() - 1), y1 = std::min(2 * y + 1, above.height() - 1);
                const QRgb p[4] = {above.pixel(2 * x, 2 * y), above.pixel(x1, 2 * y), above.pixel(2 * x, y1),
                                   above.pixel(x1, y1)};
                auto avg = [&](int (*channel)(QRgb)) {
                    // Adding 2 before dividing by 4 rounds to the nearest value: 1 + 2 + 2 + 2 = 7
                    // gives 9 / 4 = 2.
                    return (channel(p[0]) + channel(p[1]) + channel(p[2]) + channel(p[3]) + 2) / 4;
                };
                QCOMPARE(reduced.pixel(x, y), qRgb(avg(qRed), avg(qGreen), avg(qBlue)));
            }
        }
        above = reduced;
    }
}

void TestMapImageReader::sizeTexts()
{
    // Gigabytes get one decimal with a comma, so 2,230,300,000 bytes give 2,2 GB; megabytes are
    // whole, and even 100 bytes show as 1 MB.
    QCOMPARE(mapimagereader::sizeText(2230300000), QStringLiteral("2,2 GB"));
    QCOMPARE(mapimagereader::sizeText(168000000), QStringLiteral("168 MB"));
    QCOMPARE(mapimagereader::sizeText(100), QStringLiteral("1 MB"));
    QVERIFY(mapimagereader::availableMemory() > 0); // else no map would ever be refused for its size
    // The full picture plus two reduced copies with sides halved: 19860 x 28080, 9930 x 14040 and
    // 4965 x 7020, at 4 bytes a pixel.
    QCOMPARE(MapImage::bytesNeeded(19860, 28080), qint64(19860) * 28080 * 4 + qint64(9930) * 14040 * 4
                                                      + qint64(4965) * 7020 * 4);
}

QTEST_MAIN(TestMapImageReader)
#include "tst_mapimagereader.moc"
