#pragma once

#include <QFont>
#include <QList>
#include <QtGlobal>
#include <QString>

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace karte {

// The pixels one aliased primitive sets, relative to its anchor (a line's
// start, a circle's centre, a text's top-left corner), as a list: a glyph
// sets a dozen pixels, a large circle a thousand in a box of a hundred
// thousand, so a list is what is quickest to stamp.
struct Stamp {
    int left = 0; // bounding box relative to the anchor
    int top = 0;
    int width = 0; // 0: no pixel set
    int height = 0;
    std::vector<std::pair<int16_t, int16_t>> pixels; // (x, y) relative to the anchor, row by row

    // Offsets of the pixels from the anchor, in pixels, in an image of
    // 32-bit pixels with `bytesPerLine` bytes per line; made once per line
    // length. 32 bits: a stamp spans at most a few thousand lines, and half
    // the size is half the memory a redraw reads besides the canvas.
    const std::vector<int32_t>& offsets(qsizetype bytesPerLine) const
    {
        if (bytesPerLine != _offsetStride || _offsets.size() != pixels.size()) {
            _offsets.clear();
            _offsets.reserve(pixels.size());
            for (const auto& [x, y] : pixels)
                _offsets.push_back(int32_t(qsizetype(y) * (bytesPerLine / 4) + x));
            _offsetStride = bytesPerLine;
        }
        return _offsets;
    }

private:
    mutable std::vector<int32_t> _offsets;
    mutable qsizetype _offsetStride = -1;
};

// How a label is laid out from glyph masks: glyph i's mask anchored at
// the label's top-left corner moved right by x[i] canvas pixels.
struct GlyphRun {
    std::vector<const Stamp*> stamps;
    std::vector<int> x;
    void clear()
    {
        stamps.clear();
        x.clear();
    }
};

// Pixel masks of glyphs, labels, short lines and circles, rendered once
// with QPainter and kept between redraws: the overlay draws the same names
// and symbols on every scroll step. Everything here is aliased, so a mask
// stamped at a whole-pixel position sets exactly the pixels QPainter would.
//
// Labels are composed from glyph masks: each character of the canvas font
// is rendered once, and a label's glyphs stand where QPainter's layout puts
// them, at the sum of the advances before them, each advance kerned against
// the character after it (asked of Qt's layout once per pair of
// characters), rounded down to a whole pixel as the raster engine places
// an unantialiased glyph. So a label costs the same whether the cache has
// seen it or not, and nothing needs to be forgotten when lists change.
// Texts that a layout may shape beyond pairs are rendered as whole-label
// masks instead, kept in a bounded cache that forgets the least recently
// used one at a time: characters outside Latin, Greek and Cyrillic and the
// common signs (marks, controls, right-to-left scripts, surrogates).
// Characters the font joins into a ligature ("ff", "fi", "ffl") are one
// glyph mask, placed like any other. Texts with characters the canvas font
// lacks are painted directly.
class StampCache {
public:
    // Lines and circles longer or larger than this are painted directly.
    static constexpr int maxLineExtent = 48;
    static constexpr int maxCircleRadius = 512;
    // Whole-label masks kept at most.
    static constexpr std::size_t maxTexts = 32768;

    StampCache();
    ~StampCache();

    // The font of the glyph and label masks; they start afresh when it
    // changes. Compared once per canvas, not per label.
    void useFont(const QFont& font);
    // Renders the glyphs of every character of these texts and lays out
    // every pair of neighbouring characters, in the canvas font made from
    // `font` (QImageCanvas::canvasFont), so that labels made of them cost
    // no more the first time than later. For the moment a list is loaded:
    // then its first redraw costs what every other does. Texts that are
    // drawn as a whole (see above) are left to their first redraw.
    void prepare(const QFont& font, const QList<QString>& texts);
    // The glyphs of a text written at top-left (0, 0) in the font set last;
    // false when the text has to be drawn as a whole (see above).
    bool glyphRun(const QString& text, GlyphRun& run);
    // The mask of a whole text written at top-left (0, 0) in the font set
    // last, valid until the next call; null for a text with characters the
    // font lacks, which the canvas paints directly (the fallback fonts may
    // render them with antialiasing, which a mask cannot reproduce).
    const Stamp* text(const QString& text);
    // The mask of the line from (0, 0) to (dx, dy), both end pixels set;
    // |dx| and |dy| at most maxLineExtent.
    const Stamp& line(int dx, int dy);
    // The mask of the circle outline around (0, 0); radius 0..maxCircleRadius.
    const Stamp& circle(int radius);

    void clear();

private:
    struct Glyph {
        Stamp stamp;
        bool simple = false; // laid out by pairs (see above)
    };
    // Characters the font joins into one glyph (a ligature).
    struct Unit {
        Stamp stamp;
        bool single = false; // laid out as one glyph
    };
    const Glyph& glyph(char16_t c);
    // Renders the glyphs of these characters not rendered yet.
    void renderGlyphs(const char16_t* chars, qsizetype count);
    // The advance of a in 1/64 pixels when b follows it; `complexPair`
    // when Qt's layout does not give the two their own glyphs, `unknownPair`
    // before the pair has been laid out.
    int16_t& pairSlot(char16_t a, char16_t b);
    // Lays out the unknown pairs of a text.
    void learnPairs(const QString& text);
    const Unit& unit(const QString& characters);
    // The advance of unit `first` when unit `second` follows it.
    int unitAdvance(const QString& first, const QString& second);
    static constexpr int complexPair = -32768;
    static constexpr int unknownPair = -32767;

    QFont _font;
    bool _hasFont = false;
    std::vector<std::unique_ptr<Glyph>> _glyphs; // by UTF-16 code unit
    // Pairs of the first denseChars code units (Latin, Latin-1, Latin
    // Extended-A and B) in a table; the rest by key.
    static constexpr int denseChars = 0x250;
    std::vector<int16_t> _densePairs;
    std::unordered_map<uint32_t, int16_t> _otherPairs;
    std::unordered_map<QString, Unit> _units;
    std::unordered_map<QString, int> _unitPairs; // key: first, U+0000, second
    std::vector<int> _advances;                  // of the label being laid out

    // Whole-label masks, most recently used first.
    std::list<std::pair<QString, Stamp>> _texts;
    std::unordered_map<QString, std::list<std::pair<QString, Stamp>>::iterator> _textIndex;

    std::vector<std::unique_ptr<Stamp>> _lines;   // by (dx, dy), each within maxLineExtent
    std::vector<std::unique_ptr<Stamp>> _circles; // by radius 0..maxCircleRadius
};

} // namespace karte
