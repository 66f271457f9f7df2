#include "core/files/textdecoding.h"

#include <QIODevice>

#include <algorithm>
#include <array>
#include <cstdint>

namespace karte {

namespace {

constexpr qsizetype chunkSize = 64 * 1024;

// Length of `bytes` without a UTF-8 sequence cut off at its end (a lead byte
// in the last three bytes with fewer continuation bytes after it than it
// announces).
qsizetype completeLength(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype k = 1; k <= 3 && k <= size; ++k) {
        const auto c = static_cast<unsigned char>(bytes[size - k]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte
        const qsizetype announced = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return announced > k ? size - k : size;
    }
    return size;
}

// Checks chunks for valid UTF-8 and remembers whether any byte above 127 was
// seen. A sequence cut by the end of a chunk waits for the next one; one cut
// by the end of the file makes the file invalid. (Validating without
// decoding: a file with a line of megabytes is checked at memory speed.)
class Utf8Check {
public:
    void feed(QByteArrayView bytes)
    {
        if (_invalid || bytes.isEmpty())
            return;
        if (!_nonAscii) {
            const auto high = std::find_if(bytes.begin(), bytes.end(),
                                           [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
            if (high == bytes.end())
                return; // plain ASCII is valid whatever follows
            _nonAscii = true;
        }
        QByteArray joined;
        if (!_pending.isEmpty()) {
            joined = _pending;
            joined.append(bytes);
            bytes = joined;
        }
        const qsizetype complete = completeLength(bytes);
        _pending = bytes.sliced(complete).toByteArray();
        _invalid = !bytes.first(complete).isValidUtf8();
    }

    bool valid() const { return !_invalid && _pending.isEmpty(); }
    bool nonAscii() const { return _nonAscii; }

private:
    QByteArray _pending; // the start of a sequence cut by the end of the last chunk
    bool _nonAscii = false;
    bool _invalid = false;
};

TextEncoding decide(bool bom, const Utf8Check& check)
{
    if (!check.valid())
        return TextEncoding::Windows1250;
    if (bom)
        return TextEncoding::Utf8WithBom;
    return check.nonAscii() ? TextEncoding::Utf8 : TextEncoding::Windows1250;
}

// The upper half of Windows-1250 (bytes 128 .. 255), taken once from Qt's
// converter. Looking a letter up here spares a converter call per field,
// which a full summit list would make some 50000 times. All zero when the
// converter is missing; then the converter path is taken (and fails alike).
const std::array<char16_t, 128>& windows1250Upper()
{
    static const std::array<char16_t, 128> table = [] {
        std::array<char16_t, 128> t{};
        QByteArray upper(128, Qt::Uninitialized);
        for (int i = 0; i < 128; ++i)
            upper[i] = static_cast<char>(0x80 + i);
        QStringDecoder decoder("windows-1250");
        const QString text = decoder.isValid() ? QString(decoder.decode(upper)) : QString();
        if (text.size() == 128 && !decoder.hasError()) {
            for (int i = 0; i < 128; ++i)
                t[static_cast<size_t>(i)] = text[i].unicode();
        }
        return t;
    }();
    return table;
}

// The way back: the Windows-1250 byte of a character, 0 where it has none
// (every byte in the table is 0x80 or above). The first byte wins where two
// decode to the same character, as a search from the start would give.
const std::array<uint8_t, 0x10000>& windows1250Bytes()
{
    static const std::array<uint8_t, 0x10000> table = [] {
        std::array<uint8_t, 0x10000> t{};
        const std::array<char16_t, 128>& upper = windows1250Upper();
        for (int i = 127; i >= 0; --i)
            t[upper[static_cast<size_t>(i)]] = static_cast<uint8_t>(0x80 + i);
        return t;
    }();
    return table;
}

QStringDecoder makeDecoder(TextEncoding encoding)
{
    if (encoding == TextEncoding::Windows1250)
        return QStringDecoder("windows-1250");
    return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
}

QStringEncoder makeEncoder(TextEncoding encoding)
{
    if (encoding == TextEncoding::Windows1250)
        return QStringEncoder("windows-1250");
    return QStringEncoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
}

} // namespace

TextEncoding TextCodec::detect(QIODevice& device)
{
    const qint64 start = device.pos();
    Utf8Check check;
    QByteArray chunk(chunkSize, Qt::Uninitialized);
    bool first = true;
    bool bom = false;
    for (;;) {
        const qint64 n = device.read(chunk.data(), chunk.size());
        if (n <= 0)
            break;
        QByteArrayView piece(chunk.constData(), static_cast<qsizetype>(n));
        if (first) {
            // A chunk read from a file holds at least three bytes unless the
            // whole file is shorter.
            bom = piece.startsWith(utf8Bom());
            first = false;
        }
        check.feed(piece);
    }
    device.seek(start);
    return decide(bom, check);
}

TextEncoding TextCodec::detect(QByteArrayView bytes)
{
    Utf8Check check;
    check.feed(bytes);
    return decide(bytes.startsWith(utf8Bom()), check);
}

TextCodec::TextCodec(TextEncoding encoding)
    : _encoding(encoding)
    , _decoder(makeDecoder(encoding))
    , _encoder(makeEncoder(encoding))
{
}

QString TextCodec::decode(QByteArrayView bytes)
{
    // Most fields are plain ASCII: no converter needed for them.
    bool ascii = true;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return QString::fromLatin1(bytes);
    const std::array<char16_t, 128>& upper = windows1250Upper();
    if (_encoding == TextEncoding::Windows1250 && upper[0] != 0) {
        QString text(bytes.size(), Qt::Uninitialized);
        QChar* out = text.data();
        for (char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            *out++ = QChar(b < 0x80 ? char16_t(b) : upper[b - 0x80u]);
        }
        return text;
    }
    _decoder.resetState();
    return _decoder.decode(bytes);
}

std::optional<QByteArray> TextCodec::encode(QStringView text)
{
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text.toLatin1();
    const std::array<char16_t, 128>& upper = windows1250Upper();
    if (_encoding == TextEncoding::Windows1250 && upper[0] != 0) {
        QByteArray bytes(text.size(), Qt::Uninitialized);
        char* out = bytes.data();
        for (QChar c : text) {
            const char16_t u = c.unicode();
            if (u < 0x80) {
                *out++ = static_cast<char>(u);
                continue;
            }
            const uint8_t b = windows1250Bytes()[u];
            if (b == 0)
                return std::nullopt; // no place in Windows-1250
            *out++ = static_cast<char>(b);
        }
        return bytes;
    }
    QByteArray bytes = _encoder.encode(text);
    if (_encoder.hasError()) {
        // The error mark of the ICU-backed encoder outlasts resetState(),
        // so a fresh encoder serves the next text.
        _encoder = makeEncoder(_encoding);
        return std::nullopt;
    }
    return bytes;
}

} // namespace karte
