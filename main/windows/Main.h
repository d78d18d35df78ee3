#pragma once

#include "grid/DBGrid.h"
#include "windows/CatalogPanes.h"
#include "windows/MainHotKeys.h"
#include "windows/Window.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPoint>
#include <QString>

class QAction;
class QGroupBox;
class QLineEdit;
class QMenu;
class QSystemTrayIcon;
class QTableView;
class TAnalogPane;
class TMainTill;
class TPrepInfoPanel;

namespace tovirel {
class Workstation;
} // namespace tovirel

// The main window: the menus and the notification-area icon, the catalog
// panes, the position information and the analogs, the wish list and the
// till's products. It lives hidden from start to end and is called up by
// the hot key, the screen corner or the icon menu. What it shares with the
// other windows is the workstation's.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // The workstation's start-up has run.
    explicit TMainForm(tovirel::Workstation &workstation, QWidget *parent = nullptr);
    ~TMainForm() override;

    tovirel::Workstation &workstation() const { return m_workstation; }

    // The catalog and nomenclature panes.
    TCatalogPanes *catalog = nullptr;
    // The hot keys, the screen corner, Escape and the companion windows.
    TMainHotKeys *hotKeys = nullptr;

    void FormShow();

    void N3Click();
    void N4Click();
    void N5Click();
    void N6Click();
    void N8Click();
    void N9Click();

    // The panes that follow the catalog's or the nomenclature's product.
    void GetAnalog(const QString &code, int AnalogType);
    int SelectedAnalogKind() const;
    void FormatAnalog();
    void GetPrepInfo(const QString &code, bool analog);
    // The position information panel from the nomenclature's current row:
    // all five values, or only balance, price and maker.
    void FillPanelFromNomenklatura(bool all);
    // A wish-list entry for product, confirmed by the notice.
    void AddRejection(const QString &apt, const QString &product);
    // A till's code rung up: a product of the own pharmacy's stock is moved
    // to in the catalog and opened as by a double click.
    void OpenTillProduct(const QString &tillCode);
    // The product of the till's code last looked up; empty when the own
    // stock had none.
    const QString &tillProduct() const;

    // What the panes still wait for from the central worker, and where the
    // window stands, for whoever must wait until the window has settled.
    // The showing's catalog has not come yet.
    bool catalogLoading() const;
    // The batches of the catalog's product have not come yet.
    bool batchesLoading() const;
    // The analogs asked for have not come yet.
    bool analogsLoading() const;
    // A product's opening waits for the worker's link.
    bool openingProduct() const;
    // A wish-list entry has not been answered yet.
    bool addingRejection() const;
    // A till's code has not been looked up yet.
    bool lookingUpTillCode() const;
    // The central server could not be reached; the catalog shows the rows
    // kept from the last load.
    bool serverAway() const;
    // The server's time the catalog's rows held were read under.
    QDateTime catalogReadAt() const;
    // The batch to sell first among the nomenclature's rows, -1 for none.
    int sellFirstRow() const;
    // Where the window is shown next; x is -1 before its first showing.
    const TFormPosition &position() const;
    // Whether the window's moves are tracked: from a showing until Escape.
    bool movesTracked() const;

    // Showing runs FormShow first, as the window is about to appear.
    void setVisible(bool visible) override;
    // True while FormShow runs (its message box may be open): the window is
    // on its way to the screen, and a further call to show it is ignored.
    bool isBeingShown() const { return m_inFormShow; }

signals:
    // The menus' windows: "Настройки", "Продажи", "Средний чек".
    void settingsAsked();
    void salesAsked();
    void averageChequeAsked();

private:
    // Components.
    tovirel::grid::DBGrid *MainGrid = nullptr;
    // The position information panel and the detailed information's filling.
    TPrepInfoPanel *prepInfo = nullptr;
    // The analogs of the catalog's product.
    TAnalogPane *analogs = nullptr;
    // The wish list and the till's products.
    TMainTill *till = nullptr;
    // Controls.
    QGroupBox *CatalogBox = nullptr;
    QGroupBox *NomenklaturaBox = nullptr;
    QGroupBox *PrepInfoBox = nullptr;
    QGroupBox *AnalogBox = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QSystemTrayIcon *TrayIcon1 = nullptr;
    QAction *N3 = nullptr; // Параметры / Настройки
    QAction *N4 = nullptr; // Файл / Выход
    QAction *N5 = nullptr; // icon menu: Показать
    QAction *N6 = nullptr; // icon menu: Выход
    QAction *N8 = nullptr; // Отчеты / Продажи
    QAction *N9 = nullptr; // Отчеты / Средний чек

    void createNativeWindow();
    void createComponents();
    void createMenus();
    void createTrayIcon();
    void showTrayIcon();
    void wirePanes();

    tovirel::Workstation &m_workstation;
    bool m_inFormShow = false;
};
