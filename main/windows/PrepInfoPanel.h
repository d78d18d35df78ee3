#pragma once

#include "logic/PositionInfo.h"

#include <QList>
#include <QObject>
#include <QString>

class QGroupBox;
class QLabel;
class TCatalogPanes;

namespace tovirel {
class Workstation;
namespace db {
class Query;
}
} // namespace tovirel

// The main window's position information: the panel "Информация по
// позиции" with the balance, price, maker, storage place and INN of the
// current nomenclature or analogs row, and what the detailed information
// window shows when a product is opened, which goes to the workstation. The
// main window owns it and wires the lists to it.
//
// Opening a product asks the central worker whether its link is there
// (connecting it if need be), so that a server that hangs holds up the
// opening, not the window; the detailed window then shows the rows the
// lists had when the product was opened.
class TPrepInfoPanel : public QObject {
    Q_OBJECT
public:
    TPrepInfoPanel(tovirel::Workstation &workstation, QWidget *form, TCatalogPanes &catalog,
                   QGroupBox *PrepInfoBox);

    // The analogs list, once the analogs pane has one; null until then,
    // and an opened analog then shows empty values.
    tovirel::db::Query *AnalogFDQuery = nullptr;
    // Set while a product is opened for the till: the detailed window does
    // not take the keyboard.
    bool quietly = false;

    // From the nomenclature's current row: all five values, or only
    // balance, price and maker.
    void FillFromNomenklatura(bool all);
    // From the analogs' current row; the INN stays the catalog product's.
    void FillFromAnalogs();
    void SetAddress(const QString &addr);
    // Opens code in the detailed window once the worker's link is there; a
    // later opening supersedes one still waiting.
    void GetPrepInfo(const QString &code, bool analog);
    // An opening waits for the worker.
    bool opening() const;
    // The detailed window's rows of the product opened.
    void FillPrepInfo(const QString &code, bool analog);

private:
    // Captions and values apart, whatever the font (windows/FitTexts.h).
    void fitToTexts();
    // The rows the detailed window shows from the lists' current rows; none
    // from an empty nomenclature (the window keeps what it had).
    QList<tovirel::logic::DetailRow> detailRows(bool analog) const;
    // Controls.
    QLabel *Label1 = nullptr; // Остаток:
    QLabel *BalanceLabel = nullptr;
    QLabel *Label3 = nullptr; // Цена:
    QLabel *PriceLabel = nullptr;
    QLabel *Label2 = nullptr; // Производитель:
    QLabel *Label4 = nullptr; // the maker
    QLabel *Label5 = nullptr; // Адрес хранения:
    QLabel *Label6 = nullptr; // the storage place
    QLabel *Label7 = nullptr; // Мнн:
    QLabel *Label8 = nullptr; // the INN

    tovirel::Workstation &m_workstation;
    QWidget *m_form;
    TCatalogPanes &m_catalog;
};
