// A window's controls as a widget test finds them: by the object names the
// window gives them, not through the window's fields, so that a test reads
// what the pharmacist sees and the window keeps its insides to itself.
//
//   control<QLineEdit>(mnn, "MNNEdit")->setText(QStringLiteral("ибуп"));
#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QtGlobal>

namespace tovirel::test {

// The one control of kind T named name among window's children (at any
// depth). The run stops, saying why, when there is none or more than one:
// a test that cannot tell which control it drives shows nothing.
template <class T>
T *control(const QObject *window, const char *name) {
    const QList<T *> found = window->findChildren<T *>(QString::fromLatin1(name));
    if (found.size() != 1)
        qFatal("%s has %d controls named %s of the kind asked for", window->metaObject()->className(),
               int(found.size()), name);
    return found.first();
}

// The timer named name runs out now, as if its time had come: what it drives
// runs before this returns. A repeating timer that runs goes on running.
inline void runOut(const QObject *window, const char *name) {
    QObject *timer = control<QObject>(window, name);
    if (!QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection))
        qFatal("%s's %s has no time-out", window->metaObject()->className(), name);
}

} // namespace tovirel::test
