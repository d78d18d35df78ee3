#pragma once

#include "logic/Pricing.h"
#include "windows/Window.h"

#include <QWidget>

#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QGroupBox;
class QLabel;

namespace tovirel {
class Session;
class Platform;
class Workstation;
namespace db {
class OdbcConnection;
class Query;
class SqliteConnection;
class StatementRunner;
} // namespace db
namespace windows {
class OffersLoad;
}
namespace grid {
class DBGrid;
}
} // namespace tovirel

// The supplier offers window: what the chain's suppliers offer for one
// product on their latest price lists of the last eight days, and the retail
// price this pharmacy would ask for each under its pricing rules. It opens
// for the product the workstation asks the offers for (F12); every showing
// reads the accounting database anew over the window's own connection,
// which closes with the window. Created once, hidden, at start; closing it
// hides it.
class TPriceForm : public QWidget {
    Q_OBJECT
public:
    // The session and Config.ini's [Accounting] are the workstation's.
    explicit TPriceForm(tovirel::Workstation &workstation, QWidget *parent = nullptr);
    // On its own: shown for the product set by setProductCode.
    explicit TPriceForm(tovirel::Session &session, QWidget *parent = nullptr);
    ~TPriceForm() override;

    // The product the window was opened for; the showing fills it on the
    // left to six characters, in place.
    const QString &productCode() const { return code; }
    // On its own: the product the next showing is for.
    void setProductCode(const QString &product) { code = product; }
    // The pricing state as the loads below left it.
    const tovirel::logic::Pricing &pricingRules() const { return pricing; }
    // The clock the expiry discount reads today from.
    void setClock(tovirel::logic::Pricing::ClockFn clock) { pricing.setClock(std::move(clock)); }

    // The offers table the grid shows; replaced at every showing that reads
    // the offers.
    tovirel::db::Query *offersTable() const { return m_table; }

    // The loads, each with the pharmacy number; each reports its own
    // database errors and keeps what it did not reach.
    void GetAptRascenka(const QString &AptCode);
    void GetJVProcents(const QString &AptCode);
    void GetDiscounts(const QString &AptCode);
    float GetCostPerscent();
    float PriceForMargin(const QString &code, float Price);
    // The retail price of an offers row; none where the row's price or the
    // markup it would be charged with is missing, not a number or negative.
    std::optional<float> GetRetailPrice(int row, bool vital, bool deficit);

    // The offers for a product: its code set, placed at (1, 1), shown. While
    // the window is up, a new product only brings it to the front: its table
    // is built when it is shown, and stays that of its product.
    void ShowPriceForm(const QString &code);
    void FormShow();
    void FormClose();
    // The showings' statements go to runner (the accounting worker) and
    // their answers come back later; without one (null) they run on the
    // window's own connection before the showing ends.
    void useRunner(tovirel::db::StatementRunner *runner);
    // A showing waits for the worker's answer.
    bool loading() const;
    // True when the key was Escape and has been handled.
    bool FormKeyPress(QChar key);
    void FormatTable();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QString code;
    // The pricing state and rules; the loads fill it.
    tovirel::logic::Pricing pricing;
    // Components on the accounting connection.
    tovirel::db::OdbcConnection *FDConnection1 = nullptr;
    tovirel::db::Query *FDQuery1 = nullptr; // the offers
    tovirel::db::Query *FDQuery2 = nullptr; // the product's markup group
    tovirel::db::Query *FDQuery3 = nullptr; // every other pricing statement

    // Controls.
    tovirel::grid::DBGrid *DBGridEh2 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QLabel *Label1 = nullptr; // the product's name, or "Нет предложений"
    QLabel *Label2 = nullptr; // "ЖВ" for a vital drug

    tovirel::db::Query *newOffersTable();
    // The loads over the window's own queries, their failures shown at once.
    tovirel::windows::OffersLoad ownLoad();
    void readAside(const QString &apt);
    void bindOffers(std::unique_ptr<tovirel::db::Query> table,
                    const std::vector<QVariantList> &records);

    tovirel::Session &m_session;
    // The offers table lives in a private in-memory database, so that the
    // grid shows it as it shows every other dataset.
    tovirel::db::SqliteConnection *m_tableConnection = nullptr;
    tovirel::db::Query *m_table = nullptr;
    // The price categories' failure has been shown in this showing.
    bool m_categoryFailureShown = false;
    QPointer<tovirel::db::StatementRunner> m_runner;
    bool m_loading = false;
    // What the labels said before a showing began to wait.
    QString m_shownName;
    QString m_shownVital;
    // Raises the window above our stay-on-top ones; none on its own.
    tovirel::Platform *m_platform = nullptr;
};
