#include "ui/calibration/coordinateinput.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cmath>

namespace karte::coordinateinput {

namespace {

// Digits with at most one decimal sign, point or comma.
std::optional<double> unsignedNumber(const QString& part, bool fractionAllowed)
{
    static const QRegularExpression whole(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression fraction(QStringLiteral("^([0-9]+([.,][0-9]*)?|[.,][0-9]+)$"));
    if (!(fractionAllowed ? fraction : whole).match(part).hasMatch())
        return std::nullopt;
    bool ok = false;
    QString text = part;
    const double value = text.replace(u',', u'.').toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Takes a leading "+", "-" or "−" off the text; -1 for a minus, 1 else, 0 when none.
int takeSign(QString& s)
{
    if (s.isEmpty())
        return 0;
    const QChar c = s.front();
    if (c == u'+' || c == u'-' || c == QChar(0x2212)) {
        s.remove(0, 1);
        s = s.trimmed();
        return c == u'+' ? 1 : -1;
    }
    return 0;
}

} // namespace

std::optional<double> degrees(QStringView text, double limit)
{
    QString s = text.toString().trimmed();
    int sign = takeSign(s);
    // A hemisphere letter before or after the number.
    int letter = 0;
    const auto hemisphere = [](QChar c) {
        switch (c.toUpper().unicode()) {
        case u'N': case u'E': case u'O': return 1;
        case u'S': case u'W': return -1;
        default: return 0;
        }
    };
    if (!s.isEmpty() && (letter = hemisphere(s.back())) != 0) {
        s.chop(1);
    } else if (!s.isEmpty() && (letter = hemisphere(s.front())) != 0) {
        s.remove(0, 1);
    }
    s = s.trimmed();
    if (letter != 0 && sign != 0)
        return std::nullopt; // "-50 N" says two things
    if (sign == 0)
        sign = letter != 0 ? letter : 1;
    // The marks of degrees, minutes and seconds separate the parts as blanks do.
    for (const QChar mark : {QChar(0x00B0), QChar(u'\''), QChar(0x2032), QChar(0x2019), QChar(u'"'), QChar(0x2033)})
        s.replace(mark, u' ');
    const QStringList parts = s.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 3)
        return std::nullopt;
    double value = 0;
    double unit = 1;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool last = i == parts.size() - 1;
        const std::optional<double> v = unsignedNumber(parts[i], last);
        if (!v || (i > 0 && *v >= 60))
            return std::nullopt;
        value += *v / unit;
        unit *= 60;
    }
    if (!(value <= limit))
        return std::nullopt;
    return sign * value;
}

std::optional<double> metres(QStringView text)
{
    QString s = text.toString().trimmed();
    const int sign = takeSign(s) < 0 ? -1 : 1;
    // Digit groups split by blanks, also the narrow and non-breaking ones.
    s.remove(QRegularExpression(QStringLiteral("[\\s\\x{00A0}\\x{202F}\\x{2009}]")));
    const std::optional<double> v = unsignedNumber(s, true);
    if (!v || *v > 1e8)
        return std::nullopt;
    return sign * *v;
}

} // namespace karte::coordinateinput
