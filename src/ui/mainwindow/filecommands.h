#pragma once

#include <QString>

#include <functional>

namespace karte {

// Whether a file command asks for a file to read, a file to write, or none.
enum class FileCommandKind { Open, Save, NoDialog };

// Unsaved work that a file command would discard, asked about first.
enum class Discards { Nothing = 0, SummitList = 1, Calibration = 2, Both = 3 };

// One file command of the "Datei" menu. Rows with the same dialog name share
// one file dialog, and with it the folder it remembers.
struct FileCommand {
    const char* objectName;  // of the menu item
    QString caption;         // the menu item's text
    QString filter;          // "description|pattern;pattern|..."
    FileCommandKind kind;
    const char* dialogName;  // empty for NoDialog
    Discards discards;
    // Reads or writes `path` (empty for NoDialog) and returns what the user
    // is to be told, or an empty text.
    std::function<QString(const QString& path)> run;
};

} // namespace karte
