#pragma once

#include <QByteArrayView>

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

namespace karte {

// The numbers of the program's text files: an optional sign, digits with an
// optional "." and fraction (digits before the point may be missing, as in
// "-.25" or "7."), an optional exponent "E"/"e" with sign and digits. No
// blanks, no decimal comma, no "inf" or "nan".
bool isDecimalNumberSyntax(QByteArrayView item);

// The item converted straight to T (float or double), so that a float field
// is rounded once. Nullopt for other syntax, a value beyond T's range or one
// that is not finite. "-0" reads as 0: a file that says -0 means nothing by
// the sign, and a sign kept would come back on saving as a different value
// (the north deviation hangs on the signs of Lx and Ly).
template<typename T>
std::optional<T> decimalNumber(QByteArrayView item)
{
    if (!isDecimalNumberSyntax(item))
        return std::nullopt;
    const char* first = item.data();
    const char* last = first + item.size();
    if (*first == '+')
        ++first; // from_chars takes no plus sign
    T value{};
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec != std::errc() || ptr != last || !std::isfinite(value))
        return std::nullopt;
    if (value == 0)
        value = 0;
    return value;
}

} // namespace karte
