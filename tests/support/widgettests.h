#pragma once

#include <QStringList>
#include <QWidget>

namespace karte::test {

// The child of that object name; stops the test run when there is none, so
// that a renamed control cannot pass unseen.
template <typename T>
T* child(QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// The widgets that take focus with Tab, in chain order, from the first one.
inline QStringList tabChain(QWidget* dialog, QWidget* first)
{
    QStringList names;
    QWidget* w = first;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(dialog) && w != dialog)
            names << w->objectName();
        w = w->nextInFocusChain();
    } while (w != first);
    return names;
}

} // namespace karte::test
