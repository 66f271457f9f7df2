#include "ui/platform/mapimagereader.h"

#include "ui/platform/bmprows.h"
#include "ui/platform/jpegrows.h"
#include "ui/platform/pngrows.h"
#include "ui/platform/tiffrows.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLocale>

#include <algorithm>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace karte::mapimagereader {

namespace {

QString unreadableMessage(const QString& path)
{
    return QStringLiteral("Die Datei „%1“ ist keine lesbare Karte.").arg(QDir::toNativeSeparators(path));
}

QString memoryMessage(qint64 bytes)
{
    return QStringLiteral("Die Karte braucht %1 Speicher; so viel ist nicht frei.").arg(sizeText(bytes));
}

QString tooLargeMessage(int width, int height)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    return QStringLiteral("Die Karte ist %1 × %2 Pixel groß; mehr als %3 Pixel je Seite werden nicht gelesen.")
        .arg(german.toString(width), german.toString(height), german.toString(largestSide));
}

// Builds the reduced copies on a thread of its own while the decoder's
// thread goes on decoding: averaging the rows costs a tenth to a quarter of
// decoding them, time the second processor saves. The rows reported are
// final (the decoder never writes them again), so reading them while later
// rows are written is safe; the queue's lock orders the decoder's writes
// before the reads.
class BackgroundReducer {
public:
    explicit BackgroundReducer(ReducedCopyBuilder& builder)
        : _builder(builder)
    {
        try {
            _thread = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread to be had: the decoder's thread averages the rows.
        }
    }
    bool running() const { return _thread.joinable(); }
    ~BackgroundReducer() { stop(false); }
    BackgroundReducer(const BackgroundReducer&) = delete;
    BackgroundReducer& operator=(const BackgroundReducer&) = delete;

    void rowsDone(int first, int count)
    {
        {
            const std::lock_guard lock(_mutex);
            _ranges.emplace_back(first, count);
        }
        _wake.notify_one();
    }

    // Waits for the thread: with finishQueue after it has averaged every
    // range reported (the load is complete), else at once (the load ends
    // without a map).
    void stop(bool finishQueue)
    {
        {
            const std::lock_guard lock(_mutex);
            _ending = true;
            if (!finishQueue)
                _ranges.clear();
        }
        _wake.notify_one();
        if (_thread.joinable())
            _thread.join();
    }

private:
    void run()
    {
        std::unique_lock lock(_mutex);
        for (;;) {
            _wake.wait(lock, [this] { return _ending || !_ranges.empty(); });
            if (_ranges.empty())
                return; // ending, nothing left
            // Everything queued at once: a short lock, then the work without it.
            std::deque<std::pair<int, int>> ranges;
            ranges.swap(_ranges);
            lock.unlock();
            for (const auto& [first, count] : ranges)
                _builder.rowsDone(first, count);
            lock.lock();
        }
    }

    ReducedCopyBuilder& _builder;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::pair<int, int>> _ranges; // first row, count
    bool _ending = false;
    std::thread _thread; // started once the members above exist
};

// Checks the size against the view and the memory before the decoder
// allocates; then hands out the image and builds the reduced copies as the
// rows come in.
class MapSink final : public RowSink {
public:
    MapSink(const ProgressFunction& progress, const MapReadOptions& options)
        : _progress(progress)
        , _options(options)
    {
    }

    QImage* begin(int width, int height, bool bottomUp) override
    {
        if (!_image.isNull())
            return nullptr; // a decoder asks once
        if (!admit(width, height))
            return nullptr;
        _image = allocateMapImage(width, height);
        if (_image.isNull())
            return refuseMemory(width, height);
        std::vector<MemoryPrefaulter::Range> ranges;
        if (_options.reducedCopies) {
            _builder.emplace(_image);
            if (!_builder->ok()) {
                _image = QImage();
                _builder.reset();
                return refuseMemory(width, height);
            }
            for (int level = 1; level < MapImage::levelCount; ++level) {
                QImage& reduced = _builder->level(level);
                ranges.push_back({reduced.bits(), reduced.sizeInBytes(), false});
            }
        }
        // The full image from the end the decoder reaches last: the two
        // threads fault in one half each.
        ranges.push_back({_image.bits(), _image.sizeInBytes(), !bottomUp});
        _bottomUp = bottomUp;
        if (_image.sizeInBytes() >= qsizetype(16) << 20) { // below, a thread costs more than it saves
            _prefaulter.emplace(ranges);
            prefaultAhead(bottomUp ? _image.height() : 0);
            if (_builder) {
                _reducer.emplace(*_builder);
                if (!_reducer->running())
                    _reducer.reset();
            }
        }
        return &_image;
    }

