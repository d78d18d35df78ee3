#pragma once

#include "database/CentralConnection.h"
#include "grid/DBGrid.h"
#include "settings/IniFile.h"
#include "windows/CatalogPanes.h"
#include "windows/MainHotKeys.h"
#include "windows/Window.h"
#include "windows/Windows.h"

#include <QMainWindow>
#include <QPoint>
#include <QString>

#include <memory>

class QAction;
class QGroupBox;
class QLineEdit;
class QMenu;
class QSystemTrayIcon;
class QTableView;
class QTimer;
class TAnalogPane;
class TPrepInfoPanel;
class TThreadLoadTransactions;
class TThreadQuery;

namespace tovirel {
class Platform;
class Session;
} // namespace tovirel

// The main window's remembered top-left corner; x is -1 until the first showing.
struct TFormPosition {
    qint32 x = -1;
    qint32 y = 0;
};

// The main window: the start-up sequence, the menus and the
// notification-area icon, the catalog panes, the hot keys and the corner.
// It lives hidden from start to end and is called up by the hot key, the
// screen corner or the icon menu.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // appDir is the executable's folder: the updater lives there. Start-up
    // reads the session from session.configFileName(). Construction runs
    // FormCreate; an error in it goes to the general error report and leaves
    // the rest of the sequence undone.
    TMainForm(tovirel::Platform &platform, tovirel::Session &session, tovirel::Windows &windows,
              const QString &appDir, QWidget *parent = nullptr);
    ~TMainForm() override;

    // Version comparison of the update check.
    static int CompareVersion(const QString &s1, const QString &s2);

    tovirel::Platform &platform() const { return m_platform; }
    tovirel::Session &session() const { return m_session; }
    const QString &appDir() const { return m_appDir; }

    // Shared state.
    bool firstRead = true;
    quint16 OpenMainHotKey = 0;
    quint16 OpenMNNHotKey = 0;
    QString prep_code;
    bool moveWindow = false;
    TFormPosition position;
    QString code;
    std::unique_ptr<tovirel::IniFile> ConfigFile;
    TThreadLoadTransactions *trunThread = nullptr;
    // Runs from start-up when a till file is configured (MainTill.cpp).
    TThreadQuery *tillWatcher = nullptr;

    // Components.
    tovirel::db::CentralConnection *FDConnection1 = nullptr;
    QGroupBox *CatalogBox = nullptr;
    QGroupBox *NomenklaturaBox = nullptr;
    QGroupBox *PrepInfoBox = nullptr;
    QGroupBox *AnalogBox = nullptr;
    tovirel::grid::DBGrid *MainGrid = nullptr;
    // The catalog and nomenclature panes.
    TCatalogPanes *catalog = nullptr;
    // The position information panel and the detailed information's filling.
    TPrepInfoPanel *prepInfo = nullptr;
    // The analogs of the catalog's product.
    TAnalogPane *analogs = nullptr;
    // The hot keys, the screen corner, Escape and the companion windows.
    TMainHotKeys *hotKeys = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QSystemTrayIcon *TrayIcon1 = nullptr;
    QAction *N3 = nullptr; // Параметры / Настройки
    QAction *N4 = nullptr; // Файл / Выход
    QAction *N5 = nullptr; // icon menu: Показать
    QAction *N6 = nullptr; // icon menu: Выход
    QAction *N8 = nullptr; // Отчеты / Продажи
    QAction *N9 = nullptr; // Отчеты / Средний чек
    QTimer *Timer4 = nullptr;
    tovirel::db::Query *AddQuery = nullptr; // the wish-list entry
    tovirel::db::Query *FDQuery3 = nullptr; // the product of a till's code

    void FormCreate();
    void FormShow();
    // The program is ending: the pointer watch and the loader stop. A close
    // request to the window only hides it (TMainHotKeys::FormCloseQuery).
    void FormClose();
    void FormDestroy();

    void N3Click();
    void N4Click();
    void N5Click();
    void N6Click();
    void N8Click();
    void N9Click();
    void Timer4Timer();

    void FDConnection1Error();
    void FDConnection1Lost();
    void FDConnection1AfterDisconnect();
    void FDConnection1Recover();

    // Reached from the catalog panes; those of the position information in
    // PrepInfoPanel.cpp, the analogs' in AnalogPane.cpp, the others filled
    // by the parts still to come (MainPending.cpp).
    void GetAnalog(const QString &code, int AnalogType);
    int SelectedAnalogKind() const;
    void FormatAnalog();
    void GetPrepInfo(const QString &code, bool analog);
    // The position information panel from the nomenclature's current row:
    // all five values, or only balance, price and maker.
    void FillPanelFromNomenklatura(bool all);
    // A wish-list entry for product, confirmed by the notice (MainTill.cpp).
    void AddRejection(const QString &apt, const QString &product);
    // A till's code reported by the till watcher: the first report, what the
    // till held at start, is ignored; a product of the own pharmacy's stock is moved to in
    // the catalog and opened as by a double click (MainTill.cpp).
    void newLinein1C(const QString &tillCode);
    // The supplier offers for a product: its code set, placed at (1, 1), shown.
    void ShowPriceForm(const QString &code);

    // The file name of Config.ini.
    QString configFileName() const;

    // Showing runs FormShow first, as the window is about to appear.
    void setVisible(bool visible) override;
    // True while FormShow runs (its message box may be open): the window is
    // on its way to the screen, and a further call to show it is ignored.
    bool isBeingShown() const { return m_inFormShow; }

protected:
    // Refused: see FormClose.
    void closeEvent(QCloseEvent *event) override;
    // Goes to hotKeys, which tells the user's moves from the program's.
    void moveEvent(QMoveEvent *event) override;
#ifdef Q_OS_WIN
    // The system's notice of a coming move goes to hotKeys.
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;
#endif

private:
    void createComponents();
    void createMenus();
    void createTillLink();
    void StartTillWatcher();
    void StopTillWatcher();
    void UpdateCheck();

    tovirel::Platform &m_platform;
    tovirel::Session &m_session;
    tovirel::Windows &m_windows;
    tovirel::WindowEntry<TMainForm> m_entry;
    QString m_appDir;
    bool m_ownsInstance = false;
    bool m_inFormShow = false;
};
