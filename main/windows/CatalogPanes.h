#pragma once

#include "database/DbError.h"
#include "database/TableStamp.h"
#include "grid/DBGrid.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPainter;
class QStyleOptionViewItem;
class QTimer;

namespace tovirel {
class Workstation;
namespace db {
class Query;
} // namespace db
} // namespace tovirel

// The catalog and nomenclature panes of the main window: the two grids,
// their statements, the pauses before the other panes follow, the keys and
// the type-ahead search, the row colours and the "M"/"П" marks. The main
// window owns it and lays out its boxes; the panes fill them and say by
// their signals when the panes that follow a product are to follow.
class TCatalogPanes : public QObject {
    Q_OBJECT
public:
    // The queries run on the workstation's central connection; the grids go
    // into the two boxes of form, whose repaints and resizes they follow.
    TCatalogPanes(tovirel::Workstation &workstation, QWidget *form, QGroupBox *CatalogBox,
                  QGroupBox *NomenklaturaBox);

    tovirel::db::Query *FDQuery1 = nullptr;
    tovirel::db::Query *FDQueryNomenklatura = nullptr;
    tovirel::grid::DBGrid *MainGrid = nullptr;
    QTimer *Timer1 = nullptr; // hides the filter edit
    QTimer *Timer2 = nullptr; // catalog pause
    QTimer *Timer3 = nullptr; // nomenclature pause

    // Shows the rows held (or says the catalog is loading) and asks the
    // worker to connect and to load the catalog when it is empty or has
    // changed on the server since it was read; false when the catalog grid
    // should not get the focus.
    bool OpenCatalog();
    // Asks the worker for the catalog's rows whatever the server's stamp
    // says (the settings were saved); the rows held stay until they come.
    void ReloadCatalog();
    // The rows held still are those of the server's products table: asks
    // the server for the table's change stamp. False also when the stamp
    // cannot be read.
    bool catalogCurrent();
    // The central server could not be reached, and the catalog shows the
    // rows kept from the last load; the panes that need the server stay
    // empty until it answers again.
    bool serverAway() const { return m_away; }
    // The rows outlived their link (Escape, an error, a lost link) and the
    // next showing has not asked the server yet.
    bool rowsOutlivedLink() const { return m_rowsOutlivedLink; }
    // The catalog saved at the last load, in the user's data folder, for
    // the rows of these server settings; empty when the folder is unknown.
    QString savedCatalogPath() const;
    // Fills an empty catalog from its saved file, unless the file is missing,
    // damaged, of another format or of another server. The rows come with
    // the stamp they were read under, so the next showing that reaches the
    // server loads them again when they have changed. True when it did.
    bool loadSavedCatalog();
    // The stamp of the rows held.
    const tovirel::db::TableStamp &catalogStamp() const { return m_stamp; }
    // Asks the worker for the batches of the catalog's product; the grid
    // takes them when they come, and then runs then. A later call drops
    // the answer of an earlier one still on its way.
    void GetNomenklatura(std::function<void()> then = {});
    // The batches asked for have not come yet.
    bool batchesLoading() const;
    // The showing's catalog (stamp, connect, rows) has not come yet.
    bool loading() const;
    void FormatTable();
    void FormatTableNomenklatura();
    void MainDataSourceDataChange();
    void MainGridCellClick();
    void MainGridSelectionChanged();
    void Timer2Timer();
    void MainGridDblClick();
    // Opens the catalog's product once its batches have come; around runs
    // the opening (given it), for a caller that opens it its own way.
    void openCurrent(const std::function<void(const std::function<void()> &)> &around);
    void MainGridKeyDown(int key);
    void MainGridKeyPress(QChar key);
    void MainGridGetCellParams(int row, int column, tovirel::grid::CellParams &params);
    void FiltrTuneEditChange();
    void Timer1Timer();
    void DataSource1DataChange();
    void DBGridEh1CellClick();
    void DBGridEh1SelectionChanged();
    void Timer3Timer();
    void DBGridEh1DblClick();
    void DBGridEh1KeyDown(int key);
    void DBGridEh1KeyPress(QChar key);
    void DBGridEh1GetCellParams(int row, int column, tovirel::grid::CellParams &params);
    void DBGridEh1DrawColumnCell(QPainter *painter, const QStyleOptionViewItem &option, int row,
                                 int column, const tovirel::grid::CellParams &params);
    // The main window's repaints and resizes.
    void FormPaint();
    void FormResize();
    // The batch to sell first among the nomenclature's rows (the nearest
    // expiry with stock left), -1 for none or when switched off.
    int sellFirstRow() const { return m_sellFirstRow; }
    // The catalog to the first product of this name, in the type-ahead's order.
    void MoveTo(const QString &name);

signals:
    // The catalog's pause is over on product; the nomenclature has been loaded.
    void catalogSettled(const QString &product);
    // The nomenclature's pause is over on product.
    void nomenklaturaSettled(const QString &product);
    // The nomenclature's current row changed: the panel is to show all five
    // values of it, or only balance, price and maker.
    void nomenklaturaMoved(bool all);
    // Enter or a double click on product in either list.
    void opened(const QString &product);
    // "+" on a product the pharmacy lacks.
    void rejectionAsked(const QString &apt, const QString &product);
    // The main window changed size: the analogs' columns follow.
    void formResized();
    // The showing's catalog has come from the worker and is bound.
    void catalogBound();
    // The batches asked for are late: the pane has let the product's
    // before go, and what follows that product is to go with them.
    void batchesLate();

private:
    // Controls.
    tovirel::grid::DBGrid *DBGridEh1 = nullptr;
    QLineEdit *FiltrTuneEdit = nullptr;
    // Inside the filter edit: how the row was found when not by the name's
    // start ("по словам", "раскладка", "не найдено").
    QLabel *FiltrKindLabel = nullptr;
    // Over the catalog while the central server cannot be reached and the
    // rows shown are those kept from the last load.
    QLabel *AwayLabel = nullptr;

