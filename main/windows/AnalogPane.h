#pragma once

#include "grid/DBGrid.h"

#include <QObject>
#include <QString>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPainter;
class QRadioButton;
class QStyleOptionViewItem;
class QTimer;
class TCatalogPanes;
class TPrepInfoPanel;

namespace tovirel {
class Workstation;
namespace db {
class Query;
} // namespace db
} // namespace tovirel

// The analogs pane of the main window, the box "Аналоги": the products
// linked to the catalog's product, of the kind chosen above the list, once
// per batch the own pharmacy holds, short-dated batches first. Its rows
// are coloured and marked like the nomenclature's; a click shows the row
// in the position panel, Enter or a double click opens it, F12 asks for
// the suppliers' offers. The main window owns it; the catalog's refreshes
// reach it through the main window, which calls GetAnalog.
//
// The statement runs on the central worker: the pane answers at once, and
// the rows bind when they come, if the catalog is still on their product.
// A pane that waits longer than a moment drops the rows of the product
// before and says it is loading. Escape drops an answer on its way.
class TAnalogPane : public QObject {
    Q_OBJECT
public:
    TAnalogPane(tovirel::Workstation &workstation, QWidget *form, TCatalogPanes &catalog,
                TPrepInfoPanel &prepInfo, QGroupBox *AnalogBox);

    tovirel::db::Query *AnalogFDQuery = nullptr;

    // The index of the selected kind, 0 to 2; the kind sent is one more.
    int ItemIndex() const;
    void setItemIndex(int index);

    // Asks for the analogs of code of the given kind. The same product and
    // kind again for the row the catalog has settled on is not sent twice
    // (nor while the first is on its way): one click passes through several
    // of the catalog's and the nomenclature's change handlers, and each of
    // their pauses ends here. A later call supersedes an earlier one.
    void GetAnalog(const QString &code, int AnalogType);
    // The analogs asked for have not come yet.
    bool loading() const;
    void FormatAnalog();
    void RadioGroup1Click();
    void AnalogGridGetCellParams(int row, int column, tovirel::grid::CellParams &params);
    void AnalogGridDrawColumnCell(QPainter *painter, const QStyleOptionViewItem &option, int row,
                                  int column, const tovirel::grid::CellParams &params);
    void AnalogGridCellClick();
    void AnalogGridSelectionChanged();
    void AnalogGridDblClick();
    void AnalogGridKeyDown(int key);
    void AnalogGridKeyPress(QChar key);

    // The linked product's code of the current row (column 2; the stock
    // row's code, column 6, has the same name and is empty without a batch).
    QString analogCode() const;

private:
    QButtonGroup *RadioGroup1Items = nullptr;
    // Controls.
    QGroupBox *RadioGroup1 = nullptr;
    tovirel::grid::DBGrid *AnalogGrid = nullptr;
    // Over the grid while an answer is late.
    QLabel *LoadingLabel = nullptr;

    // The catalog has moved, or was clicked: the next load is a new one.
    void catalogChanged() { m_settled = false; }
    // What a load is for: the rows on show, or those on their way, answer it.
    struct Asked {
        QString code, apt;
        int kind = 0;
        qint32 srok = 0;
        bool operator==(const Asked &) const = default;
    };
    void showLate();
    void endLoading();

    tovirel::Workstation &m_workstation;
    QWidget *m_form;
    TCatalogPanes &m_catalog;
    TPrepInfoPanel &m_prepInfo;
    // What the rows on show, or on their way, were asked for, while the
    // catalog stays put.
    bool m_settled = false;
    Asked m_asked;
    // Set while the grid takes new rows: its following them is no selection
    // of the user's.
    bool m_binding = false;
    // Runs out when an answer is late.
    QTimer *m_late = nullptr;
};
