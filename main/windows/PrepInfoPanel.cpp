#include "windows/PrepInfoPanel.h"

#include "app/Workstation.h"
#include "database/CentralConnection.h"
#include "database/DbError.h"
#include "database/MemRecord.h"
#include "database/Query.h"
#include "database/StatementRunner.h"
#include "logic/Address.h"
#include "logic/PositionInfo.h"
#include "settings/Session.h"
#include "windows/CatalogPanes.h"
#include "windows/FitTexts.h"
#include "windows/ListLooks.h"
#include "windows/Window.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QTimer>

using namespace tovirel;

namespace {

const QColor kAddressBlue(0x00, 0x00, 0xFF);
const QString kDetailsPane = QStringLiteral("details");

// A field of a list's current row; nothing without a current row.
QVariant field(const db::Query *q, const QString &name) {
    // Covers a null query as well as a list without a current row. The row builders below call
    // this for each field, so in either case they return a row of invalid values instead of
    // failing.
    if (!q || q->currentRow() < 0)
        return {};
    return q->value(name);
}

logic::PositionRow nomenklaturaRow(const db::Query *q) {
    logic::PositionRow r;
    r.balance = field(q, QStringLiteral("balance"));
    r.price = field(q, QStringLiteral("price"));
    r.Manufacturer = field(q, QStringLiteral("Manufacturer"));
    r.adress = field(q, QStringLiteral("adress"));
    r.mnn = field(q, QStringLiteral("mnn"));
    r.recipe = field(q, QStringLiteral("recipe"));
    r.category = field(q, QStringLiteral("category"));
    r.devide = field(q, QStringLiteral("devide"));
    r.marketing = field(q, QStringLiteral("marketing"));
    r.promoAction = field(q, QStringLiteral("promoAction"));
    r.dosage = field(q, QStringLiteral("dosage"));
    r.expirationDate = field(q, QStringLiteral("expirationDate"));
    r.noncondition = field(q, QStringLiteral("noncondition"));
    return r;
}

// The analogs statement names the price "Цена" and the expiry "Срок" and
// has no INN.
logic::PositionRow analogRow(const db::Query *q) {
    logic::PositionRow r;
    r.balance = field(q, QStringLiteral("balance"));
    r.price = field(q, QStringLiteral("Цена"));
    r.Manufacturer = field(q, QStringLiteral("Manufacturer"));
    r.adress = field(q, QStringLiteral("adress"));
    r.recipe = field(q, QStringLiteral("recipe"));
    r.category = field(q, QStringLiteral("category"));
    r.devide = field(q, QStringLiteral("devide"));
    r.marketing = field(q, QStringLiteral("marketing"));
    r.promoAction = field(q, QStringLiteral("promoAction"));
    r.dosage = field(q, QStringLiteral("dosage"));
    r.expirationDate = field(q, QStringLiteral("Срок"));
    r.noncondition = field(q, QStringLiteral("noncondition"));
    return r;
}

} // namespace

