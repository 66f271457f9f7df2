#pragma once

#include <QStringView>

#include <optional>

namespace karte {

// Coordinates as a person types them into "Passpunkte".
namespace coordinateinput {

// Degrees: decimal ("50.9034", "50,9034", "-14.1"), or degrees, minutes and
// seconds separated by blanks or marked with ° ' " (also ′ ″):
// "50°54'12.5\"", "50 54 12,5", "50° 54,2'". Only the last part may have a
// fraction; minutes and seconds are below 60. A sign in front, or one of the
// letters N, S, E, O, W before or after (S and W negative). Nullopt for
// anything else, and for a value whose size exceeds `limit` (180 for a
// longitude, 90 for a latitude).
std::optional<double> degrees(QStringView text, double limit);

// Metres as printed at a map's grid lines: a number with a decimal point or
// comma; blanks between digit groups are ignored ("5 644 000", "431000,5").
// Nullopt for anything else and beyond 1E8 m.
std::optional<double> metres(QStringView text);

} // namespace coordinateinput
} // namespace karte
