#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace karte {

// The user's answer to "save what would be lost?".
enum class UnsavedAnswer { Save, Discard, Cancel };

// Asks, titled "Kartenauswertung", with the buttons "Speichern",
// "Verwerfen" and "Abbrechen" (Esc and closing the box mean "Abbrechen").
// Tests replace the box with an answerer, since a modal box would stop an
// unattended run.
UnsavedAnswer askAboutUnsavedWork(QWidget* parent, const QString& text);

// Replaces the box; an empty function restores it.
void setUnsavedQuestionAnswererForTests(std::function<UnsavedAnswer(const QString&)> answerer);

} // namespace karte
