#include "ui/platform/stampcache.h"

#include "ui/platform/qimagecanvas.h"

#include <QFontMetrics>
#include <QImage>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace karte {

namespace {

// Collects the non-transparent pixels of the cell of a mask (the whole
// mask by default) whose anchor lies at (ox, oy) of the mask.
Stamp stampFrom(const QImage& mask, int ox, int oy, QRect cell = QRect())
{
    if (cell.isNull())
        cell = mask.rect();
    const int x0 = cell.left(), x1 = cell.right(), y0 = cell.top(), y1 = cell.bottom();
    int left = x1 + 1, right = -1, top = y1 + 1, bottom = -1;
    for (int row = y0; row <= y1; ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(mask.constScanLine(row));
        for (int col = x0; col <= x1; ++col) {
            if (qAlpha(line[col]) == 0)
                continue;
            left = std::min(left, col);
            right = std::max(right, col);
            top = std::min(top, row);
            bottom = std::max(bottom, row);
        }
    }
    Stamp stamp;
    if (right < 0)
        return stamp;
    stamp.left = left - ox;
    stamp.top = top - oy;
    stamp.width = right - left + 1;
    stamp.height = bottom - top + 1;
    for (int row = top; row <= bottom; ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(mask.constScanLine(row));
        for (int col = left; col <= right; ++col)
            if (qAlpha(line[col]) != 0)
                stamp.pixels.emplace_back(int16_t(col - ox), int16_t(row - oy));
    }
    return stamp;
}

QImage blankMask(int width, int height)
{
    QImage mask(width, height, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    return mask;
}

// Lines and circles are drawn on masks of one byte per pixel: a circle of
// radius 500 needs a mask of a million pixels, and a quarter of the bytes
// are a quarter of the time to clear and to search. The pen sets the same
// pixels on any format.
QImage blankAlphaMask(int width, int height)
{
    QImage mask(width, height, QImage::Format_Alpha8);
    mask.fill(0);
    return mask;
}

// The set pixels of an Alpha8 mask whose anchor lies at (ox, oy), in one
// pass that skips empty pixels 32 or 8 at a time (an outline leaves most
// of its box empty).
Stamp stampFromAlpha(const QImage& mask, int ox, int oy)
{
    Stamp stamp;
    const int w = mask.width(), h = mask.height();
    int left = w, right = -1, top = h, bottom = -1;
    for (int row = 0; row < h; ++row) {
        const uchar* line = mask.constScanLine(row);
        int col = 0;
        while (col < w) {
            if (col + 32 <= w) {
                quint64 words[4];
                std::memcpy(words, line + col, 32);
                if ((words[0] | words[1] | words[2] | words[3]) == 0) {
                    col += 32;
                    continue;
                }
            }
            if (col + 8 <= w) {
                quint64 eight;
                std::memcpy(&eight, line + col, 8);
                if (eight == 0) {
                    col += 8;
                    continue;
                }
            }
            if (line[col] != 0) {
                stamp.pixels.emplace_back(int16_t(col - ox), int16_t(row - oy));
                left = std::min(left, col);
                right = std::max(right, col);
                top = std::min(top, row);
                bottom = row;
            }
            ++col;
        }
    }
    if (right < 0)
        return stamp;
    stamp.left = left - ox;
    stamp.top = top - oy;
    stamp.width = right - left + 1;
    stamp.height = bottom - top + 1;
    return stamp;
}

} // namespace

namespace {

// Characters whose glyphs a layout places by pairs alone: no marks, no
// controls or invisible format characters, nothing right-to-left, no
// surrogates, and scripts without shaping beyond kerning and ligatures.
bool laidOutByPairs(char16_t code)
{
    const QChar c(code);
    if (c.isSurrogate() || c.isMark() || c.category() == QChar::Other_Control
        || c.category() == QChar::Other_Format || c.category() == QChar::Other_NotAssigned)
        return false;
    switch (c.direction()) {
    case QChar::DirL:
    case QChar::DirEN:
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirCS:
    case QChar::DirON:
    case QChar::DirWS:
        break;
    default:
        return false;
    }
    switch (c.script()) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
        return true;
    default:
        return false;
    }
}

// The mask of a text as QPainter writes it at top-left (0, 0).
Stamp renderText(const QFont& font, const QString& text)
{
    const QFontMetrics metrics(font);
    const QRect bounds = metrics.boundingRect(text); // relative to the baseline origin
    // Generous margins: a glyph from a fallback font may reach beyond the
    // canvas font's metrics.
    const int pad = 4 + metrics.height();
    const int ox = pad + std::max(0, -bounds.left());
    const int oy = pad + std::max(0, -(metrics.ascent() + bounds.top()));
    const int width = ox + std::max(metrics.horizontalAdvance(text), bounds.right() + 1) + pad;
    const int height = oy + std::max(metrics.height(), metrics.ascent() + bounds.bottom() + 1) + pad;
    QImage mask = blankMask(width, height);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(ox, oy + metrics.ascent(), text);
    }
    return stampFrom(mask, ox, oy);
}

} // namespace

