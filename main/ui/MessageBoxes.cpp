/*
 * Selects between the real dialogs and an installed replacement, and shows the real ones. Callers
 * get the current choice on each call to messageBoxes(), so a reference kept across
 * setMessageBoxes() can point to the previous one.
 */
#include "ui/MessageBoxes.h"

#include "ui/Application.h"

#include <QApplication>
#include <QMessageBox>

namespace tovirel {

namespace {
MessageBoxes *g_installed = nullptr;
} // namespace

MessageBoxes &messageBoxes() {
    static QtMessageBoxes real;
    return g_installed ? *g_installed : real;
}

void setMessageBoxes(MessageBoxes *boxes) {
    // Only the pointer is kept, not ownership: the object has to stay alive until another one, or
    // null, is installed.
    g_installed = boxes;
}

void QtMessageBoxes::show(QWidget *parent, Icon icon, const QString &text) {
    // Once the program has been asked to end, nothing is left to answer.
    if (const Application *app = Application::instance(); app && app->terminated())
        return;
    QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
    switch (icon) {
    case Icon::None:
        break;
    case Icon::Information:
        qtIcon = QMessageBox::Information;
        break;
    case Icon::Warning:
        qtIcon = QMessageBox::Warning;
        break;
    case Icon::Error:
        qtIcon = QMessageBox::Critical;
        break;
    }
    QMessageBox box(qtIcon, QApplication::applicationName(), text, QMessageBox::Ok, parent);
    // exec() runs a nested event loop, so timers and other events are still delivered while the
    // box is open.
    box.exec();
}

} // namespace tovirel
