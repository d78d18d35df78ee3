#include "windows/Main.h"

#include "app/Workstation.h"
#include "database/Query.h"
#include "net/UpdateCheck.h"
#include "platform/Platform.h"
#include "settings/Session.h"
#include "ui/Look.h"
#include "ui/MessageBoxes.h"
#include "windows/AnalogPane.h"
#include "windows/CatalogPanes.h"
#include "windows/MainTill.h"
#include "windows/PrepInfoPanel.h"

#include <QApplication>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace {

using namespace tovirel;

constexpr int kClientWidth = 407;
constexpr int kClientHeight = 701;

} // namespace

TMainForm::TMainForm(Workstation &workstation, QWidget *parent)
    : QMainWindow(parent), m_workstation(workstation) {
    // The icon first: it is all the pharmacist sees of start-up, and the
    // notification area docks it while the rest is built.
    createTrayIcon();
    createComponents();
    createMenus();
    setWindowTitle(QStringLiteral("Tovirel    v.") + programVersion());
    createNativeWindow();
}

// The native window comes last, once every part its messages may reach is
// made: Windows delivers the messages of its creation and of the style change
// (WM_SETICON, WM_WINDOWPOSCHANGING, WM_MOVE) at once, from inside the call.
// Nothing before asks for it (winId, a hot key's registration, the frame's
// watch).
void TMainForm::createNativeWindow() {
    m_workstation.platform().removeCaptionButtons(this);
    hotKeys->watchFrame();
}

TMainForm::~TMainForm() = default;

void TMainForm::createComponents() {
    setWindowTitle(QStringLiteral("Tovirel"));
    // A fixed border and a caption bar without buttons, above the other windows.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    setFont(windowFont());
    setWindowIcon(programIcon());
    setAccessibleName(QStringLiteral("Tovirel"));

    auto *client = new QWidget(this);
    client->setFixedSize(kClientWidth, kClientHeight);
    auto *column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto addBox = [&](const QString &caption, int height) {
        auto *box = new QGroupBox(caption, client);
        box->setFixedSize(kClientWidth, height);
        column->addWidget(box);
        return box;
    };
    CatalogBox = addBox(QStringLiteral("Каталог номенклатуры"), 180);
    CatalogBox->setObjectName(QStringLiteral("CatalogBox"));
    NomenklaturaBox = addBox(QStringLiteral("Номенклатура соответсвующая каталогу"), 90);
    NomenklaturaBox->setObjectName(QStringLiteral("NomenklaturaBox"));
    PrepInfoBox = addBox(QStringLiteral("Информация по позиции"), 110);
    PrepInfoBox->setObjectName(QStringLiteral("PrepInfoBox"));
    AnalogBox = addBox(QStringLiteral("Аналоги"), kClientHeight - 180 - 90 - 110);
    AnalogBox->setObjectName(QStringLiteral("AnalogBox"));

    setCentralWidget(client);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    layout()->activate();
    column->activate();

    // The panes' queries run on the workstation's connection.
    catalog = new TCatalogPanes(m_workstation, this, CatalogBox, NomenklaturaBox);
    prepInfo = new TPrepInfoPanel(m_workstation, this, *catalog, PrepInfoBox);
    analogs = new TAnalogPane(m_workstation, this, *catalog, *prepInfo, AnalogBox);
    hotKeys = new TMainHotKeys(*this, m_workstation, catalog->MainGrid,
                               [this] { return isBeingShown(); });
    till = new TMainTill(m_workstation, this, *catalog, *prepInfo, *analogs);
    wirePanes();
    // The hot keys are registered on this window; the companions stand
    // against it.
    m_workstation.setMainWindow(this);
}

void TMainForm::wirePanes() {
    connect(catalog, &TCatalogPanes::catalogSettled, this, [this](const QString &product) {
        GetAnalog(product, SelectedAnalogKind());
        if (!catalog->FDQueryNomenklatura->isEmpty())
            FillPanelFromNomenklatura(true);
        if (m_workstation.detailsShown())
            GetPrepInfo(product, false);
        m_workstation.settleOn(product);
    });
    connect(catalog, &TCatalogPanes::nomenklaturaSettled, this, [this](const QString &product) {
        GetAnalog(product, SelectedAnalogKind());
        if (m_workstation.detailsShown())
            GetPrepInfo(product, false);
        m_workstation.settleOn(product);
    });
    connect(catalog, &TCatalogPanes::nomenklaturaMoved, this,
            &TMainForm::FillPanelFromNomenklatura);
    // The panel empties with the batches it was read from.
    connect(catalog, &TCatalogPanes::batchesLate, this, [this] { FillPanelFromNomenklatura(true); });
    connect(catalog, &TCatalogPanes::opened, this,
            [this](const QString &product) { GetPrepInfo(product, false); });
    connect(catalog, &TCatalogPanes::rejectionAsked, till, &TMainTill::AddRejection);
    connect(catalog, &TCatalogPanes::formResized, this, &TMainForm::FormatAnalog);
    // The settings dialog's save loads the catalog again, on the worker:
    // the dialog closes at once, and the rows come as a showing's do.
    m_workstation.setCatalogReload([this] { catalog->ReloadCatalog(); });
}

