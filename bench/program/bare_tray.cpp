// The plain Qt program that the real one's start-up is set beside: nothing
// but Qt Widgets, a notification-area icon with a one-entry menu, and the
// event loop. It is linked with Qt Widgets alone, so that what it loads
// before main() is what any Qt program with such an icon loads.
#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap p(22, 22);
    p.fill(Qt::darkGreen);
    QSystemTrayIcon icon{QIcon(p)};
    QMenu menu;
    menu.addAction(QStringLiteral("Выход"), &app, &QCoreApplication::quit);
    icon.setContextMenu(&menu);
    icon.show();
    return QApplication::exec();
}
