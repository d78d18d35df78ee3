// Operations of the main window that the catalog panes call and that the
// supplier offers' window fills.
#include "windows/Main.h"
#include "windows/Price.h"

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
