/*
 * Tries the translation folders in order and installs the first Russian Qt catalogue that loads.
 */
#include "ui/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace tovirel {

bool installQtTranslations(QCoreApplication &app) {
    // The application is the parent because Qt does not take ownership of an installed translator,
    // which must outlive its use; one that loaded nothing is deleted below.
    auto *translator = new QTranslator(&app);
    const QString folders[] = {
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString &folder : folders) {
        if (translator->load(QStringLiteral("qtbase_ru"), folder))
            return QCoreApplication::installTranslator(translator);
    }
    delete translator;
    return false;
}

} // namespace tovirel
