#pragma once

#include <QString>

namespace karte {

// A length that lists, labels and texts over the map show in full; the data
// behind them stay whole. 200 characters is more than any name in a summit
// list or a track file and far less than a layout should ever be asked for.
inline constexpr int shownTextChars = 200;

// `text` as shown: unchanged when it has at most `maxChars` UTF-16 units,
// else cut so that, with "…" after it, it has at most `maxChars` (at least
// the "…" itself). The cut falls between two characters as the reader sees
// them: never inside a surrogate pair or between a letter and its accent.
// Only the first `maxChars` units are looked at, so a text of megabytes costs
// no more than a short one.
QString shownText(const QString& text, int maxChars = shownTextChars);

} // namespace karte