    bool rowsDone(int first, int count, double fraction) override
    {
        if (_prefaulter)
            prefaultAhead(_bottomUp ? first : first + count);
        if (_reducer)
            _reducer->rowsDone(first, count);
        else if (_builder)
            _builder->rowsDone(first, count);
        return progress(fraction);
    }

    // The memory of the rows the decoder writes next (from row `next` on,
    // up or down) and of the reduced rows made from them.
    void prefaultAhead(int next)
    {
        const int rows = std::max(1, int((qsizetype(32) << 20) / _image.bytesPerLine()));
        const int lo = std::clamp(_bottomUp ? next - rows : next, 0, _image.height());
        const int hi = std::clamp(_bottomUp ? next : next + rows, 0, _image.height());
        if (lo >= hi)
            return;
        const uchar* bits = _image.constBits();
        _prefaulter->ensure(bits + qsizetype(lo) * _image.bytesPerLine(), bits + qsizetype(hi) * _image.bytesPerLine());
        if (_builder) {
            for (int level = 1; level < MapImage::levelCount; ++level) {
                const QImage& reduced = _builder->level(level);
                const int shift = level;
                const uchar* r = reduced.constBits();
                _prefaulter->ensure(r + qsizetype(lo >> shift) * reduced.bytesPerLine(),
                                    r + qsizetype(std::min((hi >> shift) + 1, reduced.height())) * reduced.bytesPerLine());
            }
        }
    }

    bool progress(double fraction) override
    {
        if (_cancelled)
            return false;
        // Reduced copies and the odd format of no row reports are part of
        // the work: the decoding itself counts up to 99 %.
        const double done = std::clamp(fraction, 0.0, 1.0) * 0.99;
        if (_progress && !_progress(std::max(done, _last)))
            _cancelled = true;
        _last = std::max(done, _last);
        return !_cancelled;
    }

    // Before an image of this size is allocated: false (with the status and
    // message set) when it cannot be taken.
    bool admit(qint64 width, qint64 height)
    {
        if (width <= 0 || height <= 0) {
            _status = MapReadStatus::Unreadable;
            return false;
        }
        if (width > largestSide || height > largestSide) {
            _status = MapReadStatus::TooLarge;
            _message = tooLargeMessage(int(std::min<qint64>(width, INT_MAX)), int(std::min<qint64>(height, INT_MAX)));
            return false;
        }
        const qint64 needed = MapImage::bytesNeeded(width, height, _options.reducedCopies);
        const qint64 budget = this->budget();
        if (budget >= 0 && needed > budget) {
            refuseMemory(width, height);
            return false;
        }
        return true;
    }

    // Bytes the map may take; -1: unknown.
    qint64 budget() const { return _options.memoryBudget >= 0 ? _options.memoryBudget : availableMemory(); }

    QImage* refuseMemory(qint64 width, qint64 height)
    {
        _status = MapReadStatus::OutOfMemory;
        _message = memoryMessage(MapImage::bytesNeeded(width, height, _options.reducedCopies));
        return nullptr;
    }

    MapReadResult finish(DecodeStatus decoded, const QString& path, const QByteArray& format)
    {
        const bool complete = decoded == DecodeStatus::Done && !_image.isNull() && !_cancelled;
        // Both threads joined before the images are handed on or freed.
        if (_reducer)
            _reducer->stop(complete);
        _reducer.reset();
        _prefaulter.reset();
        MapReadResult result;
        result.format = format;
        if (complete) {
            result.status = MapReadStatus::Loaded;
            result.map = _builder ? _builder->finish(std::move(_image)) : MapImage::withoutReducedCopies(std::move(_image));
            if (_progress)
                _progress(1.0);
            return result;
        }
        if (_cancelled) {
            result.status = MapReadStatus::Cancelled;
            return result;
        }
        result.status = decoded == DecodeStatus::Stopped ? _status : MapReadStatus::Unreadable;
        result.message = result.status == MapReadStatus::Unreadable ? unreadableMessage(path) : _message;
        return result;
    }

    // An image Qt's reader made, taken as the decoded image.
    void adopt(QImage image)
    {
        _image = std::move(image);
        if (_options.reducedCopies) {
            _builder.emplace(_image);
            if (!_builder->ok())
                _builder.reset(); // no reduced copies: the view falls back to the full image
        }
    }

