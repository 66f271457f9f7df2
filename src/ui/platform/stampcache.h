#pragma once

#include <QFont>
#include <QString>

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace karte {

// The pixels one aliased primitive sets, relative to its anchor (a line's
// start, a circle's centre, a text's top-left corner): one bit per pixel of
// the bounding box, rows of 64-pixel words. Compact, so that the masks of
// thousands of labels stay in the cache while a redraw stamps them.
struct Stamp {
    int left = 0;        // bounding box relative to the anchor
    int top = 0;
    int width = 0;       // 0: no pixel set
    int height = 0;
    int wordsPerRow = 0;
    // height * wordsPerRow words, bit i of a word is pixel i; small masks (a
    // label, a symbol line) inline, beside the rest of the stamp in memory.
    static constexpr int inlineWords = 12;
    uint64_t inlineBits[inlineWords] = {};
    std::vector<uint64_t> moreBits;

    const uint64_t* bits() const { return moreBits.empty() ? inlineBits : moreBits.data(); }
    uint64_t* bits() { return moreBits.empty() ? inlineBits : moreBits.data(); }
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
// common signs (marks, controls, right-to-left scripts, surrogates), and
// pairs the font joins into a ligature ("fi"). Texts with characters the
// canvas font lacks are painted directly.
class StampCache {
public:
    // Lines and circles longer or larger than this are painted directly.
    static constexpr int maxLineExtent = 48;
    static constexpr int maxCircleRadius = 64;
    // Whole-label masks kept at most.
    static constexpr std::size_t maxTexts = 32768;

    StampCache();
    ~StampCache();

    // The font of the glyph and label masks; they start afresh when it
    // changes. Compared once per canvas, not per label.
    void useFont(const QFont& font);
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
    const Glyph& glyph(char16_t c);
    // The advance of a in 1/64 pixels when b follows it; `complexPair`
    // when Qt's layout does not give the two their own glyphs.
    int pairAdvance(char16_t a, char16_t b);
    int layoutPair(char16_t a, char16_t b);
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

    // Whole-label masks, most recently used first.
    std::list<std::pair<QString, Stamp>> _texts;
    std::unordered_map<QString, std::list<std::pair<QString, Stamp>>::iterator> _textIndex;

    std::vector<std::unique_ptr<Stamp>> _lines;   // by (dx, dy), each within maxLineExtent
    std::vector<std::unique_ptr<Stamp>> _circles; // by radius 0..maxCircleRadius
};

} // namespace karte
