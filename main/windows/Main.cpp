#include "windows/Main.h"

#include "windows/AnalogPane.h"
#include "windows/AverageCheque.h"
#include "windows/CatalogPanes.h"
#include "windows/Config.h"
#include "windows/PrepInfoPanel.h"
#include "windows/Sales.h"

#include "database/CentralConnection.h"
#include "net/UpdateCheck.h"
#include "net/UpdateSettings.h"
#include "platform/Platform.h"
#include "settings/CentralSettings.h"
#include "settings/FirstRun.h"
#include "settings/Keys.h"
#include "settings/Session.h"
#include "ui/Application.h"
#include "ui/Look.h"
#include "ui/MessageBoxes.h"
#include "workers/loader/ThreadLoadTransactions.h"

#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using namespace tovirel;

// The version request blocks start-up, so it gets little time.
constexpr int kVersionTimeoutMs = 5000;
constexpr int kClientWidth = 407;
constexpr int kClientHeight = 701;

void endApplication() {
    if (auto *app = Application::instance())
        app->terminate();
    else
        QCoreApplication::quit();
}

} // namespace

TMainForm::TMainForm(Platform &platform, Session &session, Windows &windows, const QString &appDir,
                     QWidget *parent)
    : QMainWindow(parent), m_platform(platform), m_session(session), m_windows(windows),
      m_entry(windows.mainForm, this), m_appDir(appDir) {
    // The general error report tells the user's errors from the program's faults.
    setUserTextOf(&userTextOf);
    createComponents();
    createMenus();
    try {
        FormCreate();
    } catch (...) {
        reportError(std::current_exception(), QStringLiteral("Запуск программы не завершён."));
    }
}

TMainForm::~TMainForm() {
    FormDestroy();
}

void TMainForm::createComponents() {
    setWindowTitle(QStringLiteral("Tovirel"));
    // A fixed border and a caption bar without buttons, above the other windows.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    m_platform.removeCaptionButtons(this);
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
    NomenklaturaBox = addBox(QStringLiteral("Номенклатура соответсвующая каталогу"), 90);
    PrepInfoBox = addBox(QStringLiteral("Информация по позиции"), 110);
    AnalogBox = addBox(QStringLiteral("Аналоги"), kClientHeight - 180 - 90 - 110);

    setCentralWidget(client);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    layout()->activate();
    column->activate();

    FDConnection1 = new db::CentralConnection(this);
    connect(FDConnection1, &db::Connection::error, this, [this] { FDConnection1Error(); });
    connect(FDConnection1, &db::Connection::lost, this, &TMainForm::FDConnection1Lost);
    connect(FDConnection1, &db::Connection::afterDisconnect, this,
            &TMainForm::FDConnection1AfterDisconnect);
    connect(FDConnection1, &db::Connection::recovered, this, &TMainForm::FDConnection1Recover);
    // The panes' queries run on the connection.
    catalog =
        new TCatalogPanes(*this, FDConnection1, CatalogBox, NomenklaturaBox, m_session, m_windows);
    prepInfo = new TPrepInfoPanel(*this, PrepInfoBox, m_windows);
    analogs = new TAnalogPane(*this, FDConnection1, AnalogBox, m_session, m_windows);
    prepInfo->AnalogFDQuery = analogs->AnalogFDQuery;
    hotKeys = new TMainHotKeys(*this, m_platform, m_windows);
    createTillLink();

    // Runs from start to end; its period is the loader's, set at start-up.
    Timer4 = new QTimer(this);
    Timer4->setInterval(keys::kDefaultLoadTransactionInterval);
    connect(Timer4, &QTimer::timeout, this, &TMainForm::Timer4Timer);
    Timer4->start();
}

void TMainForm::createMenus() {
    QMenu *file = menuBar()->addMenu(QStringLiteral("Файл"));
    N4 = file->addAction(QStringLiteral("Выход"), this, &TMainForm::N4Click);
    QMenu *options = menuBar()->addMenu(QStringLiteral("Параметры"));
    N3 = options->addAction(QStringLiteral("Настройки"), this, &TMainForm::N3Click);
    QMenu *reports = menuBar()->addMenu(QStringLiteral("Отчеты"));
    N8 = reports->addAction(QStringLiteral("Продажи"), this, &TMainForm::N8Click);
    N9 = reports->addAction(QStringLiteral("Средний чек"), this, &TMainForm::N9Click);

    PopupMenu1 = new QMenu(this);
    N5 = PopupMenu1->addAction(QStringLiteral("Показать"), this, &TMainForm::N5Click);
    N6 = PopupMenu1->addAction(QStringLiteral("Выход"), this, &TMainForm::N6Click);

    // The icon has only its menu. Where the desktop has no notification
    // area the program is still reached by the hot key and the corner.
    TrayIcon1 = new QSystemTrayIcon(programIcon(), this);
    TrayIcon1->setToolTip(QStringLiteral("Tovirel"));
    TrayIcon1->setContextMenu(PopupMenu1);
    TrayIcon1->show();
}

QString TMainForm::configFileName() const {
    return m_session.configFileName();
}

int TMainForm::CompareVersion(const QString &s1, const QString &s2) {
    return tovirel::CompareVersion(s1, s2);
}

