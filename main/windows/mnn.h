#pragma once

#include "windows/Window.h"

#include <QWidget>

#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QTimer;

namespace tovirel {
class Workstation;
namespace db {
class DbError;
class Query;
struct Rows;
struct Statement;
}
namespace grid {
class DBGrid;
}
} // namespace tovirel

// The INN search window: part of an INN typed, the INNs that match, the
// catalog products of the chosen INN; choosing one moves the main window's
// catalog to it, and the main window's panes follow as for any catalog
// row (the workstation carries the move). It stays on top against the main
// window's right edge and comes and goes with F11 while the main window is
// shown. Created once, hidden, at start; closing it hides it.
//
// Its statements are not guarded with the database error box: a failure
// goes to the general error report and the search stops where it failed.
//
// They run on the central worker, so that the window, the hot keys and the
// catalog answer while the server hangs; the lists take the rows when they
// come, and "Поиск…" beside the edit says that they are on their way. A new
// search supersedes the one before and its products; hiding the window
// drops whatever waits, and the second's pause and the click's with it.
class TMnnForm : public QWidget {
    Q_OBJECT
public:
    explicit TMnnForm(tovirel::Workstation &workstation, QWidget *parent = nullptr);
    ~TMnnForm() override;

    void FormShow();
    // F11: shown against the main window's right edge, or hidden again.
    void InnHotKey();
    // True when the key was Escape and has been handled.
    bool FormKeyPress(QChar key);
    // Enter in the edit box.
    void MNNEditKeyDown(int key);
    void Search();
    void SearchPauseTimer();
    void Timer1Timer();
    // Asks for the products of the INN list's current row; once they are
    // listed, then runs.
    void LoadProducts(std::function<void()> then = {});
    // A search or a products list is on its way.
    bool loading() const;
    // The main catalog to the products list's current product, by name.
    void MoveCatalog();
    void FormatMnn();
    void FormatProducts();
    void MnnDBGridEhCellClick();
    void MnnDBGridEhSelectionChanged();
    void ProductsDBGridEhCellClick();
    void ProductsDBGridEhSelectionChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    tovirel::db::Query *MNNFDQuery = nullptr;
    tovirel::db::Query *ProductsFDQuery = nullptr;
    // A click in the INN list settles for this long before its products load.
    QTimer *Timer1 = nullptr;
    // The second between a search and its products: a timer, so that the
    // program keeps answering (the hot keys too); a new search restarts it
    // and only the last one's products are loaded.
    QTimer *SearchPause = nullptr;
    // Controls.
    QGroupBox *GroupBox1 = nullptr; // Поиск по МНН
    QLabel *Label1 = nullptr;
    QLineEdit *MNNEdit = nullptr;
    QLabel *SearchingLabel = nullptr; // "Поиск…" while a list is on its way
    QGroupBox *GroupBox2 = nullptr; // Найденные МНН
    tovirel::grid::DBGrid *MnnDBGridEh = nullptr;
    QGroupBox *GroupBox3 = nullptr; // Позиции соответствующие МНН
    tovirel::grid::DBGrid *ProductsDBGridEh = nullptr;

    void StartTimer1();
    void showLoading();
    // Binds a list's answer from the worker into q, or closes q and throws
    // the failure.
    void bindAnswer(tovirel::db::Query *q, const tovirel::db::Statement &statement,
                    tovirel::db::Rows &rows, const std::optional<tovirel::db::DbError> &error);

    tovirel::Workstation &m_workstation;
    // Set while a list is being opened: its grid following the new rows is
    // no choice of the user's.
    bool m_loading = false;
};
