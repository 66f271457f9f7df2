#include "core/state/showntext.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace karte {

QString shownText(const QString& text, int maxChars)
{
    if (text.size() <= maxChars)
        return text;
    static const QChar ellipsis(0x2026);
    qsizetype keep = std::max(maxChars, 1) - 1; // room for the ellipsis
    if (keep == 0)
        return QString(ellipsis);
    // Whether `keep` is a boundary depends on the characters before it and
    // the one at it; the finder sees no more than those.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), keep + 1);
    finder.setPosition(keep);
    if (!finder.isAtBoundary()) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous > 0)
            keep = previous;
        else if (text[keep].isLowSurrogate())
            --keep; // one character longer than the room: at least keep it whole
    }
    QString shown = text.left(keep);
    shown.append(ellipsis);
    return shown;
}

} // namespace karte
