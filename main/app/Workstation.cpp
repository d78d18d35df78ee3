#include "app/Workstation.h"

#include "app/OwnPharmacy.h"
#include "database/CentralConnection.h"
#include "database/Query.h"
#include "database/OdbcConnection.h"
#include "database/StatementRunner.h"
#include "settings/AccountingSettings.h"
#include "net/UpdateCheck.h"
#include "platform/Platform.h"
#include "platform/ScreenCorner.h"
#include "settings/CentralSettings.h"
#include "settings/FirstRun.h"
#include "settings/IniFile.h"
#include "settings/Keys.h"
#include "ui/Application.h"
#include "ui/MessageBoxes.h"
#include "workers/loader/ThreadLoadTransactions.h"
#include "workers/watcher/ThreadQuery.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <QThread>

#include <exception>
#include <memory>
#include <stdexcept>

namespace tovirel {

namespace {

// The version request blocks start-up, so it gets little time.
constexpr int kVersionTimeoutMs = 5000;

// How long the exit waits for the loader to end its cycle, and for the till
// watcher's poll, which reads a few rows of a local file.
constexpr int kLoaderStopMs = 10000;
constexpr int kTillWatcherStopMs = 2000;

const QString kMainHotKeyName = QStringLiteral("OpenMainHotKey");
const QString kInnHotKeyName = QStringLiteral("OpenMNNHotKey");

} // namespace

Workstation::Workstation(Platform &platform, const QString &appDir, QObject *parent)
    : QObject(parent), m_platform(platform),
      m_session(QDir(appDir).filePath(keys::kConfigFileName)), m_appDir(appDir) {
    FDConnection1 = new db::CentralConnection(this);
    // Whatever went wrong with the link, the next use opens it again.
    const auto closeLink = [this] { FDConnection1->close(); };
    connect(FDConnection1, &db::Connection::error, this, closeLink);
    connect(FDConnection1, &db::Connection::lost, this, closeLink);
    connect(FDConnection1, &db::Connection::afterDisconnect, this, closeLink);

    m_pharmacies = new db::Query(FDConnection1, this);
    m_pharmacies->addSql(QStringLiteral("select code,name,nearest from apteki;"));
    m_ownPharmacy = new OwnPharmacy(m_session, m_pharmacies, this);

    // Runs from start to end; its period is the loader's, set at start-up.
    Timer4 = new QTimer(this);
    Timer4->setInterval(keys::kDefaultLoadTransactionInterval);
    connect(Timer4, &QTimer::timeout, this, &Workstation::wakeLoader);
    Timer4->start();

    connect(&m_platform, &Platform::hotKeyPressed, this, &Workstation::hotKeyPressed);
    connect(&m_platform, &Platform::pointerInCorner, this, &Workstation::pointerInCorner);
    // X11 reports the pointer's moves; the corner is tested here, in Qt's
    // coordinates, against the primary screen.
    connect(&m_platform, &Platform::pointerMoved, this, [this](QPoint pos) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        if (screen && inScreenCorner(pos, screen->geometry()))
            emit pointerInCorner();
    });
}

Workstation::~Workstation() {
    finish();
}

void Workstation::endProgram() {
    if (auto *app = Application::instance())
        app->terminate();
    else
        QCoreApplication::quit();
}

