#include "ui/Application.h"

#include "ui/MessageBoxes.h"

#include <QWidget>

#include <stdexcept>

namespace tovirel {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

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

void Application::terminate() {
    m_terminated = true;
    quit();
}

QString errorText(std::exception_ptr error) {
    try {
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
