// Tovirel's program entry. For now it prepares Config.ini (first-run keys
// when the file is missing) and opens the main window's frame; the windows,
// the notification-area icon and the worker threads are added module by
// module.
#include "FirstRun.h"
#include "IniFile.h"
#include "Keys.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QWidget>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovirel"));

    tovirel::IniFile ini(
        QDir(QCoreApplication::applicationDirPath()).filePath(tovirel::keys::kConfigFileName));
    try {
        if (!ini.exists())
            tovirel::writeFirstRunKeys(ini);
    } catch (const tovirel::IniWriteError &e) {
        QMessageBox::critical(nullptr, QStringLiteral("Tovirel"), e.text());
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("Tovirel    v.1.50"));
    window.setFixedSize(407, 701);
    window.show();
    return QApplication::exec();
}
