#pragma once

#include <QObject>
#include <QString>

class QWidget;
class TAnalogPane;
class TCatalogPanes;
class TPrepInfoPanel;

namespace tovirel {
class Workstation;
namespace db {
class CentralConnection;
class Query;
} // namespace db
} // namespace tovirel

// The main window's two links to the outside: the wish list ("+" on a
// product the pharmacy lacks) and the till (the product just rung up opens
// by itself). The main window owns it.
class TMainTill : public QObject {
    Q_OBJECT
public:
    TMainTill(tovirel::Workstation &workstation, QWidget *form, TCatalogPanes &catalog,
              TPrepInfoPanel &prepInfo, TAnalogPane &analogs);

    // A wish-list entry for product, confirmed by the notice. It goes to
    // the central worker, over a link of its own opened for the entry with
    // the central connection's settings: a server that hangs fails the
    // entry without holding the window or closing the catalog's link.
    void AddRejection(const QString &apt, const QString &product);
    // An entry asked for has not been answered yet (a "+" now is ignored).
    bool addingRejection() const;
    // A till's code rung up: a product of the own pharmacy's stock is moved
    // to in the catalog and opened as by a double click, once the central
    // worker has found it.
    void OpenTillProduct(const QString &tillCode);
    // A till's code sent to the worker has not been answered yet.
    bool lookingUpTillCode() const;
    // The product of the till's code last looked up; empty when the own
    // stock had none.
    const QString &tillProduct() const { return code; }

private:
    tovirel::db::Query *FDQuery3 = nullptr; // the product of a till's code
    // FDQuery3 holds the look-up's rows: its product, if any, opens.
    void openFound();

    tovirel::Workstation &m_workstation;
    QWidget *m_form;
    TCatalogPanes &m_catalog;
    TPrepInfoPanel &m_prepInfo;
    TAnalogPane &m_analogs;
    QString code;
};