bool Workstation::start() {
    try {
        // One copy per user. The lock dies with its process, so a copy that
        // crashed does not block the next start.
        if (!m_platform.claimSingleInstance()) {
            endProgram();
            return false;
        }
        m_ownsInstance = true;
        m_firstRead = true;

        ConfigFile = std::make_unique<IniFile>(configFileName());
        if (!ConfigFile->exists()) {
            // A folder the pharmacist cannot write must not cost the
            // connection, the loader and the update check: once the error has
            // been shown, start-up goes on, and every reader falls back to its
            // defaults.
            try {
                writeFirstRunKeys(*ConfigFile);
            } catch (const IniWriteError &) {
                reportError(std::current_exception());
            }
        }

        if (ConfigFile->readBool(keys::kConf, keys::kMouseHook, true))
            m_platform.startPointerWatch();

        // Set up only: the central worker's link takes these settings, and
        // the statements go there (the settings dialog's list first).
        FDConnection1->close();
        FDConnection1->setSettings(CentralSettings::read(*ConfigFile, keys::defaultServerA()));

        m_session.setAptNumber(
            ConfigFile->readString(keys::kApteka, keys::kNumber, QStringLiteral("0")));
        m_session.setKassaNum(
            ConfigFile->readString(keys::kApteka, keys::kKassaNum, QStringLiteral("0")));
        m_session.setSrok(ConfigFile->readInteger(keys::kApteka, keys::kSrok, keys::kDefaultSrok));
        Session::Helpers helpers;
        helpers.anyWord = ConfigFile->readBool(keys::kConf, keys::kAnyWordSearch, true);
        helpers.layout = ConfigFile->readBool(keys::kConf, keys::kLayoutSearch, true);
        helpers.sellFirst = ConfigFile->readBool(keys::kConf, keys::kSellFirstMark, true);
        helpers.quickHelp = ConfigFile->readBool(keys::kConf, keys::kQuickHelp, true);
        m_session.setHelpers(helpers);

        trunThread = new TThreadLoadTransactions(m_session.AptNumber(), configFileName());
        // Queued onto this thread: the loader never waits for the box to close.
        connect(trunThread, &TThreadLoadTransactions::errorMessage, this,
                [this](const QString &text) { messageBoxes().error(m_mainWindow, text); });
        Timer4->setInterval(trunThread->interval);
        trunThread->start(QThread::LowPriority);
        StartTillWatcher();

        UpdateCheck();
    } catch (...) {
        reportError(std::current_exception(), QStringLiteral("Запуск программы не завершён."));
    }
    const Application *app = Application::instance();
    return !(app && app->terminated());
}

void Workstation::UpdateCheck() {
    const QString config = configFileName();
    auto published = std::make_shared<QString>();
    m_updateThread = QThread::create(
        [config, published] { *published = fetchPublishedVersion(config, kVersionTimeoutMs); });
    QThread *thread = m_updateThread;
    connect(thread, &QThread::finished, this, [this, thread, published] {
        // finish() has waited for it and taken it away already.
        if (thread != m_updateThread)
            return;
        thread->deleteLater();
        m_updateThread = nullptr;
        UpdateChecked(*published);
        emit updateChecked();
    });
    m_updateThread->start(QThread::LowPriority);
}

void Workstation::UpdateChecked(const QString &published) {
    const HandOver handOver = decideHandOver(m_appDir, published, QDate::currentDate());
    QString reason = handOver.reason;
    if (handOver.action == HandOver::Action::HandOver) {
        if (m_platform.startProgram(handOver.updater)) {
            endProgram();
            return;
        }
        reason = updaterNotStartedText(published, handOver.updater);
    }
    if (!reason.isEmpty())
        messageBoxes().show(m_mainWindow, MessageBoxes::Icon::Warning, reason);
}

void Workstation::finish() {
    if (m_finished)
        return;
    m_finished = true;
    // A question to the update server ends by its own time-out.
    if (m_updateThread) {
        m_updateThread->wait();
        delete m_updateThread;
        m_updateThread = nullptr;
    }
    m_platform.stopPointerWatch();
    // A statement waiting on a hung server is cut short; a connect that
    // has not reached it yet is left to end with the process.
    if (m_centralRunner)
        m_centralRunner->stopWithin(db::StatementRunner::stopMs());
    if (m_accountingRunner)
        m_accountingRunner->stopWithin(db::StatementRunner::stopMs());
    StopTillWatcher();
    // However the program ends, the loader stops first: a thread cannot be
    // destroyed while it runs. Its stop cuts its central statement short; a
    // log folder on a share that stopped answering could still hold it, and
    // the exit does not wait for that (a cycle cut off with the process is
    // rolled back by the server).
    if (trunThread) {
        if (trunThread->stopWithin(kLoaderStopMs))
            delete trunThread;
        trunThread = nullptr;
    }
    m_platform.unregisterHotKey(m_mainWindow, OpenMainHotKey);
    m_platform.unregisterHotKey(m_mainWindow, OpenMNNHotKey);
    OpenMainHotKey = OpenMNNHotKey = 0;
    if (m_ownsInstance) {
        m_platform.releaseSingleInstance();
        m_ownsInstance = false;
    }
}

db::StatementRunner *Workstation::centralRunner() {
    if (!m_centralRunner) {
        const db::CentralConnection::Setup setup = FDConnection1->setup();
        m_centralRunner = new db::StatementRunner(
            [setup]() -> std::unique_ptr<db::Connection> {
                auto link = std::make_unique<db::CentralConnection>();
                link->applySetup(setup);
                return link;
            },
            this);
        // finish() has stopped it: whatever is asked later is not run.
        if (m_finished)
            m_centralRunner->stopWithin(0);
    }
    return m_centralRunner;
}

