#pragma once

#include "logic/PositionInfo.h"
#include "settings/Session.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QThread;
class QTimer;
class TThreadLoadTransactions;
class TThreadQuery;

namespace tovirel {

class IniFile;
class OwnPharmacy;
class Platform;
namespace db {
class CentralConnection;
class Query;
class StatementRunner;
} // namespace db

// The workstation at the counter: what the program's windows share, and the
// one way they speak to one another. It owns the session (the pharmacy, its
// name and group of nearby pharmacies, the till, the expiry threshold), the
// central connection, the till-log loader and the till watcher, the two hot
// keys and the screen corner, the start-up sequence, and the product the
// pharmacist is on. The windows receive it at creation, run their own
// statements on its connection, tell it what happened and listen to its
// signals; none of them reaches into another.
//
// The start-up sequence needs no window: start() runs it, and the windows
// are created only when it says the program goes on.
class Workstation : public QObject {
    Q_OBJECT
public:
    // appDir is the executable's folder: Config.ini and the updater live there.
    Workstation(Platform &platform, const QString &appDir, QObject *parent = nullptr);
    ~Workstation() override;

    // The start-up sequence: one copy per user, the first-run Config.ini,
    // the pointer watch, the central connection's settings (not opened), the
    // session, the loader and the till watcher, the update check. False
    // when the program is to end now (another copy runs); the application
    // has then been asked to end. An error in it goes to the general error
    // report and leaves the rest undone.
    //
    // The update check asks the update server on a thread of its own, so
    // that a server that does not answer holds up neither the windows nor
    // the hot keys; once it has the answer it hands over to the updater
    // (and asks the application to end) or says why it cannot, and emits
    // updateChecked.
    bool start();
    // The update check's question to the server is still under way.
    bool checkingForUpdate() const { return m_updateThread != nullptr; }
    // The program is ending: the pointer watch, the till watcher and the
    // loader stop, the hot keys are given back, the single-instance claim is
    // released. Runs once; the destructor runs it if nobody did.
    void finish();
    // Asks the application to end (the menus' "Выход").
    static void endProgram();

    Platform &platform() const { return m_platform; }
    Session &session() { return m_session; }
    const QString &appDir() const { return m_appDir; }
    // The full name of Config.ini.
    QString configFileName() const { return m_session.configFileName(); }
    // Config.ini as start-up read it (and wrote it on a first run).
    IniFile &config() const { return *ConfigFile; }

    // The central server. Whatever goes wrong with the link, the next use
    // opens it again.
    db::CentralConnection *central() const { return FDConnection1; }
    // The central server on a thread of its own, for the statements whose
    // wait the windows must not share: the showing's catalog and the
    // batches. Its link is a second session with central()'s settings as
    // they are at the first call; finish() stops it.
    db::StatementRunner *centralRunner();
    // The accounting link's worker (the offers window's statements), made
    // with Config.ini's [Accounting] as it stands then; stopped by finish().
    db::StatementRunner *accountingRunner();

    // The chain's pharmacy list (select code,name,nearest from apteki), read
    // by the settings dialog; the own pharmacy's name and group come from it
    // and are kept while it is closed.
    db::Query *pharmacies() const { return m_pharmacies; }
    const QString &ownName() const;
    const QString &ownNearest() const;

    // The till-log loader, running from start-up to the end; null before.
    TThreadLoadTransactions *loader() const { return trunThread; }
    // Wakes the loader now instead of at the end of its period.
    void wakeLoader();
    // Wakes the loader every loading period.
    QTimer *loaderTimer() const { return Timer4; }
    // The till watcher, when a till file is configured; null otherwise.
    TThreadQuery *tillWatcher() const { return m_tillWatcher; }
    // A code the till watcher reports: the first report after start is
    // ignored, every later one goes on as tillRangUp.
    void newLinein1C(const QString &tillCode);
    // No report has come from the till since start.
    bool firstRead() const { return m_firstRead; }

