#include "app/Program.h"

#include "ui/Application.h"

namespace tovirel {

namespace {

bool endRequested() {
    const Application *app = Application::instance();
    return app && app->terminated();
}

} // namespace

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
    auto p = std::make_unique<Program>();
    p->mainForm = std::make_unique<TMainForm>(platform, appDir);
    if (endRequested())
        return p;
    p->configForm = std::make_unique<TConfigForm>();
    if (endRequested())
        return p;
    p->infoForm = std::make_unique<TInfoForm>();
    p->infoSplash = std::make_unique<TInfoSplash>();
    p->anotherApt = std::make_unique<TAnotherApt>();
    p->salesForm = std::make_unique<TSalesForm>();
    p->averageChequeForm = std::make_unique<TAverageChequeForm>();
    p->priceForm = std::make_unique<TPriceForm>();
    p->mnnForm = std::make_unique<TMnnForm>();
    return p;
}

} // namespace tovirel
