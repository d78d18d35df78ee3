#pragma once

#include "grid/DBGrid.h"

#include <QObject>
#include <QString>

class QButtonGroup;
class QGroupBox;
class QPainter;
class QRadioButton;
class QStyleOptionViewItem;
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
class TAnalogPane : public QObject {
    Q_OBJECT
public:
    TAnalogPane(tovirel::Workstation &workstation, QWidget *form, TCatalogPanes &catalog,
                TPrepInfoPanel &prepInfo, QGroupBox *AnalogBox);

    QButtonGroup *RadioGroup1Items = nullptr;
    tovirel::db::Query *AnalogFDQuery = nullptr;

    // The index of the selected kind, 0 to 2; the kind sent is one more.
    int ItemIndex() const;
    void setItemIndex(int index);

    // Loads the analogs of code of the given kind. The same product and kind
    // again for the row the catalog has settled on is not sent twice: one
    // click passes through several of the catalog's and the nomenclature's
    // change handlers, and each of their pauses ends here.
    void GetAnalog(const QString &code, int AnalogType);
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
    // Controls.
    QGroupBox *RadioGroup1 = nullptr;
    tovirel::grid::DBGrid *AnalogGrid = nullptr;

    // The catalog has moved, or was clicked: the next load is a new one.
    void catalogChanged() { m_settled = false; }

    tovirel::Workstation &m_workstation;
    QWidget *m_form;
    TCatalogPanes &m_catalog;
    TPrepInfoPanel &m_prepInfo;
    // What the rows on show were loaded for, while the catalog stays put.
    bool m_settled = false;
    bool m_loading = false;
    QString m_loadedCode, m_loadedApt;
    int m_loadedKind = 0;
    qint32 m_loadedSrok = 0;
};
