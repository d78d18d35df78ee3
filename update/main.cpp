#include "ui/Translations.h"
#include "Unit2.h"
#include "settings/BuildConfig.h"
#include "ui/MessageBoxes.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

const char kUsage[] =
    "Использование: update [--help | --version]\n"
    "Обновляет Tovirel из своей папки: закрывает работающую программу, загружает\n"
    "новую версию с сервера обновлений ([Update] в Config.ini), проверяет её\n"
    "подпись, ставит на место прежней (прежняя остаётся с окончанием .bak) и\n"
    "запускает. При любой ошибке запускает прежнюю программу снова.\n";

} // namespace

int main(int argc, char *argv[]) {
#ifdef _WIN32
    // Lines end in a line feed alone, as on Linux: the output is compared
    // and stored byte for byte, and the C library's text mode would add a
    // carriage return to each.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    // Answered before the window system is needed, so that they work where
    // there is no display.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("update %s\n", tovirel::build::kVersion);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // The main program starts it without arguments; anything else is a
    // mistake better reported than half understood.
    if (argc > 1) {
        std::fprintf(stderr, "update: неизвестный аргумент \"%s\"\n%s", argv[1], kUsage);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("update"));
    tovirel::installQtTranslations(app);
    tovirel::QtMessageBoxes boxes;
    tovirel::TUpdater updater(QCoreApplication::applicationDirPath(), boxes);
    updater.show();
    return app.exec();
}
