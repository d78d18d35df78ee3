// Tovirel's program entry: the nine windows, created once and hidden; the
// main window is not shown, it is called up by the hot key, the screen
// corner or the notification-area menu.
#include "app/Program.h"
#include "app/QuitTarget.h"
#include "database/LocalTime.h"
#include "platform/Platform.h"
#include "platform/ProcessEnd.h"
#include "ui/Application.h"
#include "ui/Translations.h"

#include <memory>

namespace {

int run(int argc, char *argv[]) {
    tovirel::db::readLocalTimeZoneOnce();
    tovirel::Application app(argc, argv);
    tovirel::Application::setApplicationName(QStringLiteral("Tovirel"));
    tovirel::installQtTranslations(app);
    // Every window only hides when closed; the program ends by "Выход".
    tovirel::Application::setQuitOnLastWindowClosed(false);

    // Before start-up, whose message boxes may already be waiting for the
    // pharmacist when the updater asks the program to end.
    tovirel::QuitTarget quitTarget;
    std::unique_ptr<tovirel::Platform> platform(tovirel::createPlatform());
    std::unique_ptr<tovirel::Program> program =
        tovirel::createProgram(*platform, tovirel::Application::applicationDirPath());
    const int code = app.terminated() ? 0 : tovirel::Application::exec();
    // The windows first (the loader, the till watcher and the pointer watch
    // stop and are joined on the way), then the platform, then Qt.
    program.reset();
    platform.reset();
    return code;
}

} // namespace

int main(int argc, char *argv[]) {
    const int code = run(argc, argv);
    return tovirel::endProcess(code);
}