void TMainForm::createMenus() {
    QMenu *file = menuBar()->addMenu(QStringLiteral("Файл"));
    N4 = file->addAction(QStringLiteral("Выход"), this, &TMainForm::N4Click);
    N4->setObjectName(QStringLiteral("N4"));
    QMenu *options = menuBar()->addMenu(QStringLiteral("Параметры"));
    N3 = options->addAction(QStringLiteral("Настройки"), this, &TMainForm::N3Click);
    N3->setObjectName(QStringLiteral("N3"));
    QMenu *reports = menuBar()->addMenu(QStringLiteral("Отчеты"));
    N8 = reports->addAction(QStringLiteral("Продажи"), this, &TMainForm::N8Click);
    N8->setObjectName(QStringLiteral("N8"));
    N9 = reports->addAction(QStringLiteral("Средний чек"), this, &TMainForm::N9Click);
    N9->setObjectName(QStringLiteral("N9"));
}

void TMainForm::createTrayIcon() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N5 = PopupMenu1->addAction(QStringLiteral("Показать"), this, &TMainForm::N5Click);
    N5->setObjectName(QStringLiteral("N5"));
    N6 = PopupMenu1->addAction(QStringLiteral("Выход"), this, &TMainForm::N6Click);
    N6->setObjectName(QStringLiteral("N6"));

    // The icon has only its menu. Where the desktop has no notification
    // area the program is still reached by the hot key and the corner.
    TrayIcon1 = new QSystemTrayIcon(programIcon(), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setToolTip(QStringLiteral("Tovirel"));
    TrayIcon1->setContextMenu(PopupMenu1);
    showTrayIcon();
}

// Where the icon is drawn in a window of Qt's own (X11's notification area
// docks a window), that window would carry the application's icon for the
// window manager, all eight sizes read and sent to the display before it
// is docked, though nobody ever sees it there. It gets a blank icon of one
// size instead, which it keeps when the application's icon comes back.
void TMainForm::showTrayIcon() {
    const QWidgetList before = QApplication::topLevelWidgets();
    const QIcon programWide = QApplication::windowIcon();
    QApplication::setWindowIcon(QIcon());
    TrayIcon1->show();
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!before.contains(w))
            w->setWindowIcon(QIcon(blank));
    QApplication::setWindowIcon(programWide);
}

void TMainForm::setVisible(bool visible) {
    // Placed before the window is mapped, so that it appears where it
    // belongs (TMainHotKeys::placeFrame).
    if (visible && !isVisible()) {
        // FormShow's message box runs an event loop before the window counts
        // as shown; a call that comes from it must not show a second box.
        if (m_inFormShow)
            return;
        const QScopedValueRollback showing(m_inFormShow, true);
        FormShow();
    }
    QMainWindow::setVisible(visible);
}

void TMainForm::FormShow() {
    hotKeys->setMoveWindow(true);
    const TFormPosition position = hotKeys->position();
    if (position.x == -1) {
        hotKeys->placeFrame(3, 3);
        hotKeys->setPosition({3, 3});
    } else {
        // The restore itself is not a move to remember.
        hotKeys->setMoveWindow(false);
        hotKeys->placeFrame(position.x, position.y);
        hotKeys->setMoveWindow(true);
    }
    if (m_workstation.session().AptNumber() == QLatin1String("0")) {
        messageBoxes().show(this, MessageBoxes::Icon::None,
                            QStringLiteral("Не настроен номер аптеки"));
    } else if (!catalog->OpenCatalog()) {
        return;
    }
    catalog->MainGrid->setFocus();
}

bool TMainForm::catalogLoading() const {
    return catalog->loading();
}

bool TMainForm::batchesLoading() const {
    return catalog->batchesLoading();
}

bool TMainForm::analogsLoading() const {
    return analogs->loading();
}

bool TMainForm::openingProduct() const {
    return prepInfo->opening();
}

bool TMainForm::addingRejection() const {
    return till->addingRejection();
}

bool TMainForm::lookingUpTillCode() const {
    return till->lookingUpTillCode();
}

bool TMainForm::serverAway() const {
    return catalog->serverAway();
}

QDateTime TMainForm::catalogReadAt() const {
    return catalog->catalogStamp().now;
}

int TMainForm::sellFirstRow() const {
    return catalog->sellFirstRow();
}

const TFormPosition &TMainForm::position() const {
    return hotKeys->position();
}

bool TMainForm::movesTracked() const {
    return hotKeys->moveWindow();
}

void TMainForm::N3Click() {
    emit settingsAsked();
}

void TMainForm::N4Click() {
    Workstation::endProgram();
}

void TMainForm::N5Click() {
    if (isBeingShown())
        return;
    hotKeys->SetLeft(1);
    hotKeys->SetTop(1);
    show();
    m_workstation.platform().raiseWithoutActivation(this);
}

void TMainForm::N6Click() {
    Workstation::endProgram();
}

void TMainForm::N8Click() {
    emit salesAsked();
}

void TMainForm::N9Click() {
    emit averageChequeAsked();
}

void TMainForm::GetAnalog(const QString &product, int AnalogType) {
    analogs->GetAnalog(product, AnalogType);
}

int TMainForm::SelectedAnalogKind() const {
    return analogs->ItemIndex() + 1;
}

void TMainForm::FormatAnalog() {
    if (!analogs->AnalogFDQuery->isEmpty())
        analogs->FormatAnalog();
}

void TMainForm::GetPrepInfo(const QString &product, bool analog) {
    prepInfo->GetPrepInfo(product, analog);
}

void TMainForm::FillPanelFromNomenklatura(bool all) {
    prepInfo->FillFromNomenklatura(all);
}

void TMainForm::AddRejection(const QString &apt, const QString &product) {
    till->AddRejection(apt, product);
}

void TMainForm::OpenTillProduct(const QString &tillCode) {
    till->OpenTillProduct(tillCode);
}

const QString &TMainForm::tillProduct() const {
    return till->tillProduct();
}
