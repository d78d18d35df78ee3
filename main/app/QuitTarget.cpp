#include "app/QuitTarget.h"

#include "platform/CloseRequest.h"
#include "ui/Application.h"

#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <QPixmap>

namespace tovirel {

namespace {
// Ends every event loop, a message box's included, and keeps the main loop
// from starting when start-up is still running. exit(), not quit(): quit()
// does nothing until the main loop runs, and start-up's boxes run their own.
void endProgram() {
    if (Application *app = Application::instance())
        app->terminate();
    QCoreApplication::exit(0);
}
} // namespace

QuitTarget::QuitTarget() {
    setTitle(QStringLiteral("Tovirel"));
    // Never seen: a blank icon of one size spares the creation the
    // program's eight, which it would otherwise read and send to the display.
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    setIcon(QIcon(blank));
    create(); // a native window, found by its title, but never mapped
}

bool QuitTarget::event(QEvent *e) {
    if (e->type() == QEvent::Close) {
        endProgram();
        e->accept();
        return true;
    }
    return QWindow::event(e);
}

bool QuitTarget::nativeEvent(const QByteArray &eventType, void *message, qintptr *result) {
    if (isNativeCloseRequest(eventType, message)) {
        endProgram();
        return true;
    }
    return QWindow::nativeEvent(eventType, message, result);
}

} // namespace tovirel
