#pragma once

#include <QObject>
#include <QString>

namespace quenmira::testing {

// The descendant of parent of type T with that object name: how tests reach a view's widgets.
// A missing one stops the test with the name, since every later step would use it.
template<typename T>
T *child(const QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s named \"%s\" under %s", T::staticMetaObject.className(), name, parent->metaObject()->className());
    return found;
}

} // namespace quenmira::testing
