/*
 * Installs Qt's German base translations into the application, whatever the system locale is.
 */
#include "ui/platform/germantranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace karte {

bool installGermanTranslations(QCoreApplication& app)
{
    // Parented to the application, so it lives as long as the application does; a failed load
    // deletes it at once.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace karte
