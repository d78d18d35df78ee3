// Operations of the main window that the catalog panes call and that the
// supplier offers' window fills.
#include "windows/Main.h"

#include "windows/AverageCheque.h"
#include "windows/Another.h"
#include "windows/Config.h"
#include "windows/Info.h"
#include "windows/Price.h"
#include "windows/Sales.h"
#include "windows/mnn.h"

#include "logic/Placement.h"
#include "platform/Platform.h"

#include <QGuiApplication>
#include <QScreen>

// The offers come up where none of our windows on screen covers them (the
// main window and its companions stay on top of everything), and above them
// wherever the screen leaves no such place. While the window is up, a new
// product only brings it to the front: its table is built when it is shown,
// and stays that of its product.
void TMainForm::ShowPriceForm(const QString &productCode) {
    TPriceForm *price = m_windows.priceForm;
    if (!price)
        return;
    price->code = productCode;
    QList<QRect> ours;
    for (QWidget *w : {static_cast<QWidget *>(this), static_cast<QWidget *>(m_windows.infoForm),
                       static_cast<QWidget *>(m_windows.anotherApt),
                       static_cast<QWidget *>(m_windows.mnnForm),
                       static_cast<QWidget *>(m_windows.salesForm),
                       static_cast<QWidget *>(m_windows.configForm)})
        if (w && w->isVisible())
            ours << w->frameGeometry();
    // A window not shown yet has no frame: it will have one like the main window's.
    QSize frame = price->frameGeometry().size();
    if (!price->isVisible() || frame == price->size())
        frame = price->size() + (frameGeometry().size() - size());
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), frame);
    tovirel::moveFrame(price, tovirel::logic::uncoveredPlace(area, frame, ours, QPoint(1, 1)));
    price->show();
    m_platform.raiseWithoutActivation(price);
    price->activateWindow();
}
