#pragma once

#include "settings/Session.h"
#include "windows/Another.h"
#include "windows/AverageCheque.h"
#include "windows/Config.h"
#include "windows/Info.h"
#include "windows/Main.h"
#include "windows/Price.h"
#include "windows/Sales.h"
#include "windows/Windows.h"
#include "windows/mnn.h"
#include "windows/splash.h"

#include <memory>

namespace tovirel {

class Platform;

// The program's session and its nine windows, each created once and
// hidden. The windows reach one another through `windows`; they are
// destroyed in the reverse order, the main window last.
struct Program {
    explicit Program(const QString &configFileName) : session(configFileName) {}

    Session session;
    Windows windows;
    std::unique_ptr<TMainForm> mainForm;
    std::unique_ptr<TConfigForm> configForm;
    std::unique_ptr<TInfoForm> infoForm;
    std::unique_ptr<TInfoSplash> infoSplash;
    std::unique_ptr<TAnotherApt> anotherApt;
    std::unique_ptr<TSalesForm> salesForm;
    std::unique_ptr<TAverageChequeForm> averageChequeForm;
    std::unique_ptr<TPriceForm> priceForm;
    std::unique_ptr<TMnnForm> mnnForm;

    ~Program();
};

// Creates the windows in the order the program depends on (the settings
// dialog's creation works on the main window). When a creation asks the
// application to end (another copy runs, an update starts) no further
// window is created.
std::unique_ptr<Program> createProgram(Platform &platform, const QString &appDir);

} // namespace tovirel
