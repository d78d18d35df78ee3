#include "MessageBoxes.h"
#include "Translations.h"
#include "Unit2.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("update"));
    tovirel::installQtTranslations(app);
    tovirel::QtMessageBoxes boxes;
    tovirel::TUpdater updater(QCoreApplication::applicationDirPath(), boxes);
    updater.show();
    return app.exec();
}
