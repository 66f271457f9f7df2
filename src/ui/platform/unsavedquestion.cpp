/*
 * Asks the user whether to save work that would otherwise be lost. It uses a modal warning box
 * with three buttons, or, once a test has installed a replacement function, hands the text to that
 * function and returns its answer instead.
 */
#include "ui/platform/unsavedquestion.h"

#include <QMessageBox>
#include <QPushButton>

namespace karte {

namespace {

std::function<UnsavedAnswer(const QString&)>& answerer()
{
    // A function-local static, created on first use and empty until a test sets one; while it is
    // empty, askAboutUnsavedWork shows the box.
    static std::function<UnsavedAnswer(const QString&)> a;
    return a;
}

} // namespace

UnsavedAnswer askAboutUnsavedWork(QWidget* parent, const QString& text)
{
    if (answerer())
        return answerer()(text);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Kartenauswertung"), text, QMessageBox::NoButton, parent);
    QPushButton* save = box.addButton(QStringLiteral("Speichern"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("Verwerfen"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save)
        return UnsavedAnswer::Save;
    if (box.clickedButton() == discard)
        return UnsavedAnswer::Discard;
    // Any other result counts as Cancel, including no clicked button at all.
    return UnsavedAnswer::Cancel;
}

void setUnsavedQuestionAnswererForTests(std::function<UnsavedAnswer(const QString&)> a)
{
    answerer() = std::move(a);
}

} // namespace karte
