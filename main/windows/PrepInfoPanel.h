#pragma once

#include <QObject>
#include <QString>

class QGroupBox;
class QLabel;
class TMainForm;

namespace tovirel {
struct Windows;
namespace db {
class Query;
}
} // namespace tovirel

// The main window's position information: the panel "Информация по
// позиции" with the balance, price, maker, storage place and INN of the
// current nomenclature or analogs row, and the filling of the detailed
// information window when a product is opened. The main window owns it;
// the lists call it through the main window's operations.
class TPrepInfoPanel : public QObject {
    Q_OBJECT
public:
    TPrepInfoPanel(TMainForm &form, QGroupBox *PrepInfoBox, tovirel::Windows &windows);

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

    // The analogs list, once the analogs pane has one; null until then,
    // and an opened analog then shows empty values.
    tovirel::db::Query *AnalogFDQuery = nullptr;

    // From the nomenclature's current row: all five values, or only
    // balance, price and maker.
    void FillFromNomenklatura(bool all);
    // From the analogs' current row; the INN stays the catalog product's.
    void FillFromAnalogs();
    void SetAddress(const QString &addr);
    void GetPrepInfo(const QString &code, bool analog);
    void FillPrepInfo(bool analog);

private:
    TMainForm &m_form;
    tovirel::Windows &m_windows;
};
