#pragma once

class TMainForm;
class TConfigForm;
class TInfoForm;
class TInfoSplash;
class TAnotherApt;
class TSalesForm;
class TAverageChequeForm;
class TPriceForm;
class TMnnForm;

namespace tovirel {

// The program's windows as they reach one another. The program object owns
// the windows and this set; each window is handed the set at creation and
// fills in its own entry for as long as it exists, so that a window created
// later, or already destroyed, reads as null.
struct Windows {
    TMainForm *mainForm = nullptr;
    TConfigForm *configForm = nullptr;
    TInfoForm *infoForm = nullptr;
    TInfoSplash *infoSplash = nullptr;
    TAnotherApt *anotherApt = nullptr;
    TSalesForm *salesForm = nullptr;
    TAverageChequeForm *averageChequeForm = nullptr;
    TPriceForm *priceForm = nullptr;
    TMnnForm *mnnForm = nullptr;
};

} // namespace tovirel
