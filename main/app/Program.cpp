/*
 * Builds the program's windows in a fixed order and takes them down in reverse. createProgram()
 * sets the default locale before the first window exists, then asks endRequested() after the main
 * window and after the settings dialog. On an end request it returns a Program whose later window
 * pointers are null.
 */
#include "app/Program.h"

#include "logic/RegionalFormat.h"
#include "settings/Keys.h"
#include "ui/Application.h"

#include <QDir>

namespace tovirel {

namespace {

// Without an Application instance there is nothing to have asked for the end.
bool endRequested() {
    const Application *app = Application::instance();
    return app && app->terminated();
}

} // namespace

// The session and `windows` are members and outlive this body, so the windows can still use them
// while closing.
Program::~Program() {
    mnnForm.reset();
    priceForm.reset();
    averageChequeForm.reset();
    salesForm.reset();
    anotherApt.reset();
    infoSplash.reset();
    infoForm.reset();
    configForm.reset();
    mainForm.reset();
}

std::unique_ptr<Program> createProgram(Platform &platform, const QString &appDir) {
    // Numbers and dates in the windows follow the workstation's format.
    QLocale::setDefault(logic::workstationLocale(QLocale::system()));
    auto p = std::make_unique<Program>(QDir(appDir).filePath(keys::kConfigFileName));
    p->mainForm = std::make_unique<TMainForm>(platform, p->session, p->windows, appDir);
    if (endRequested())
        return p;
    p->configForm = std::make_unique<TConfigForm>(p->session, p->windows);
    if (endRequested())
        return p;
    p->infoForm = std::make_unique<TInfoForm>(p->windows);
    p->infoSplash = std::make_unique<TInfoSplash>(p->windows);
    p->anotherApt = std::make_unique<TAnotherApt>(p->windows);
    p->salesForm = std::make_unique<TSalesForm>(p->windows);
    p->averageChequeForm = std::make_unique<TAverageChequeForm>(p->windows);
    p->priceForm = std::make_unique<TPriceForm>(p->windows);
    p->mnnForm = std::make_unique<TMnnForm>(p->windows);
    return p;
}

} // namespace tovirel