StampCache::StampCache() = default;
StampCache::~StampCache() = default;

void StampCache::useFont(const QFont& font)
{
    if (_hasFont && font == _font)
        return;
    _glyphs.clear();
    _densePairs.clear();
    _otherPairs.clear();
    _units.clear();
    _unitPairs.clear();
    _texts.clear();
    _textIndex.clear();
    _font = font;
    _hasFont = true;
}

const StampCache::Glyph& StampCache::glyph(char16_t c)
{
    if (_glyphs.empty() || !_glyphs[c])
        renderGlyphs(&c, 1);
    return *_glyphs[c];
}

void StampCache::renderGlyphs(const char16_t* chars, qsizetype count)
{
    // One painter for many glyphs: setting up a painter costs more than
    // writing a glyph. The first time, printable ASCII comes along; other
    // letters with the label that first needs them.
    std::vector<char16_t> wanted;
    if (_glyphs.empty()) {
        _glyphs.resize(0x10000);
        for (char16_t c = 0x20; c < 0x7F; ++c)
            wanted.push_back(c);
    }
    for (qsizetype i = 0; i < count; ++i)
        wanted.push_back(chars[i]);
    std::vector<char16_t> drawn;
    for (const char16_t c : wanted) {
        if (_glyphs[c])
            continue;
        _glyphs[c] = std::make_unique<Glyph>();
        _glyphs[c]->simple = laidOutByPairs(c);
        if (_glyphs[c]->simple) // the others are never composed
            drawn.push_back(c);
    }
    if (drawn.empty())
        return;
    // Cells four line heights square hold any glyph of a font of that
    // height, fallback fonts included.
    const QFontMetrics metrics(_font);
    const int cell = 4 * std::max(1, metrics.height());
    const int columns = 32;
    const int rows = int((drawn.size() + columns - 1) / columns);
    QImage mask = blankMask(columns * cell, rows * cell);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setFont(_font);
        painter.setPen(Qt::black);
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            const int ox = int(i % columns) * cell + cell / 4, oy = int(i / columns) * cell + cell / 4;
            painter.drawText(ox, oy + metrics.ascent(), QString(QChar(drawn[i])));
        }
    }
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const int cx = int(i % columns) * cell, cy = int(i / columns) * cell;
        _glyphs[drawn[i]]->stamp = stampFrom(mask, cx + cell / 4, cy + cell / 4, QRect(cx, cy, cell, cell));
    }
}

namespace {

// The glyph positions of a text as QPainter::drawText lays it out (shaping,
// kerning, and for fonts placed at whole pixels the rounded advances), in
// 1/64 pixels along the line, in the order of the glyphs.
std::vector<int> layoutPositions(const QFont& font, const QString& text)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    std::vector<int> positions;
    for (const QGlyphRun& run : layout.glyphRuns())
        for (const QPointF& p : run.positions())
            positions.push_back(int(std::lround(p.x() * 64)));
    return positions;
}

