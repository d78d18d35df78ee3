#pragma once

#include "logic/PositionInfo.h"
#include "windows/Window.h"

#include <QWidget>

class QGroupBox;
class QTimer;
class TAnotherApt;

namespace tovirel {
class Workstation;
namespace db {
class MemRecord;
}
namespace grid {
class VertGrid;
}
} // namespace tovirel

// The detailed information window: everything known about one product in
// the own pharmacy, one row per property, and whether other pharmacies of
// the chain hold it. It shows each product the workstation says was opened,
// against the main window's right edge; 1.5 s after a fill it asks which
// other pharmacies hold the product last shown, and a click on that row
// opens their list (another) in its place. Created once, hidden, at start;
// closing it hides it.
//
// The look-up runs on the central worker; its answer is taken only while
// the product it was asked for is still the one shown, and Escape drops it.
class TInfoForm : public QWidget {
    Q_OBJECT
public:
    TInfoForm(tovirel::Workstation &workstation, TAnotherApt &another, QWidget *parent = nullptr);
    ~TInfoForm() override;

    void FormCreate();
    // A product opened: its rows (none: the rows stay), placed and shown;
    // quietly, without taking the keyboard.
    void FillPrepInfo(const QList<tovirel::logic::DetailRow> &rows, bool quietly);
    // Starts Timer1 unless it is running: a fill while a look-up is pending
    // does not put the look-up off.
    void StartTimer1();
    void Timer1Timer();
    // Asks the worker which other pharmacies hold code; the record and the
    // other pharmacies' list take the answer. A failed statement goes to the
    // general error report, and the record is then untouched.
    void FindinAnotherApt(const QString &code);
    // A look-up waits for the worker.
    bool lookingUp() const;
    void DBVertGridEh1CellClick(int row);
    // True when the key was Escape and has been handled.
    bool FormKeyPress(QChar key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The one record the grid shows; its fields are the rows, in order.
    tovirel::db::MemRecord *CDS = nullptr;
    // The delay of the other pharmacies' look-up.
    QTimer *Timer1 = nullptr;
    // Controls.
    QGroupBox *GroupBox1 = nullptr;
    tovirel::grid::VertGrid *DBVertGridEh1 = nullptr;

    // Against the main window's frame, as the companions stand.
    void placeBesideMain(QWidget *window);
    // Until the next mouse press in this window, which makes it activatable
    // again and activates it.
    void watchForClick();
    bool m_watchingForClick = false;
    // Drops the look-up on its way.
    void dropLookUp();

    tovirel::Workstation &m_workstation;
    TAnotherApt &m_another;
};
