/*
 * Maps the caller's icon to Qt's and shows a message box with only an OK button, titled with the
 * application's name; show returns once the box is closed.
 */
#include "MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

namespace tovirel {

void QtMessageBoxes::show(QWidget *parent, Icon icon, const QString &text) {
    // Stays in force for Icon::None.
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
    box.exec();
}

} // namespace tovirel