db::StatementRunner *Workstation::accountingRunner() {
    if (!m_accountingRunner) {
        std::optional<AccountingSettings> settings;
        if (!session().configFileName().isEmpty())
            settings = AccountingSettings::read(IniFile(session().configFileName()));
        m_accountingRunner = new db::StatementRunner(
            [settings]() -> std::unique_ptr<db::Connection> {
                auto link = std::make_unique<db::OdbcConnection>();
                if (settings)
                    link->setSettings(*settings);
                return link;
            },
            this);
        if (m_finished)
            m_accountingRunner->stopWithin(0);
    }
    return m_accountingRunner;
}

const QString &Workstation::ownName() const {
    return m_ownPharmacy->name();
}

const QString &Workstation::ownNearest() const {
    return m_ownPharmacy->nearest();
}

void Workstation::wakeLoader() {
    if (trunThread)
        trunThread->MyResume();
}

void Workstation::setMainWindow(QWidget *window) {
    m_mainWindow = window;
}

bool Workstation::detailsShown() const {
    return m_detailsWindow && m_detailsWindow->isVisible();
}

void Workstation::registerHotKeys() {
    registerMainHotKey();
    registerInnHotKey();
}

void Workstation::registerMainHotKey() {
    QString error;
    OpenMainHotKey = m_platform.registerHotKey(
        m_mainWindow, kMainHotKeyName,
        QKeyCombination(Qt::AltModifier | Qt::MetaModifier, Platform::kModifiersAlone), &error);
    if (OpenMainHotKey == 0)
        throw UserError(error);
}

void Workstation::registerInnHotKey() {
    QString error;
    OpenMNNHotKey = m_platform.registerHotKey(m_mainWindow, kInnHotKeyName,
                                              QKeyCombination(Qt::Key_F11), &error);
    if (OpenMNNHotKey == 0)
        throw UserError(error);
}

void Workstation::unregisterMainHotKey() {
    m_platform.unregisterHotKey(m_mainWindow, OpenMainHotKey);
    OpenMainHotKey = 0;
}

void Workstation::hotKeyPressed(quint16 id) {
    if (id == 0)
        return;
    if (id == OpenMainHotKey)
        emit mainHotKeyPressed();
    else if (id == OpenMNNHotKey)
        emit innHotKeyPressed();
}

void Workstation::mainFrameMoved(const QRect &frame) {
    emit mainFrameChanged(frame);
}

void Workstation::mainWindowPutAway() {
    emit mainWindowPutAwayByEscape();
}

void Workstation::settleOn(const QString &product) {
    m_settled = product;
    emit productSettled(product);
}

void Workstation::openProduct(const QString &product, const QList<logic::DetailRow> &rows,
                              bool quietly) {
    prep_code = product;
    emit productOpened(product, rows, quietly);
}

void Workstation::askForOffers(const QString &product) {
    emit offersAsked(product);
}

void Workstation::askForQuickHelp() {
    if (m_session.helpers().quickHelp)
        emit quickHelpAsked();
}

void Workstation::moveCatalogTo(const QString &name) {
    emit catalogMoveAsked(name);
}

void Workstation::wishListed(const QString &productName) {
    emit wishListEntryAdded(productName);
}

void Workstation::reloadCatalog() {
    if (m_reloadCatalog)
        m_reloadCatalog();
}

void Workstation::newLinein1C(const QString &tillCode) {
    // What the till held when the program started is old news (the watcher's
    // first report, with an empty code when the till held nothing).
    if (m_firstRead) {
        m_firstRead = false;
        return;
    }
    emit tillRangUp(tillCode);
}

void Workstation::StartTillWatcher() {
    auto *watcher = new TThreadQuery(configFileName());
    if (watcher->tillFile().isEmpty()) {
        delete watcher;
        return;
    }
    watcher->setHandOff(this, [this](const QString &tillCode) {
        try {
            newLinein1C(tillCode);
        } catch (...) {
            reportError(std::current_exception(),
                        QStringLiteral("Товар, пробитый на кассе, не открыт."));
        }
    });
    m_tillWatcher = watcher;
    m_tillWatcher->start(QThread::LowPriority);
}

void Workstation::StopTillWatcher() {
    if (!m_tillWatcher)
        return;
    // Opening a till file on a share that stopped answering, or a path that
    // is a FIFO, does not return: the exit does not wait for it.
    if (m_tillWatcher->stopWithin(kTillWatcherStopMs))
        delete m_tillWatcher;
    m_tillWatcher = nullptr;
}

} // namespace tovirel
