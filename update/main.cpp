#include "Unit2.h"
#include "ui/MessageBoxes.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("update"));
    tovirel::QtMessageBoxes boxes;
    tovirel::TUpdater updater(QCoreApplication::applicationDirPath(), boxes);
    updater.show();
    return app.exec();
}
