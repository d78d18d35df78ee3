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

TSalesForm &Program::sales() {
    if (!salesForm)
        salesForm = std::make_unique<TSalesForm>(*workstation);
    return *salesForm;
}
TAverageChequeForm &Program::averageCheque() {
    if (!averageChequeForm)
        averageChequeForm = std::make_unique<TAverageChequeForm>(*workstation);
    return *averageChequeForm;
}
TPriceForm &Program::price() {
    if (!priceForm)
        priceForm = std::make_unique<TPriceForm>(*workstation);
    return *priceForm;
}
TMnnForm &Program::mnn() {
    if (!mnnForm)
        mnnForm = std::make_unique<TMnnForm>(*workstation);
    return *mnnForm;
}
TQuickHelpForm &Program::quickHelp() {
    if (!quickHelpForm)
        quickHelpForm = std::make_unique<TQuickHelpForm>(*workstation);
    return *quickHelpForm;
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

    TMainForm *main = p->mainForm.get();
    Program *program = p.get();
    QObject::connect(main, &TMainForm::settingsAsked, p->configForm.get(), &QWidget::show);
    QObject::connect(main, &TMainForm::salesAsked, main, [program] { program->sales().show(); });
    QObject::connect(main, &TMainForm::averageChequeAsked, main,
                     [program] { program->averageCheque().exec(); });
    // A window built by the signal that first asks for it takes that
    // request itself; it hears the later ones on its own.
    QObject::connect(&ws, &Workstation::offersAsked, main, [program](const QString &product) {
        if (!program->priceForm)
            program->price().ShowPriceForm(product);
    });
    QObject::connect(&ws, &Workstation::innHotKeyPressed, main, [program] {
        if (!program->mnnForm)
            program->mnn().InnHotKey();
    });
    QObject::connect(&ws, &Workstation::quickHelpAsked, main, [program] {
        if (!program->quickHelpForm)
            program->quickHelp().Toggle();
    });
    return p;
}

} // namespace tovirel
