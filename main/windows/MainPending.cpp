// Operations of the main window that the catalog panes call and that the
// parts still to come fill: the wish list and the supplier offers. Until
// then they do nothing.
#include "windows/Main.h"

void TMainForm::AddRejection(const QString &, const QString &) {}

void TMainForm::ShowPriceForm(const QString &) {}