// The advance from the first glyph to the second of a two-glyph layout;
// `invalid` for any other layout.
int advanceOfTwo(const std::vector<int>& positions, int invalid)
{
    if (positions.size() != 2)
        return invalid;
    const int advance = positions[1] - positions[0];
    return advance < 0 || advance > 32000 ? invalid : advance;
}

} // namespace

int16_t& StampCache::pairSlot(char16_t a, char16_t b)
{
    if (a < denseChars && b < denseChars) {
        if (_densePairs.empty())
            _densePairs.assign(std::size_t(denseChars) * denseChars, int16_t(unknownPair));
        return _densePairs[std::size_t(a) * denseChars + b];
    }
    return _otherPairs.try_emplace(uint32_t(a) << 16 | b, int16_t(unknownPair)).first->second;
}

void StampCache::learnPairs(const QString& text)
{
    // Each pair alone: a short layout costs a few microseconds, and a list
    // brings far fewer pairs than labels (laying out whole labels instead
    // costs more: most labels that bring a new pair bring only one).
    const auto* c = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        int16_t& slot = pairSlot(c[i], c[i + 1]);
        if (slot == unknownPair)
            slot = int16_t(advanceOfTwo(layoutPositions(_font, QString(QChar(c[i])) + QChar(c[i + 1])), complexPair));
    }
}

const StampCache::Unit& StampCache::unit(const QString& characters)
{
    auto found = _units.find(characters);
    if (found == _units.end()) {
        Unit u;
        u.single = layoutPositions(_font, characters).size() == 1;
        if (u.single)
            u.stamp = renderText(_font, characters);
        found = _units.emplace(characters, std::move(u)).first;
    }
    return found->second;
}

int StampCache::unitAdvance(const QString& first, const QString& second)
{
    const QString key = first + QChar(0) + second;
    auto found = _unitPairs.find(key);
    if (found == _unitPairs.end())
        found = _unitPairs.emplace(key, advanceOfTwo(layoutPositions(_font, first + second), complexPair)).first;
    return found->second;
}

void StampCache::prepare(const QFont& font, const QList<QString>& texts)
{
    useFont(QImageCanvas::canvasFont(font));
    // The characters first, all with one painter.
    std::vector<bool> seen(0x10000, false);
    std::vector<char16_t> chars;
    for (const QString& text : texts) {
        for (const QChar c : text) {
            if (seen[c.unicode()])
                continue;
            seen[c.unicode()] = true;
            if (_glyphs.empty() || !_glyphs[c.unicode()])
                chars.push_back(c.unicode());
        }
    }
    if (_glyphs.empty() || !chars.empty())
        renderGlyphs(chars.data(), qsizetype(chars.size()));
    // Then the pairs that labels composed from glyphs will ask for.
    for (const QString& text : texts) {
        const auto* c = reinterpret_cast<const char16_t*>(text.utf16());
        bool simple = true, unknown = false;
        for (qsizetype i = 0; i < text.size() && simple; ++i) {
            simple = _glyphs[c[i]]->simple;
            unknown = unknown || (i + 1 < text.size() && pairSlot(c[i], c[i + 1]) == unknownPair);
        }
        if (simple && unknown)
            learnPairs(text);
    }
}

