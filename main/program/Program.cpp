#include "program/Program.h"

#include "logic/RegionalFormat.h"
#include "ui/Application.h"
#include "windows/Window.h"

#include <QLocale>

namespace tovirel {

namespace {

bool endRequested() {
    const Application *app = Application::instance();
    return app && app->terminated();
}

} // namespace

Program::~Program() {
    // The threads stop and the hot keys go while the main window still exists.
    if (workstation)
        workstation->finish();
    quickHelpForm.reset();
    mnnForm.reset();
    priceForm.reset();
    averageChequeForm.reset();
    salesForm.reset();
    infoSplash.reset();
    infoForm.reset();
    anotherApt.reset();
    configForm.reset();
    mainForm.reset();
    workstation.reset();
}

std::unique_ptr<Program> createProgram(Platform &platform, const QString &appDir) {
    // Numbers and dates in the windows follow the workstation's format.
    QLocale::setDefault(logic::workstationLocale(QLocale::system()));
    // The general error report tells the user's errors from the program's faults.
    setUserTextOf(&userTextOf);
    auto p = std::make_unique<Program>();
    p->workstation = std::make_unique<Workstation>(platform, appDir);
    Workstation &ws = *p->workstation;
    if (!ws.start())
        return p;
    p->mainForm = std::make_unique<TMainForm>(ws);
    p->configForm = std::make_unique<TConfigForm>(ws);
    if (endRequested())
        return p;
    p->anotherApt = std::make_unique<TAnotherApt>(ws);
    p->infoForm = std::make_unique<TInfoForm>(ws, *p->anotherApt);
    p->infoSplash = std::make_unique<TInfoSplash>(ws);
    p->salesForm = std::make_unique<TSalesForm>(ws);
    p->averageChequeForm = std::make_unique<TAverageChequeForm>(ws);
    p->priceForm = std::make_unique<TPriceForm>(ws);
    p->mnnForm = std::make_unique<TMnnForm>(ws);
    p->quickHelpForm = std::make_unique<TQuickHelpForm>(ws);

    TMainForm *main = p->mainForm.get();
    QObject::connect(main, &TMainForm::settingsAsked, p->configForm.get(), &QWidget::show);
    QObject::connect(main, &TMainForm::salesAsked, p->salesForm.get(), &QWidget::show);
    QObject::connect(main, &TMainForm::averageChequeAsked, p->averageChequeForm.get(),
                     &QDialog::exec);
    return p;
}

} // namespace tovirel
