#pragma once

#include "windows/Window.h"

#include <QWidget>

namespace tovirel {
class Workstation;
namespace db {
class Query;
}
namespace grid {
class DBGrid;
struct CellParams;
} // namespace grid
} // namespace tovirel

// The other pharmacies' stock window: every batch of the product shown in
// the detailed information window that the other pharmacies hold, with
// their telephones; the own group of nearby pharmacies first, green and
// bold, the pharmacies whose name starts like the own one yellow. It issues
// no statement: the detailed information window runs its query and opens
// it in its own place. A small tool-window frame; created once, hidden, at
// start; closing it hides it.
class TAnotherApt : public QWidget {
    Q_OBJECT
public:
    explicit TAnotherApt(tovirel::Workstation &workstation, QWidget *parent = nullptr);
    ~TAnotherApt() override;

    // On the workstation's central connection.
    tovirel::db::Query *AnotherAptQuery = nullptr;

    // The caption after the product and the column layout; nothing when
    // the query holds no row. Never fails: a missing column ends the layout.
    void FormatTable();
    void AnotherAptGridGetCellParams(int row, int column, tovirel::grid::CellParams &params);
    // True when the key was Escape and has been handled.
    bool FormKeyPress(QChar key);

signals:
    // Put away by Escape: the detailed information comes back.
    void escaped();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Controls.
    tovirel::grid::DBGrid *AnotherAptGrid = nullptr;

    tovirel::Workstation &m_workstation;
};
