// Tovirel's program entry: the nine windows, created once and hidden; the
// main window is not shown, it is called up by the hot key, the screen
// corner or the notification-area menu.
#include "app/QuitTarget.h"
#include "database/Connection.h"
#include "database/LocalTime.h"
#include "platform/Platform.h"
#include "platform/ProcessEnd.h"
#include "program/Program.h"
#include "program/StartAhead.h"
#include "ui/Application.h"
#include "ui/Translations.h"

#include <QTimer>

#include <memory>

namespace {

int run(int argc, char *argv[]) {
    const tovirel::SessionBusAhead sessionBus;
    tovirel::db::readLocalTimeZoneOnce();
    tovirel::Application app(argc, argv);
    // The central connection's driver and client library, loaded while the
    // event loop's start waits for the session bus.
    tovirel::db::preloadDriver(QStringLiteral("QMYSQL"));
    tovirel::Application::setApplicationName(QStringLiteral("Tovirel"));
    tovirel::installQtTranslations(app);
    // Every window only hides when closed; the program ends by "Выход".
    tovirel::Application::setQuitOnLastWindowClosed(false);

    // Before start-up, whose message boxes may already be waiting for the
    // pharmacist when the updater asks the program to end.
    tovirel::QuitTarget quitTarget;
    std::unique_ptr<tovirel::Platform> platform(tovirel::createPlatform());
    std::unique_ptr<tovirel::Program> program;
    // Start-up runs inside the main loop: whatever asks the program to end
    // (another copy, the update check's answer, which comes on its own
    // time, the updater) then ends every loop through quit(), a start-up
    // box's included.
    QTimer::singleShot(0, &app, [&] {
        program = tovirel::createProgram(*platform, tovirel::Application::applicationDirPath());
        if (app.terminated())
            tovirel::Application::quit();
    });
    const int code = tovirel::Application::exec();
    // The windows first (the loader, the till watcher and the pointer watch
    // stop on the way; a worker held by the system, a share that stopped
    // answering, is left to end with the process), then the platform, then Qt.
    program.reset();
    platform.reset();
    tovirel::db::waitForDriverPreload();
    return app.terminated() ? 0 : code;
}

} // namespace

int main(int argc, char *argv[]) {
    const int code = run(argc, argv);
    return tovirel::endProcess(code);
}
