/*
 * Checks an item against the number grammar in one left-to-right scan with index i. The item is
 * accepted only when the scan ends exactly at its last byte.
 */
#include "core/files/decimalnumber.h"

namespace karte {

bool isDecimalNumberSyntax(QByteArrayView item)
{
    qsizetype i = 0;
    const qsizetype n = item.size();
    auto digit = [&](qsizetype k) { return k < n && item[k] >= '0' && item[k] <= '9'; };
    if (i < n && (item[i] == '+' || item[i] == '-'))
        ++i;
    bool mantissaDigit = false;
    while (digit(i)) {
        ++i;
        mantissaDigit = true;
    }
    if (i < n && item[i] == '.') {
        ++i;
        while (digit(i)) {
            ++i;
            mantissaDigit = true;
        }
    }
    // A sign or a point alone fails here, while "7." and ".5" pass.
    if (!mantissaDigit)
        return false;
    if (i < n && (item[i] == 'E' || item[i] == 'e')) {
        ++i;
        if (i < n && (item[i] == '+' || item[i] == '-'))
            ++i;
        // An exponent needs a digit: "1E" and "1E+" fail.
        if (!digit(i))
            return false;
        while (digit(i))
            ++i;
    }
    return i == n;
}

} // namespace karte
