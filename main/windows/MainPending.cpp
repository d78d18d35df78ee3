// Operations of the main window that the catalog panes call and that the
// panes still to come fill: the analogs pane and the supplier offers. Until then they do nothing.
#include "windows/Main.h"

void TMainForm::GetAnalog(const QString &, int) {}

// The analogs pane's kind selector starts on its first item, kind 1.
int TMainForm::SelectedAnalogKind() const {
    return 1;
}

void TMainForm::FormatAnalog() {}

void TMainForm::ShowPriceForm(const QString &) {}
