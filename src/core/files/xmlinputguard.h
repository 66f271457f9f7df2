#pragma once

#include <QIODevice>
#include <QStringView>

#include <cstdint>

namespace karte {

// Hands an XML file's bytes to QXmlStreamReader and ends them, before the
// parser sees them, where the parser would spend unbounded time or memory:
// - "<!DOCTYPE" before the root element. QXmlStreamReader reads a document
//   type's internal subset in full before it reports it, expanding parameter
//   entities as it goes: a few hundred kilobytes of declarations cost
//   gigabytes and minutes. GPX has no document type.
// - More than 64 KiB before the root element was reported (see
//   rootElementStarted), which bounds whatever else the prolog holds.
// - A start tag with more than 256 attributes: the parser compares every
//   attribute of a tag with every other, so time grows with their square.
// The parser then reports a premature end of the document; stop() says why.
//
// The guard finds markup by its ASCII characters, in UTF-16 and UTF-32
// (recognised as the parser does: a byte order mark, or "<" as the first
// character) and in encodings of one or more bytes that keep ASCII as it is.
// A declared encoding must therefore be checked with declaredEncodingIsSafe
// once the parser has read the XML declaration, before the document is used.
class XmlInputGuard : public QIODevice {
public:
    enum class Stop {
        None,
        DocumentType,   // "<!DOCTYPE" in the prolog
        LongProlog,     // no root element within prologLimit bytes
        ManyAttributes, // a start tag with more than attributeLimit attributes
    };
    static constexpr qint64 prologLimit = 64 * 1024;
    static constexpr int attributeLimit = 256;

    // Reads from `source` from its current position; the guard opens itself.
    explicit XmlInputGuard(QIODevice& source);

    // The parser reported the root element: the prolog limit no longer applies.
    void rootElementStarted() { _inProlog = false; }

    Stop stop() const { return _stop; }

    // Whether the encoding that the XML declaration names (empty when it
    // names none) is read alike by the guard and the parser: for files of
    // single bytes, UTF-8, US-ASCII and the ISO 8859, Windows, DOS, KOI8, Mac
    // and East Asian multi-byte encodings that keep ASCII; for UTF-16 and
    // UTF-32 files only their own encoding. Stateful encodings (UTF-7,
    // ISO-2022) and EBCDIC are not.
    bool declaredEncodingIsSafe(QStringView name) const;

    bool isSequential() const override { return true; }
    bool atEnd() const override;
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    enum class State : uint8_t { Text, Open, Bang, Comment, CData, Instruction, Tag, Quoted, Other };

    void detectUnits();
    // Scans the bytes; returns how many of them may be handed on (fewer
    // when a stop was found among them).
    qint64 scan(const char* data, qint64 size);
    qint64 scanBytes(const unsigned char* bytes, qint64 size);
    // One character (its code unit); false when the input must stop here.
    bool step(uint32_t c);

    QIODevice& _source;
    Stop _stop = Stop::None;
    bool _inProlog = true;
    bool _unitsKnown = false;
    int _unitSize = 1;
    bool _bigEndian = false;
    uint32_t _partial = 0; // bytes of a code unit split between reads
    int _partialBytes = 0;
    qint64 _handedOn = 0;

    State _state = State::Text;
    uint32_t _quote = 0;
    int _attributes = 0;
    int _matched = 0; // characters after "<!" matched, or closing characters seen
};

} // namespace karte