    bool cancelled() const { return _cancelled; }

private:
    const ProgressFunction& _progress;
    MapReadOptions _options;
    QImage _image;
    std::optional<ReducedCopyBuilder> _builder;
    std::optional<MemoryPrefaulter> _prefaulter; // after the images: joined before they go
    std::optional<BackgroundReducer> _reducer;   // after the builder: joined before it goes
    MapReadStatus _status = MapReadStatus::Unreadable;
    QString _message;
    double _last = 0;
    bool _bottomUp = false;
    bool _cancelled = false;
};

// Formats Qt reads and this reader does not decode itself (GIF, WebP,
// BMPs of other depths, ...): no progress between start and end.
MapReadResult readWithQt(QFile& file, const QString& path, MapSink& sink)
{
    if (!file.seek(0))
        return sink.finish(DecodeStatus::Failed, path, {});
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    const QSize size = reader.size();
    if (size.isValid() && !sink.admit(size.width(), size.height()))
        return sink.finish(DecodeStatus::Stopped, path, format);
    // Qt's own fixed limit (128 MB) would refuse a large scan: it becomes
    // the memory that can be had, like the limit of the other formats.
    if (QImageReader::allocationLimit() != 0) {
        const qint64 budget = sink.budget();
        const qint64 megabytes = budget < 0 ? 0 : std::max<qint64>(1, budget >> 20);
        if (megabytes == 0 || megabytes > QImageReader::allocationLimit())
            QImageReader::setAllocationLimit(int(std::min<qint64>(megabytes, INT_MAX)));
    }
    if (!sink.progress(0))
        return sink.finish(DecodeStatus::Stopped, path, format);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return sink.finish(DecodeStatus::Failed, path, format);
    if (!sink.admit(image.width(), image.height()))
        return sink.finish(DecodeStatus::Stopped, path, format);
    if (image.format() != QImage::Format_RGB32) {
        // In place where the depth allows it; else the smaller source is
        // freed as soon as the converted copy exists.
        image.convertTo(QImage::Format_RGB32);
        if (image.isNull())
            return sink.finish(DecodeStatus::Failed, path, format);
    }
    // Qt's BMP reader hands back RGB32 with whatever a bit-field file put in
    // the unused byte; the map is opaque, and the view copies rows as they are.
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] |= 0xff000000u;
    }
    sink.adopt(std::move(image));
    if (!sink.progress(1))
        return sink.finish(DecodeStatus::Stopped, path, format);
    return sink.finish(DecodeStatus::Done, path, format);
}

} // namespace

QByteArray sniffFormat(const QByteArray& head)
{
    if (head.startsWith("BM"))
        return "bmp";
    if (head.startsWith("\xFF\xD8\xFF"))
        return "jpeg";
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return "png";
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))
        || head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4)))
        return "tiff";
    return {};
}

qint64 availableMemory()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return -1;
    // /proc files report a size of 0, so atEnd() is true at once; readAll()
    // reads to the real end.
    for (const QByteArray& line : meminfo.readAll().split('\n')) {
        if (line.startsWith("MemAvailable:")) {
            bool ok = false;
            const qint64 kB = line.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
            return ok ? kB * 1024 : -1;
        }
    }
    return -1;
}

QString sizeText(qint64 bytes)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const double gb = double(bytes) / 1e9;
    if (gb >= 1)
        return german.toString(std::round(gb * 10) / 10, 'f', 1) + QStringLiteral(" GB");
    return german.toString(std::max(1.0, std::round(double(bytes) / 1e6)), 'f', 0) + QStringLiteral(" MB");
}

MapReadResult readMapImage(const QString& path, const ProgressFunction& progress, const MapReadOptions& options)
{
    MapSink sink(progress, options);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return sink.finish(DecodeStatus::Failed, path, {});
    const QByteArray format = sniffFormat(file.peek(8));
    if (format == "bmp") {
        if (const std::optional<DecodeStatus> decoded = bmprows::decode(file, sink))
            return sink.finish(*decoded, path, format);
        return readWithQt(file, path, sink);
    }
    if (format == "jpeg")
        return sink.finish(jpegrows::decode(path, sink), path, format);
    if (format == "png")
        return sink.finish(pngrows::decode(path, sink), path, format);
    if (format == "tiff")
        return sink.finish(tiffrows::decode(path, sink), path, format);
    return readWithQt(file, path, sink);
}

} // namespace karte::mapimagereader
