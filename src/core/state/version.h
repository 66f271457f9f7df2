#pragma once

#include "core/state/numberformat.h"

#include <QString>

namespace karte {

// The program's version numbers, from the build (cmake/version.cmake).
constexpr int versionMajor = KARTE_VERSION_MAJOR;
constexpr int versionMinor = KARTE_VERSION_MINOR;
constexpr int versionRevision = KARTE_VERSION_REVISION;

// The main window's title: "Kartenauswertung" directly followed by
// "major.minor - revision", numbers in plain form.
inline QString programTitle()
{
    return QStringLiteral("Kartenauswertung") + plainForm(versionMajor) + QLatin1Char('.')
        + plainForm(versionMinor) + QStringLiteral(" - ") + plainForm(versionRevision);
}

} // namespace karte