TPrepInfoPanel::TPrepInfoPanel(Workstation &workstation, QWidget *form, TCatalogPanes &catalog,
                               QGroupBox *PrepInfoBox)
    : QObject(form), m_workstation(workstation), m_form(form), m_catalog(catalog) {
    auto label = [PrepInfoBox](const char *name, const QString &caption, int x, int y) {
        auto *l = new QLabel(caption, PrepInfoBox);
        l->setObjectName(QString::fromLatin1(name));
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    Label1 = label("Label1", QStringLiteral("Остаток:"), 16, 18);
    BalanceLabel = label("BalanceLabel", QString(), 69, 18);
    Label3 = label("Label3", QStringLiteral("Цена:"), 177, 18);
    PriceLabel = label("PriceLabel", QString(), 213, 18);
    Label2 = label("Label2", QStringLiteral("Производитель:"), 16, 37);
    Label4 = label("Label4", QString(), 105, 37);
    Label5 = label("Label5", QStringLiteral("Адрес хранения:"), 16, 56);
    Label6 = label("Label6", QString(), 120, 56);
    Label7 = label("Label7", QStringLiteral("Мнн:"), 16, 85);
    Label8 = label("Label8", QString(), 46, 85);
    for (QLabel *bold : {Label5, Label6}) {
        QFont f = bold->font();
        f.setBold(true);
        bold->setFont(f);
        bold->adjustSize();
    }
    // The values read as what they are to a screen reader.
    BalanceLabel->setAccessibleName(QStringLiteral("Остаток:"));
    PriceLabel->setAccessibleName(QStringLiteral("Цена:"));
    Label4->setAccessibleName(QStringLiteral("Производитель:"));
    Label6->setAccessibleName(QStringLiteral("Адрес хранения:"));
    Label8->setAccessibleName(QStringLiteral("Мнн:"));
    windows::keepFittedToTexts(PrepInfoBox);
    // Put away with its companions, the main window opens nothing more.
    connect(&workstation, &Workstation::mainWindowPutAwayByEscape, this,
            [this] { m_workstation.centralRunner()->cancel(kDetailsPane); });
}

void TPrepInfoPanel::fitToTexts() {
    windows::fitToTexts(Label1->parentWidget());
}

void TPrepInfoPanel::FillFromNomenklatura(bool all) {
    const db::Query *q = m_catalog.FDQueryNomenklatura;
    const logic::PanelTexts t = logic::panelTexts(nomenklaturaRow(q));
    for (auto [l, text] : {std::pair{BalanceLabel, t.balance}, std::pair{PriceLabel, t.price},
                           std::pair{Label4, t.maker}}) {
        l->setText(text);
        l->adjustSize();
    }
    if (all) {
        SetAddress(field(q, QStringLiteral("adress")).toString());
        Label8->setText(t.mnn);
        Label8->adjustSize();
    }
    fitToTexts();
}

void TPrepInfoPanel::FillFromAnalogs() {
    const logic::PanelTexts t = logic::panelTexts(analogRow(AnalogFDQuery));
    const logic::PanelTexts own =
        logic::panelTexts(nomenklaturaRow(m_catalog.FDQueryNomenklatura));
    for (auto [l, text] : {std::pair{BalanceLabel, t.balance}, std::pair{PriceLabel, t.price},
                           std::pair{Label4, t.maker}, std::pair{Label8, own.mnn}}) {
        l->setText(text);
        l->adjustSize();
    }
    SetAddress(field(AnalogFDQuery, QStringLiteral("adress")).toString());
    fitToTexts();
}

void TPrepInfoPanel::SetAddress(const QString &addr) {
    Label6->setText(logic::addressText(addr));
    windows::keepOwnColour(Label6, kAddressBlue);
    Label6->adjustSize();
    fitToTexts();
}

void TPrepInfoPanel::GetPrepInfo(const QString &code, bool analog) {
    m_catalog.Timer2->stop();
    // Nothing to open (no pharmacy, the catalog never shown or put away)
    // needs no server.
    if (m_workstation.session().AptNumber() == QLatin1String("0") ||
        m_catalog.FDQuery1->isEmpty())
        return;
    // What the lists show now is what was opened, whatever they show when
    // the worker answers; so is whether the till opened it.
    const QList<logic::DetailRow> rows = detailRows(analog);
    const bool quiet = quietly;
    QPointer<TPrepInfoPanel> self(this);
    m_workstation.centralRunner()->read(
        kDetailsPane, [](db::Connection &link) { link.open(); },
        [self, code, rows, quiet](const std::optional<db::DbError> &error) {
            if (!self)
                return;
            if (error) {
                showDbError(self->m_form, *error, db::DbError::Connect);
                return;
            }
            if (self->m_workstation.session().AptNumber() != QLatin1String("0") &&
                !self->m_catalog.FDQuery1->isEmpty())
                self->m_workstation.openProduct(code, rows, quiet);
        });
}

bool TPrepInfoPanel::opening() const {
    return m_workstation.centralRunner()->pending(kDetailsPane);
}

QList<logic::DetailRow> TPrepInfoPanel::detailRows(bool analog) const {
    const db::Query *nomenklatura = m_catalog.FDQueryNomenklatura;
    if (analog || !nomenklatura->isEmpty())
        return logic::detailRows(analog ? analogRow(AnalogFDQuery) : nomenklaturaRow(nomenklatura));
    return {};
}

void TPrepInfoPanel::FillPrepInfo(const QString &code, bool analog) {
    m_workstation.openProduct(code, detailRows(analog), quietly);
}
