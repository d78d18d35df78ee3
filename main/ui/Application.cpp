/*
 * Routes event delivery through a catch-all, so an exception escaping a handler becomes a message
 * box and that event counts as unhandled. Ending the program sets a lasting flag besides asking
 * the event loop to quit.
 */
#include "ui/Application.h"

#include "ui/Look.h"
#include "ui/MessageBoxes.h"

#include <QEvent>
#include <QWidget>

#include <stdexcept>

namespace tovirel {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {
    // Every window of both programs, the updater's too, and the desktop's
    // entry under the same name.
    setWindowIcon(programIcon());
    setDesktopFileName(QStringLiteral("tovirel"));
}

Application *Application::instance() {
    return qobject_cast<Application *>(QCoreApplication::instance());
}

bool Application::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportError(std::current_exception());
        return false;
    }
}

bool Application::event(QEvent *e) {
    if (e->type() == QEvent::Quit)
        return QCoreApplication::event(e);
    return QApplication::event(e);
}

void Application::terminate() {
    // quit() has no effect before the loop runs, so the flag carries an early request.
    m_terminated = true;
    quit();
}

QString errorText(std::exception_ptr error) {
    try {
        // Rethrowing recovers the exception's type for the handlers below; the pointer must not be
        // null.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void reportError(std::exception_ptr error) {
    messageBoxes().error(QApplication::activeWindow(), errorText(error));
}

} // namespace tovirel
