#pragma once

#include "app/Workstation.h"
#include "windows/Another.h"
#include "windows/AverageCheque.h"
#include "windows/Config.h"
#include "windows/Info.h"
#include "windows/Main.h"
#include "windows/Price.h"
#include "windows/QuickHelp.h"
#include "windows/Sales.h"
#include "windows/mnn.h"
#include "windows/splash.h"

#include <memory>

namespace tovirel {

class Platform;

// The workstation and the program's ten windows, each created once and
// hidden. The windows speak to one another through the workstation; the
// main window's menus open the settings and the reports. They are
// destroyed in the reverse order, the main window last, after the
// workstation has stopped its threads.
//
// The windows a working day may never open (the two reports, the offers,
// the INN search, the quick help) are built when first asked for, by the
// key, menu or signal that opens them, or by the accessors below: each costs
// the program memory for the whole day once built (their widgets, and the
// code that builds them), and the counter's first showing must not carry it.
struct Program {
    std::unique_ptr<Workstation> workstation;
    std::unique_ptr<TMainForm> mainForm;
    std::unique_ptr<TConfigForm> configForm;
    std::unique_ptr<TAnotherApt> anotherApt;
    std::unique_ptr<TInfoForm> infoForm;
    std::unique_ptr<TInfoSplash> infoSplash;
    std::unique_ptr<TSalesForm> salesForm;
    std::unique_ptr<TAverageChequeForm> averageChequeForm;
    std::unique_ptr<TPriceForm> priceForm;
    std::unique_ptr<TMnnForm> mnnForm;
    std::unique_ptr<TQuickHelpForm> quickHelpForm;

    // The window, built now if it was not yet.
    TSalesForm &sales();
    TAverageChequeForm &averageCheque();
    TPriceForm &price();
    TMnnForm &mnn();
    TQuickHelpForm &quickHelp();

    ~Program();
};

// Runs the workstation's start-up and then creates the windows in the
// order they depend on (the settings dialog's creation registers the hot
// keys on the main window; the detailed window opens the other pharmacies'
// one). When start-up or a creation asks the application to end (another
// copy runs, an update starts) no further window is created.
std::unique_ptr<Program> createProgram(Platform &platform, const QString &appDir);

} // namespace tovirel