    // The main window: the hot keys are registered on it, the companion
    // windows stand against its frame, and the workstation's own boxes
    // stand over it.
    void setMainWindow(QWidget *window);
    QWidget *mainWindow() const { return m_mainWindow; }
    // The detailed information window, which follows the lists while shown.
    void setDetailsWindow(QWidget *window) { m_detailsWindow = window; }
    bool detailsShown() const;

    // The two system-wide hot keys on the main window: Alt+Windows for the
    // main window, F11 for the INN search. Each throws std::runtime_error
    // with the system's text when the system refuses it.
    void registerHotKeys();
    void registerMainHotKey();
    void registerInnHotKey();
    void unregisterMainHotKey();
    quint16 mainHotKey() const { return OpenMainHotKey; }
    quint16 innHotKey() const { return OpenMNNHotKey; }

    // The main window's frame, as the companions follow it.
    void mainFrameMoved(const QRect &frame);
    // Escape has put the main window away: its companions go with it.
    void mainWindowPutAway();

    // The current product: the one last opened, which the detailed window's
    // look-up of other pharmacies asks about.
    const QString &currentProduct() const { return prep_code; }
    const QString &settledProduct() const { return m_settled; }
    // The catalog or the nomenclature has settled on product.
    void settleOn(const QString &product);
    // product has been opened: the detailed window shows it with these rows
    // (none: the rows it has stay); quietly, it does not take the keyboard
    // (the cashier goes on ringing up at the till).
    void openProduct(const QString &product, const QList<logic::DetailRow> &rows,
                     bool quietly = false);
    // F12: the suppliers' offers for product.
    void askForOffers(const QString &product);
    // F1: the quick help comes or goes.
    void askForQuickHelp();
    // The catalog to the first product of this name (the INN search).
    void moveCatalogTo(const QString &name);
    // A wish-list entry for the product of this name has been recorded.
    void wishListed(const QString &productName);

    // The main window's catalog, asked for again after the settings
    // changed; it comes later, from the central worker. The main window
    // says how.
    void setCatalogReload(std::function<void()> reload) { m_reloadCatalog = std::move(reload); }
    void reloadCatalog();

signals:
    void updateChecked();
    void mainHotKeyPressed();
    void innHotKeyPressed();
    // The pointer is in the primary screen's top right corner.
    void pointerInCorner();
    void mainFrameChanged(const QRect &frame);
    void mainWindowPutAwayByEscape();
    void productSettled(const QString &product);
    void productOpened(const QString &product, const QList<tovirel::logic::DetailRow> &rows,
                       bool quietly);
    // A product line rung up at the till, by its till code (the line that
    // was on the till at start excepted).
    void tillRangUp(const QString &tillCode);
    void offersAsked(const QString &product);
    void quickHelpAsked();
    void catalogMoveAsked(const QString &name);
    void wishListEntryAdded(const QString &productName);

private:
    void StartTillWatcher();
    void StopTillWatcher();
    void UpdateCheck();
    // The update server's answer has come (empty: none).
    void UpdateChecked(const QString &published);
    void hotKeyPressed(quint16 id);

    Platform &m_platform;
    Session m_session;
    QString m_appDir;
    std::unique_ptr<IniFile> ConfigFile;
    db::CentralConnection *FDConnection1 = nullptr;
    db::Query *m_pharmacies = nullptr;
    db::StatementRunner *m_centralRunner = nullptr;
    db::StatementRunner *m_accountingRunner = nullptr;
    OwnPharmacy *m_ownPharmacy = nullptr;
    TThreadLoadTransactions *trunThread = nullptr;
    TThreadQuery *m_tillWatcher = nullptr;
    QThread *m_updateThread = nullptr;
    QTimer *Timer4 = nullptr;
    QPointer<QWidget> m_mainWindow;
    QPointer<QWidget> m_detailsWindow;
    quint16 OpenMainHotKey = 0;
    quint16 OpenMNNHotKey = 0;
    QString prep_code;
    QString m_settled;
    bool m_firstRead = true;
    bool m_ownsInstance = false;
    bool m_finished = false;
    std::function<void()> m_reloadCatalog;
};

} // namespace tovirel
