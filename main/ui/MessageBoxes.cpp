#include "ui/MessageBoxes.h"

#include "ui/Application.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include <algorithm>

namespace tovirel {

namespace {
MessageBoxes *g_installed = nullptr;

int captionWidth(const QWidget &box) {
    // The frame's caption is in the system's title font, a little larger
    // and bold in most window managers; its icon and three buttons take
    // about as much again.
    QFont title = QApplication::font("QMdiSubWindowTitleBar");
    title.setBold(true);
    title.setPixelSize(std::max(13, QFontInfo(box.font()).pixelSize() + 2));
    return QFontMetrics(title).horizontalAdvance(box.windowTitle()) + 140;
}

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
    // A box of a short message would be so narrow that the window manager
    // cuts its caption ("To…el"): it stays wide enough for the caption and
    // the frame's buttons.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(captionWidth(box), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
}

} // namespace tovirel