void TMainForm::FormCreate() {
    setWindowTitle(QStringLiteral("Tovirel    v.") + programVersion());

    // One copy per user. The lock dies with its process, so a copy that
    // crashed does not block the next start.
    if (!m_platform.claimSingleInstance()) {
        endApplication();
        return;
    }
    m_ownsInstance = true;
    // Hot-key identifiers an earlier run may have left behind; the settings
    // dialog adds them again.
    m_platform.deleteAtomByName(QStringLiteral("OpenMainHotKey"));
    m_platform.deleteAtomByName(QStringLiteral("OpenMNNHotKey"));

    position.x = -1;
    moveWindow = false;
    firstRead = true;

    ConfigFile = std::make_unique<IniFile>(configFileName());
    if (!ConfigFile->exists()) {
        // A folder the pharmacist cannot write must not cost the connection,
        // the loader and the update check: once the error has been shown,
        // start-up goes on, and every reader falls back to its defaults.
        try {
            writeFirstRunKeys(*ConfigFile);
        } catch (const IniWriteError &) {
            reportError(std::current_exception());
        }
    }

    if (ConfigFile->readBool(keys::kConf, keys::kMouseHook, true))
        m_platform.startPointerWatch();

    // Set up only; the settings dialog's creation or the next showing opens it.
    FDConnection1->close();
    FDConnection1->setSettings(CentralSettings::read(*ConfigFile, keys::defaultServerA()));

    m_session.setAptNumber(
        ConfigFile->readString(keys::kApteka, keys::kNumber, QStringLiteral("0")));
    m_session.setKassaNum(
        ConfigFile->readString(keys::kApteka, keys::kKassaNum, QStringLiteral("0")));
    m_session.setSrok(ConfigFile->readInteger(keys::kApteka, keys::kSrok, keys::kDefaultSrok));

    trunThread = new TThreadLoadTransactions(m_session.AptNumber(), configFileName());
    // Queued onto this thread: the loader never waits for the box to close.
    connect(trunThread, &TThreadLoadTransactions::errorMessage, this,
            [this](const QString &text) { messageBoxes().error(this, text); });
    Timer4->setInterval(trunThread->interval);
    trunThread->start(QThread::LowPriority);
    StartTillWatcher();

    UpdateCheck();
}

void TMainForm::UpdateCheck() {
    const QString published = fetchPublishedVersion(configFileName(), kVersionTimeoutMs);
    const HandOver handOver = decideHandOver(m_appDir, published, QDate::currentDate());
    QString reason = handOver.reason;
    if (handOver.action == HandOver::Action::HandOver) {
        if (m_platform.startProgram(handOver.updater)) {
            endApplication();
            return;
        }
        reason = updaterNotStartedText(published, handOver.updater);
    }
    // Said once start-up is over, so that the box does not hold it up.
    if (!reason.isEmpty())
        QTimer::singleShot(0, this, [this, reason] {
            messageBoxes().show(this, MessageBoxes::Icon::Warning, reason);
        });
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
    moveWindow = true;
    if (position.x == -1) {
        hotKeys->placeFrame(3, 3);
        position = {3, 3};
    } else {
        // The restore itself is not a move to remember.
        moveWindow = false;
        hotKeys->placeFrame(position.x, position.y);
        moveWindow = true;
    }
    if (m_session.AptNumber() == QLatin1String("0")) {
        messageBoxes().show(this, MessageBoxes::Icon::None,
                            QStringLiteral("Не настроен номер аптеки"));
    } else if (!catalog->OpenCatalog()) {
        return;
    }
    catalog->MainGrid->setFocus();
}

void TMainForm::closeEvent(QCloseEvent *event) {
    bool canClose = true;
    hotKeys->FormCloseQuery(canClose);
    event->setAccepted(canClose);
}

void TMainForm::moveEvent(QMoveEvent *event) {
    QMainWindow::moveEvent(event);
    hotKeys->FormMoved();
}

void TMainForm::FormClose() {
    m_platform.stopPointerWatch();
    StopTillWatcher();
    if (trunThread) {
        trunThread->stop();
        delete trunThread;
        trunThread = nullptr;
    }
}

void TMainForm::FormDestroy() {
    // However the program ends, the loader stops first: a thread cannot be
    // destroyed while it runs.
    FormClose();
    m_platform.unregisterHotKey(this, OpenMainHotKey);
    m_platform.unregisterHotKey(this, OpenMNNHotKey);
    m_platform.deleteAtom(OpenMainHotKey);
    m_platform.deleteAtom(OpenMNNHotKey);
    OpenMainHotKey = OpenMNNHotKey = 0;
    if (m_ownsInstance) {
        m_platform.releaseSingleInstance();
        m_ownsInstance = false;
    }
}

void TMainForm::N3Click() {
    m_windows.configForm->show();
}

void TMainForm::N4Click() {
    endApplication();
}

void TMainForm::N5Click() {
    if (isBeingShown())
        return;
    hotKeys->SetLeft(1);
    hotKeys->SetTop(1);
    show();
    m_platform.raiseWithoutActivation(this);
}

void TMainForm::N6Click() {
    endApplication();
}

void TMainForm::N8Click() {
    m_windows.salesForm->show();
}

void TMainForm::N9Click() {
    m_windows.averageChequeForm->exec();
}

void TMainForm::Timer4Timer() {
    if (trunThread)
        trunThread->MyResume();
}

// Whatever went wrong with the link, the next use opens it again.
void TMainForm::FDConnection1Error() {
    FDConnection1->close();
}

void TMainForm::FDConnection1Lost() {
    FDConnection1->close();
}

void TMainForm::FDConnection1AfterDisconnect() {
    FDConnection1->close();
}

void TMainForm::FDConnection1Recover() {}

#ifdef Q_OS_WIN
bool TMainForm::nativeEvent(const QByteArray &eventType, void *message, qintptr *result) {
    hotKeys->nativeEvent(eventType, message);
    return QMainWindow::nativeEvent(eventType, message, result);
}
#endif
