#include "ui/platform/stampcache.h"

#include "ui/platform/qimagecanvas.h"

#include <QFontMetrics>
#include <QImage>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace karte {

namespace {

// Collects the non-transparent pixels of a mask whose anchor lies at
// (ox, oy).
Stamp stampFrom(const QImage& mask, int ox, int oy)
{
    int left = mask.width(), right = -1, top = mask.height(), bottom = -1;
    for (int row = 0; row < mask.height(); ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(mask.constScanLine(row));
        for (int col = 0; col < mask.width(); ++col) {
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
    stamp.wordsPerRow = (stamp.width + 63) / 64;
    const int words = stamp.height * stamp.wordsPerRow;
    if (words > Stamp::inlineWords)
        stamp.moreBits.assign(static_cast<std::size_t>(words), 0);
    for (int row = top; row <= bottom; ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(mask.constScanLine(row));
        uint64_t* rowWords = stamp.bits() + (row - top) * stamp.wordsPerRow;
        for (int col = left; col <= right; ++col)
            if (qAlpha(line[col]) != 0)
                rowWords[(col - left) / 64] |= uint64_t(1) << ((col - left) % 64);
    }
    return stamp;
}

QImage blankMask(int width, int height)
{
    QImage mask(width, height, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    return mask;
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
    _texts.clear();
    _textIndex.clear();
    _font = font;
    _hasFont = true;
}

const StampCache::Glyph& StampCache::glyph(char16_t c)
{
    if (_glyphs.empty())
        _glyphs.resize(0x10000);
    std::unique_ptr<Glyph>& slot = _glyphs[c];
    if (!slot) {
        slot = std::make_unique<Glyph>();
        slot->simple = laidOutByPairs(c);
        slot->stamp = renderText(_font, QString(QChar(c)));
    }
    return *slot;
}

int StampCache::layoutPair(char16_t a, char16_t b)
{
    // The same layout QPainter::drawText makes: shaping, kerning, and for
    // fonts placed at whole pixels the rounded advances.
    QTextLayout layout(QString(QChar(a)) + QChar(b), _font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    QList<QPointF> positions;
    for (const QGlyphRun& run : layout.glyphRuns())
        positions += run.positions();
    if (positions.size() != 2)
        return complexPair;
    const double advance = (positions[1].x() - positions[0].x()) * 64;
    if (advance < 0 || advance > 32000)
        return complexPair;
    return int(std::lround(advance));
}

int StampCache::pairAdvance(char16_t a, char16_t b)
{
    if (a < denseChars && b < denseChars) {
        if (_densePairs.empty())
            _densePairs.assign(std::size_t(denseChars) * denseChars, int16_t(unknownPair));
        int16_t& slot = _densePairs[std::size_t(a) * denseChars + b];
        if (slot == unknownPair)
            slot = int16_t(layoutPair(a, b));
        return slot;
    }
    const uint32_t key = uint32_t(a) << 16 | b;
    const auto found = _otherPairs.find(key);
    if (found != _otherPairs.end())
        return found->second;
    const int advance = layoutPair(a, b);
    _otherPairs.emplace(key, int16_t(advance));
    return advance;
}

bool StampCache::glyphRun(const QString& text, GlyphRun& run)
{
    run.clear();
    const qsizetype n = text.size();
    const char16_t* chars = reinterpret_cast<const char16_t*>(text.utf16());
    int64_t position = 0; // 1/64 pixels
    for (qsizetype i = 0; i < n; ++i) {
        const Glyph& g = glyph(chars[i]);
        if (!g.simple)
            return false;
        run.stamps.push_back(&g.stamp);
        // Rounded down, as the raster engine places a glyph without
        // antialiasing (floor of a non-negative number: a shift).
        run.x.push_back(int(position >> 6));
        if (i + 1 < n) {
            const int advance = pairAdvance(chars[i], chars[i + 1]);
            if (advance == complexPair)
                return false;
            position += advance;
        }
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
    QImage mask = blankMask(std::abs(dx) + 1 + 2 * pad, std::abs(dy) + 1 + 2 * pad);
    {
        QPainter painter(&mask);
        painter.setPen(QImageCanvas::linePen(Qt::black));
        painter.drawLine(ox, oy, ox + dx, oy + dy);
    }
    _lines[key] = std::make_unique<Stamp>(stampFrom(mask, ox, oy));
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
    QImage mask = blankMask(2 * o + 1, 2 * o + 1);
    {
        QPainter painter(&mask);
        painter.setPen(QImageCanvas::linePen(Qt::black));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPoint(o, o), radius, radius);
    }
    _circles[key] = std::make_unique<Stamp>(stampFrom(mask, o, o));
    return *_circles[key];
}

void StampCache::clear()
{
    _glyphs.clear();
    _densePairs.clear();
    _otherPairs.clear();
    _texts.clear();
    _textIndex.clear();
    _lines.clear();
    _circles.clear();
    _hasFont = false;
}

} // namespace karte
