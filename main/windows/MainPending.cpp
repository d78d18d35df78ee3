// Operations of the main window that the catalog panes call and that the
// panes still to come fill: the analogs pane and the wish list (until then
// they do nothing), and the supplier offers.
#include "windows/Main.h"
#include "windows/Price.h"

void TMainForm::GetAnalog(const QString &, int) {}

// The analogs pane's kind selector starts on its first item, kind 1.
int TMainForm::SelectedAnalogKind() const {
    return 1;
}

void TMainForm::FormatAnalog() {}

void TMainForm::AddRejection(const QString &, const QString &) {}

// While the offers window is up, a new product only brings it to the front:
// its table is built when it is shown, and stays that of its product.
void TMainForm::ShowPriceForm(const QString &productCode) {
    TPriceForm *price = m_windows.priceForm;
    if (!price)
        return;
    price->code = productCode;
    tovirel::moveFrame(price, QPoint(1, 1));
    price->show();
    price->raise();
    price->activateWindow();
}