bool StampCache::glyphRun(const QString& text, GlyphRun& run)
{
    run.clear();
    const qsizetype n = text.size();
    const auto* c = reinterpret_cast<const char16_t*>(text.utf16());
    if (_glyphs.empty())
        renderGlyphs(c, n);
    std::vector<int>& advance = _advances; // advance[i]: of character i before i + 1
    advance.resize(std::size_t(n));
    bool unknown = false;
    for (qsizetype i = 0; i < n; ++i) {
        if (!_glyphs[c[i]])
            renderGlyphs(c + i, n - i);
        if (!_glyphs[c[i]]->simple)
            return false;
        if (i + 1 < n) {
            advance[std::size_t(i)] = pairSlot(c[i], c[i + 1]);
            unknown = unknown || advance[std::size_t(i)] == unknownPair;
        }
    }
    if (unknown) {
        learnPairs(text);
        for (qsizetype i = 0; i + 1 < n; ++i)
            advance[std::size_t(i)] = pairSlot(c[i], c[i + 1]);
    }
    // Units: single characters, or runs of characters the font joins into
    // one glyph (a ligature such as "ff" or "ffi").
    auto unitEnd = [&](qsizetype i) {
        while (i + 1 < n && advance[std::size_t(i)] == complexPair)
            ++i;
        return i + 1;
    };
    int64_t position = 0; // 1/64 pixels
    qsizetype begin = 0, end = unitEnd(0);
    while (begin < n) {
        if (end - begin == 1) {
            run.stamps.push_back(&_glyphs[c[begin]]->stamp);
        } else {
            const Unit& u = unit(text.mid(begin, end - begin));
            if (!u.single)
                return false;
            run.stamps.push_back(&u.stamp);
        }
        // Rounded down, as the raster engine places a glyph without
        // antialiasing (floor of a non-negative number: a shift).
        run.x.push_back(int(position >> 6));
        if (end >= n)
            break;
        const qsizetype nextEnd = end + 1 < n && advance[std::size_t(end)] == complexPair ? unitEnd(end) : end + 1;
        const int step = end - begin == 1 && nextEnd - end == 1
            ? advance[std::size_t(begin)]
            : unitAdvance(text.mid(begin, end - begin), text.mid(end, nextEnd - end));
        if (step == complexPair)
            return false;
        position += step;
        begin = end;
        end = nextEnd;
    }
    return true;
}

const Stamp* StampCache::text(const QString& text)
{
    const auto found = _textIndex.find(text);
    if (found != _textIndex.end()) {
        _texts.splice(_texts.begin(), _texts, found->second);
        return &found->second->second;
    }
    const QFontMetrics metrics(_font);
    for (const char32_t c : text.toUcs4())
        if (!metrics.inFontUcs4(c))
            return nullptr;
    // Full: the least recently used mask goes, only that one.
    if (_texts.size() >= maxTexts) {
        _textIndex.erase(_texts.back().first);
        _texts.pop_back();
    }
    _texts.emplace_front(text, renderText(_font, text));
    _textIndex.emplace(text, _texts.begin());
    return &_texts.front().second;
}

const Stamp& StampCache::line(int dx, int dy)
{
    // Indexed directly: a track draws thousands of short lines per redraw.
    const std::size_t key = std::size_t((dy + maxLineExtent) * (2 * maxLineExtent + 1) + (dx + maxLineExtent));
    if (_lines.empty())
        _lines.resize(std::size_t((2 * maxLineExtent + 1) * (2 * maxLineExtent + 1)));
    if (_lines[key])
        return *_lines[key];
    const int pad = 2;
    const int ox = pad + std::max(0, -dx);
    const int oy = pad + std::max(0, -dy);
    QImage mask = blankAlphaMask(std::abs(dx) + 1 + 2 * pad, std::abs(dy) + 1 + 2 * pad);
    {
        QPainter painter(&mask);
        painter.setPen(QImageCanvas::linePen(Qt::black));
        painter.drawLine(ox, oy, ox + dx, oy + dy);
    }
    _lines[key] = std::make_unique<Stamp>(stampFromAlpha(mask, ox, oy));
    return *_lines[key];
}

const Stamp& StampCache::circle(int radius)
{
    if (_circles.empty())
        _circles.resize(maxCircleRadius + 1);
    const auto key = static_cast<std::size_t>(radius);
    if (_circles[key])
        return *_circles[key];
    const int pad = 2;
    const int o = pad + radius;
    QImage mask = blankAlphaMask(2 * o + 1, 2 * o + 1);
    {
        QPainter painter(&mask);
        painter.setPen(QImageCanvas::linePen(Qt::black));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPoint(o, o), radius, radius);
    }
    _circles[key] = std::make_unique<Stamp>(stampFromAlpha(mask, o, o));
    return *_circles[key];
}

void StampCache::clear()
{
    _glyphs.clear();
    _densePairs.clear();
    _otherPairs.clear();
    _units.clear();
    _unitPairs.clear();
    _texts.clear();
    _textIndex.clear();
    _lines.clear();
    _circles.clear();
    _hasFont = false;
}

} // namespace karte
