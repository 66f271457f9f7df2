/*
 * Converts a filter of alternating description and pattern parts, separated by "|", with ";"
 * between patterns, into Qt's form "description (p1 p2)", joined by ";;".
 */
#include "core/files/filterstring.h"

#include <QStringList>

namespace karte {

QString toQtFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString description = parts.at(i).trimmed();
        QStringList patterns;
        if (i + 1 < parts.size()) {
            for (const QString& p : parts.at(i + 1).split(QLatin1Char(';'))) {
                if (!p.trimmed().isEmpty())
                    patterns << p.trimmed();
            }
        }
        // A pair with neither description nor pattern is dropped. Example: the trailing "|" in
        // "A|*.x|" yields an empty third part.
        if (description.isEmpty() && patterns.isEmpty())
            continue;
        // A description without patterns matches everything. Example: "Alle|" becomes "Alle (*)".
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        entries << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

} // namespace karte