    enum class FilterMatch { NameStart, AnyWord, None };
    // The first name that begins with text, else (when switched on) the
    // first in which each word of text begins a word.
    FilterMatch locateTyped(const QString &text);
    static QString filterMatchText(FilterMatch match, bool layout);
    void showFilterMatch(const QString &kind);
    void findSellFirst();
    // The type-ahead's match stays in sight: the catalog scrolls so that the
    // current row stands above the filter edit, or, at the end of the list,
    // the edit moves to the top of the grid until it hides again.
    void keepCurrentRowAboveFilter();
    // The filter edit over the grid's lower left corner, or at its top.
    void placeFilterEdit(bool atTop);

    tovirel::Workstation &m_workstation;
    QWidget *m_form;
    int m_sellFirstRow = -1;
    // The filter's text has been read in the Russian layout since it began.
    bool m_latinLayout = false;
    // Connects; on failure enters the away state, showing the error box
    // only when it was not in it yet. True when the link is open.
    bool reachServer();
    void saveCatalog();
    void setAway(bool away);
    void showLoading();
    // Sends the showing's job: with rows held, their stamp is checked first
    // and the rows read only when they changed.
    void askForCatalog(bool haveRows);
    template <class Answer>
    void catalogArrived(Answer &answer, const std::optional<tovirel::db::DbError> &error);

    tovirel::db::TableStamp m_stamp;
    QDateTime m_loadedAt; // when the rows held arrived, local time
    bool m_away = false;
    bool m_savedTried = false; // the saved file is read once, at the first showing
    // The link closed while the catalog kept its rows, and nothing moved
    // the catalog since: the next showing starts at the first row, as a
    // fresh load would.
    bool m_rowsOutlivedLink = false;
    // Moves of the catalog's row, counted so that an answer can tell whether
    // the pharmacist moved while it was on its way.
    quint64 m_moves = 0;
    // Over the batches while their answer is late.
    QLabel *BatchesLoadingLabel = nullptr;
    QTimer *m_batchesLate = nullptr;
    void showBatchesLate();
    void endBatchesLate();
};
