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

namespace {

UserTextOf g_userTextOf = nullptr;

// What the user was doing when a handler failed: the window it happened in.
QString whatFailedIn(QObject *receiver) {
    const auto *widget = qobject_cast<QWidget *>(receiver);
    const QWidget *window = widget ? widget->window() : nullptr;
    if (!window || window->windowTitle().isEmpty())
        return QString();
    return QStringLiteral("Действие в окне «%1» не выполнено.").arg(window->windowTitle());
}

} // namespace

bool Application::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportError(std::current_exception(), whatFailedIn(receiver));
        return false;
    }
}

bool Application::event(QEvent *e) {
    if (e->type() == QEvent::Quit)
        return QCoreApplication::event(e);
    return QApplication::event(e);
}

void Application::terminate() {
    m_terminated = true;
    quit();
}

void setUserTextOf(UserTextOf userTextOf) {
    g_userTextOf = userTextOf;
}

QString errorText(std::exception_ptr error, const QString &what) {
    try {
        std::rethrow_exception(error);
    } catch (const UserError &e) {
        const QString text = QString::fromUtf8(e.what());
        return what.isEmpty() ? text : what + QStringLiteral("\n\r") + text;
    } catch (...) {
    }
    if (g_userTextOf)
        if (const std::optional<QString> text = g_userTextOf(error))
            return what.isEmpty() ? *text : what + QStringLiteral("\n\r") + *text;
    QString fault;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        fault = QString::fromUtf8(e.what());
    } catch (...) {
        fault = QStringLiteral("an exception of unknown type");
    }
    qWarning("Tovirel: %s: %s", qUtf8Printable(what), qUtf8Printable(fault));
    return (what.isEmpty() ? QStringLiteral("Действие не выполнено.") : what) +
           QStringLiteral("\n\rВнутренняя ошибка программы.");
}

void reportError(std::exception_ptr error, const QString &what) {
    messageBoxes().error(QApplication::activeWindow(), errorText(error, what));
}

} // namespace tovirel
