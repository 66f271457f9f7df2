/*
 * Sits between a source device and QXmlStreamReader as a read-only sequential device and follows
 * the bytes it hands on with a small markup state machine. readData reads from the source,
 * detectUnits fixes the code unit width and byte order once from the first bytes, and scan feeds
 * each code unit to step, or for one-byte files scanBytes does the same with memchr runs. When
 * step finds a document type in the prolog or too many attributes, or the prolog budget runs out,
 * _stop is set and the bytes up to that point are handed on. After that, reads, atEnd and
 * bytesAvailable report the end, and rootElementStarted lifts the prolog budget.
 */
#include "core/files/xmlinputguard.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace karte {

namespace {

// The keywords that may follow "<!".
constexpr char commentStart[] = "--";
constexpr char cdataStart[] = "[CDATA[";
constexpr char doctype[] = "DOCTYPE";

// Any code unit from 0x80 up counts as a name start, so a non-ASCII byte or unit after '<' is
// taken as a start tag rather than refused markup.
bool isNameStart(uint32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

// The encoding name in a comparable form: capitals, no separators.
QString normalisedEncoding(QStringView name)
{
    // Keeps only letters and digits, upper-cased: "utf-8" and "UTF_8" both become "UTF8".
    QString out;
    for (QChar c : name) {
        if (c.isLetterOrNumber())
            out += c.toUpper();
    }
    return out;
}

} // namespace

XmlInputGuard::XmlInputGuard(QIODevice& source) : _source(source)
{
    // Unbuffered: QIODevice keeps no read-ahead of its own, so each read by the parser reaches
    // readData and a stop takes effect at once.
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool XmlInputGuard::atEnd() const
{
    // Once a stop is set the device reports its end though the source has more, which the parser
    // takes as a premature end of the document.
    return _stop != Stop::None || _source.atEnd();
}

qint64 XmlInputGuard::bytesAvailable() const
{
    return _stop != Stop::None ? 0 : _source.bytesAvailable();
}

qint64 XmlInputGuard::writeData(const char*, qint64)
{
    // Writes are refused; the device is opened read-only.
    return -1;
}

bool XmlInputGuard::declaredEncodingIsSafe(QStringView name) const
{
    const QString n = normalisedEncoding(name);
    // A declaration without an encoding leaves the detected one in force.
    if (n.isEmpty())
        return true;
    // A wide file may declare only its own width, bare or with the byte order found: a UTF-16LE
    // file declaring "UTF-16BE" gives false.
    if (_unitSize == 2)
        return n == u"UTF16" || n == (_bigEndian ? u"UTF16BE" : u"UTF16LE");
    if (_unitSize == 4)
        return n == u"UTF32" || n == (_bigEndian ? u"UTF32BE" : u"UTF32LE");
    // Anchored at both ends, so the whole normalised name must match; "ISO8859(1[0-6]?|[2-9])"
    // takes parts 1 to 16, "LATIN([1-9]|10)" takes 1 to 10.
    static const QRegularExpression asciiKeeping(QStringLiteral(
        "^(UTF8|USASCII|ASCII|ISO8859(1[0-6]?|[2-9])|LATIN([1-9]|10)|(WINDOWS|CP)(125[0-8]|874|932|936|949|950)"
        "|(IBM|CP)(437|737|775|85[0-8]|86[0-6]|869)|KOI8[RU]|MACINTOSH|MACROMAN|SHIFTJIS|SJIS|WINDOWS31J"
        "|EUC(JP|KR)|GBK|GB2312|GB18030|BIG5|BIG5HKSCS|TIS620)$"));
    return asciiKeeping.match(n).hasMatch();
}

void XmlInputGuard::detectUnits()
{
    // Set first, so detection runs once, on the first read, even when fewer than four bytes are
    // there.
    _unitsKnown = true;
    // peek leaves the bytes in the source, so the parser still reads the byte order mark or first
    // '<' itself.
    const QByteArray head = _source.peek(4);
    auto starts = [&head](const char* bytes, int size) {
        return head.size() >= size && std::memcmp(head.constData(), bytes, size_t(size)) == 0;
    };
    // The same order as the parser's own detection: UTF-32 before UTF-16,
    // byte order marks before a bare "<".
    if (starts("\x00\x00\xFE\xFF", 4) || starts("\x00\x00\x00<", 4)) {
        _unitSize = 4;
        _bigEndian = true;
    } else if (starts("\xFF\xFE\x00\x00", 4) || starts("<\x00\x00\x00", 4)) {
        // No big-endian flag here: _bigEndian keeps its default false, little-endian.
        _unitSize = 4;
    } else if (starts("\xFE\xFF", 2) || starts("\x00<", 2)) {
        _unitSize = 2;
        _bigEndian = true;
    } else if (starts("\xFF\xFE", 2) || starts("<\x00", 2)) {
        _unitSize = 2;
    }
}

qint64 XmlInputGuard::readData(char* data, qint64 maxSize)
{
    if (_stop != Stop::None)
        return -1;
    if (!_unitsKnown)
        detectUnits();
    if (_inProlog) {
        // Bytes still allowed before the root element: with 65530 handed on, room is 6 and at most
        // 6 bytes are read now; at 0 the stop is set.
        const qint64 room = prologLimit - _handedOn;
        if (room <= 0) {
            _stop = Stop::LongProlog;
            return -1;
        }
        maxSize = std::min(maxSize, room);
    }
    const qint64 got = _source.read(data, maxSize);
    // A zero-byte read at the source's end becomes -1, the device's end of input; otherwise 0 or
    // an error value passes through.
    if (got <= 0)
        return got == 0 && _source.atEnd() ? -1 : got;
    // Only the bytes up to and including the one that set a stop are handed on; the next read
    // returns -1 at the top.
    const qint64 passed = scan(data, got);
    _handedOn += passed;
    return passed > 0 ? passed : -1;
}

qint64 XmlInputGuard::scan(const char* data, qint64 size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (_unitSize == 1)
        return scanBytes(bytes, size);
    for (qint64 i = 0; i < size; ++i) {
        const uint32_t b = bytes[i];
        // Assembles a code unit across reads: big-endian shifts earlier bytes up, little-endian
        // puts byte k at bits 8k. "\x00<" and "<\x00" both give 0x3C once two bytes are in.
        _partial = _bigEndian ? (_partial << 8) | b : _partial | (b << (8 * _partialBytes));
        if (++_partialBytes < _unitSize)
            continue;
        const uint32_t unit = _partial;
        _partial = 0;
        _partialBytes = 0;
        // The stop lies in this unit: hand on through its last byte.
        if (!step(unit))
            return i + 1;
    }
    return size;
}

// The same as step() on every byte, with the states that hold most of a
// file (text, tags, attribute values) in tight loops.
qint64 XmlInputGuard::scanBytes(const unsigned char* bytes, qint64 size)
{
    qint64 i = 0;
    while (i < size) {
        switch (_state) {
        case State::Text:
        case State::Quoted:
        case State::Other: {
            // In text, quoted values and refused markup only one byte ends the state, so memchr
            // skips to it; none found means the rest of the chunk stays in this state.
            const int wanted = _state == State::Text ? '<' : _state == State::Quoted ? int(_quote) : '>';
            const void* found = std::memchr(bytes + i, wanted, size_t(size - i));
            if (!found)
                return size;
            // Moves past the found byte and takes the transition step would make for it.
            i = static_cast<const unsigned char*>(found) - bytes + 1;
            _state = _state == State::Text ? State::Open : _state == State::Quoted ? State::Tag : State::Text;
            break;
        }
        case State::Tag:
            // Counts '=' as step does and hands the first quote, '>' or '<' to step for its state
            // change; the loop ends with the tag state or the chunk.
            for (; i < size; ++i) {
                const unsigned char c = bytes[i];
                if (c == '=') {
                    if (++_attributes > attributeLimit) {
                        _stop = Stop::ManyAttributes;
                        return i + 1;
                    }
                } else if (c == '"' || c == '\'' || c == '>' || c == '<') {
                    step(c);
                    ++i;
                    break;
                }
            }
            break;
        default:
            // Open, Bang, Comment, CData and Instruction go byte by byte through step.
            if (!step(bytes[i]))
                return i + 1;
            ++i;
        }
    }
    return size;
}

bool XmlInputGuard::step(uint32_t c)
{
    switch (_state) {
    case State::Text:
        if (c == '<')
            _state = State::Open;
        return true;
    case State::Open:
        // Reset so Bang matches a keyword from its first character.
        _matched = 0;
        if (c == '!')
            _state = State::Bang;
        else if (c == '?')
            _state = State::Instruction;
        else if (c == '<')
            _state = State::Open;
        else if (isNameStart(c)) {
            _state = State::Tag;
            // Each start tag counts its own attributes.
            _attributes = 0;
        } else
            _state = State::Other; // an end tag, or something the parser refuses
        return true;
    case State::Bang: {
        const char* keyword = nullptr;
        // After the first character, _quote holds the keyword's first character and so picks the
        // keyword for the later ones; _quote is free until a tag's quoted value.
        const char first = _matched == 0 ? char(c) : char(_quote);
        if (first == '-')
            keyword = commentStart;
        else if (first == '[')
            keyword = cdataStart;
        else if (first == 'D')
            keyword = doctype;
        // No keyword or a mismatch: the rest is refused markup, and this character goes through
        // Other's rule, so in "<!>" the '>' still ends it.
        if (!keyword || c != uint32_t(keyword[_matched])) {
            _state = State::Other;
            return step(c);
        }
        _quote = uint32_t(keyword[0]);
        // Example "<!--": '-' matches keyword[0], then '-' matches keyword[1]; keyword[2] is the
        // terminator, so the comment begins.
        if (keyword[++_matched] != '\0')
            return true;
        _matched = 0;
        if (keyword == commentStart)
            _state = State::Comment;
        else if (keyword == cdataStart)
            _state = State::CData;
        else if (_inProlog) {
            // Before the root element a document type stops the input at its last keyword
            // character, before its subset reaches the parser.
            _stop = Stop::DocumentType;
            return false;
        } else
            _state = State::Other;
        return true;
    }
    case State::Comment:
    case State::CData: {
        // Closing characters are counted up to two and stay capped, so "--->" and "]]]>" also end
        // the section; any other character resets the count.
        const uint32_t closing = _state == State::Comment ? '-' : ']';
        if (c == closing)
            _matched = std::min(_matched + 1, 2);
        else if (c == '>' && _matched == 2)
            _state = State::Text;
        else
            _matched = 0;
        return true;
    }
    case State::Instruction:
        // _matched is 1 just after a '?', so "?>" ends the instruction.
        if (c == '>' && _matched == 1)
            _state = State::Text;
        else
            _matched = c == '?' ? 1 : 0;
        return true;
    case State::Tag:
        // The opening quote is kept so only the same quote ends the value; '=' and '>' inside it
        // are not counted.
        if (c == '"' || c == '\'') {
            _quote = c;
            _state = State::Quoted;
        } else if (c == '=') {
            // With 256 attributes allowed, the 257th '=' stops the input at that byte.
            if (++_attributes > attributeLimit) {
                _stop = Stop::ManyAttributes;
                return false;
            }
        } else if (c == '>')
            _state = State::Text;
        else if (c == '<')
            _state = State::Open;
        return true;
    case State::Quoted:
        // Up to the closing quote, whatever stands between: in a
        // well-formed file no "<", and at one the parser stops anyway.
        if (c == _quote)
            _state = State::Tag;
        return true;
    case State::Other:
        // An end tag, or markup the parser refuses: up to its ">".
        if (c == '>')
            _state = State::Text;
        return true;
    }
    return true;
}

} // namespace karte
