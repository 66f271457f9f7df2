#pragma once

class QCoreApplication;

namespace karte {

// Qt's own texts (file dialogs, standard buttons, the text boxes' context
// menus) in German, whatever the system's language: the program speaks
// German throughout. False when Qt's German translations are not installed.
bool installGermanTranslations(QCoreApplication& app);

} // namespace karte
