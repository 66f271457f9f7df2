#include "core/files/linereader.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace karte {

namespace {

constexpr qsizetype chunkSize = 64 * 1024;

} // namespace

bool LineReader::fill()
{
    if (_ended)
        return false;
    // What was handed out goes, the rest of the current line moves to the
    // front once; then the buffer only grows, by doubling, so that a long
    // line costs no more than a few copies of its bytes.
    const qsizetype held = _buffer.size() - _start;
    if (_start > 0) {
        std::memmove(_buffer.data(), _buffer.constData() + _start, static_cast<size_t>(held));
        _buffer.resize(held);
        _start = 0;
    }
    if (_buffer.capacity() < held + chunkSize)
        _buffer.reserve(std::max(held + chunkSize, 2 * _buffer.capacity()));
    _buffer.resize(held + chunkSize);
    const qint64 n = _device.read(_buffer.data() + held, chunkSize);
    _buffer.resize(held + static_cast<qsizetype>(std::max<qint64>(n, 0)));
    if (n <= 0)
        _ended = true;
    return n > 0;
}

bool LineReader::next(QByteArrayView& line)
{
    for (;;) {
        const char* const begin = _buffer.constData() + _start;
        const qsizetype held = _buffer.size() - _start;
        const void* const feed =
            held > _searched ? std::memchr(begin + _searched, '\n', static_cast<size_t>(held - _searched)) : nullptr;
        if (feed) {
            const qsizetype length = static_cast<const char*>(feed) - begin;
            line = QByteArrayView(begin, length);
            _start += length + 1;
            _searched = 0;
            break;
        }
        _searched = held;
        if (!fill()) {
            if (held == 0)
                return false;
            line = QByteArrayView(_buffer.constData() + _start, held); // a last line without line end
            _start = _buffer.size();
            _searched = 0;
            break;
        }
    }
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}

bool LineReader::next(QByteArray& line)
{
    QByteArrayView view;
    if (!next(view))
        return false;
    line = view.toByteArray();
    return true;
}

bool openExistingFile(QFile& file, QString* error)
{
    if (file.fileName().isEmpty() || !QFileInfo::exists(file.fileName())) {
        if (error)
            *error = QStringLiteral("Die Datei gibt es nicht.");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace karte
