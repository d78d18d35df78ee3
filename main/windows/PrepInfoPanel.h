#pragma once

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
    void GetPrepInfo(const QString &code, bool analog);
    // The detailed window's rows of the product opened.
    void FillPrepInfo(const QString &code, bool analog);

private:
    // Captions and values apart, whatever the font (windows/FitTexts.h).
    void fitToTexts();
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
