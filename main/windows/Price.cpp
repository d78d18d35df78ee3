#include "windows/Price.h"

#include "logic/Placement.h"
#include "platform/Platform.h"

#include "app/Workstation.h"

#include "database/OdbcConnection.h"
#include "database/Query.h"
#include "database/SqliteConnection.h"
#include "database/StatementRunner.h"
#include "grid/DBGrid.h"
#include "logic/RegionalFormat.h"
#include "settings/AccountingSettings.h"
#include "settings/IniFile.h"
#include "settings/Session.h"
#include "ui/Look.h"
#include "windows/ListLooks.h"
#include "windows/PriceStatements.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

using namespace tovirel;

namespace {

// Both codes are padded on the left to six characters, and FormShow compares them exactly with the
// field's text. Trimming the blanks, here or in the field, would make the match fail.
const QString kVital = QStringLiteral("   2N1");
const QString kDeficit = QStringLiteral("     1");

// The offers table's fields: name and width in characters; the last one,
// Марк, is a Boolean.
struct TableField {
    const char16_t *name;
    int width;
};
// The order here is the column order of the SQLite table, of the records built in FormShow and of
// the column numbers in FormatTable. All of them, and kMarkColumn, must change together. A width
// of 0 selects the boolean type in newOffersTable.
constexpr std::array<TableField, 9> kFields = {{
    {u"ДатаПрайса", 10},
    {u"Товар", 250},
    {u"Дозировка", 250},
    {u"Завод", 250},
    {u"Количество", 5},
    {u"Цена", 10},
    {u"МинЗаказ", 3},
    {u"Срок", 10},
    {u"Марк", 0},
}};
constexpr int kMarkColumn = 8;

QFont labelFont(int pixels) {
    QFont f = windowFont();
    f.setPixelSize(pixels);
    f.setBold(true);
    return f;
}

// The accounting server sends a day as a date-time; the SQLite stand-in as
// "yyyy-mm-dd" text.
QDateTime dateTimeOf(const QVariant &v) {
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime());
    const QString text = v.toString();
    QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
    // Text whose time part cannot be parsed still counts as a day: its first ten characters are
    // read alone, and Qt sets the missing time to midnight. If that fails too, the result is
    // invalid and the caller has to test for it.
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(text.left(10), Qt::ISODate), QTime());
    return dt;
}

QString shortDate(const QVariant &v) {
    if (v.isNull())
        return {};
    const QDateTime dt = dateTimeOf(v);
    // Text that is no date is shown as it came instead of being dropped.
    return dt.isValid() ? logic::textForm(QVariant(dt.date())) : v.toString();
}

// A price as the table writes it: no decimals for a whole number, the
// format's decimal separator otherwise; a float's digits, not the double's
// it widens to (150.3, not 150.300003051758).
QString priceText(float price) {
    return logic::textForm(QVariant(QString::number(double(price), 'g', 7).toDouble()));
}

// A bold label as wide as its text, and the pixel that the bold strokes
// reach past it.
void fitLabel(QLabel *label) {
    label->adjustSize();
    label->resize(label->width() + 3, label->height() + 4);
}

double numberOf(const QVariant &v) {
    return v.isNull() ? 0 : v.toDouble();
}

} // namespace

TPriceForm::TPriceForm(Workstation &workstation, QWidget *parent)
    : TPriceForm(workstation.session(), parent) {
    m_platform = &workstation.platform();
    connect(&workstation, &Workstation::offersAsked, this, &TPriceForm::ShowPriceForm);
    useRunner(workstation.accountingRunner());
}

// The offers come up where none of our windows on screen covers them (the
// main window and its companions stay on top of everything), and above them
// wherever the screen leaves no such place.
void TPriceForm::ShowPriceForm(const QString &productCode) {
    code = productCode;
    QList<QRect> ours;
    for (const QWidget *w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->isWindow() &&
            !(w->windowFlags() & Qt::FramelessWindowHint) && w->windowType() != Qt::Popup)
            ours << w->frameGeometry();
    // A window not shown yet has no frame: it will have one like the others'.
    QSize frame = frameGeometry().size();
    if (!isVisible() || frame == size()) {
        frame = size();
        for (const QWidget *w : QApplication::topLevelWidgets())
            if (w != this && w->isVisible() && w->frameGeometry().size() != w->size()) {
                frame += w->frameGeometry().size() - w->size();
                break;
            }
    }
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), frame);
    moveFrame(this, logic::uncoveredPlace(area, frame, ours, QPoint(1, 1)));
    show();
    if (m_platform)
        m_platform->raiseWithoutActivation(this);
    else
        raise();
    activateWindow();
}

TPriceForm::TPriceForm(Session &session, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_session(session) {
    setUpWindow(this, QStringLiteral("Предложения"), QSize(934, 529));
    setAccessibleName(QStringLiteral("Предложения"));

    FDConnection1 = new db::OdbcConnection(this);
    FDConnection1->setObjectName(QStringLiteral("FDConnection1"));
    if (!session.configFileName().isEmpty())
        FDConnection1->setSettings(AccountingSettings::read(IniFile(session.configFileName())));
    FDQuery1 = new db::Query(FDConnection1, this);
    FDQuery1->setObjectName(QStringLiteral("FDQuery1"));
    FDQuery2 = new db::Query(FDConnection1, this);
    FDQuery3 = new db::Query(FDConnection1, this);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setFixedHeight(57);
    Label1 = new QLabel(GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(16, 16);
    Label1->setIndent(2); // the bold strokes reach a pixel left of the text
    Label1->setFont(labelFont(16));
    windows::keepOwnColour(Label1, QColor(0x00, 0x80, 0x80));
    Label2 = new QLabel(GroupBox1);
    Label2->setObjectName(QStringLiteral("Label2"));
    // Its right edge where it always was; six pixels more to the left, where
    // the bold "ЖВ" of 19 pixels would lose its first stroke.
    Label2->setGeometry(570, 13, 39, 24);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label2->setFont(labelFont(19));
    windows::keepOwnColour(Label2, QColor(0xFF, 0x00, 0x00));

    GroupBox2 = new QGroupBox(this);
    DBGridEh2 = new grid::DBGrid(GroupBox2);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setAccessibleName(QStringLiteral("Предложения"));
    // Марк is drawn as a check box; every other field is text.
    DBGridEh2->setDisplayText([](const QVariant &v) {
        return v.typeId() == QMetaType::QString ? v.toString() : QString();
    });
    DBGridEh2->setDrawColumnCell([this](QPainter *painter, const QStyleOptionViewItem &option,
                                        int row, int column, const grid::CellParams &) {
        if (column != kMarkColumn || !m_table)
            return;
        QStyleOptionButton box;
        box.state = QStyle::State_Enabled |
                    (m_table->value(row, column).toBool() ? QStyle::State_On : QStyle::State_Off);
        const QSize size =
            DBGridEh2->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, DBGridEh2).size();
        box.rect = QRect(option.rect.center() - QPoint(size.width() / 2, size.height() / 2), size);
        DBGridEh2->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, DBGridEh2);
    });
    auto *boxLayout = new QVBoxLayout(GroupBox2);
    boxLayout->setContentsMargins(2, 2, 2, 2);
    boxLayout->addWidget(DBGridEh2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox2);

    new KeyPreview(this, [this](QKeyEvent *event) {
        return event->key() == Qt::Key_Escape && FormKeyPress(QChar(27));
    });
}

TPriceForm::~TPriceForm() {
    if (m_runner)
        m_runner->cancel(QStringLiteral("offers"));
}

namespace tovirel::windows {

// The statements of one showing, on whichever connection runs them: the
// window's own on its thread, or the accounting worker's, whose failures
// are kept for the window's thread to show in the order they came.
//
// A link that cannot be opened ends the showing at its first statement:
// every later one would wait out the same connect (10 s each against a
// server that accepts and says nothing) only to say the same again. The
// next showing connects anew.
class OffersLoad {
public:
    using Report = std::function<void(const db::DbError &)>;
    OffersLoad(logic::Pricing &state, db::Query &offers, db::Query &markup, db::Query &other,
               const QString &product, Report failed, bool &categoryFailureOnce)
        : pricing(state), q1(offers), q2(markup), q3(other), code(product),
          report(std::move(failed)), categoryFailureShown(categoryFailureOnce) {}

    void GetAptRascenka(const QString &AptCode);
    void GetJVProcents(const QString &AptCode);
    void GetDiscounts(const QString &AptCode);
    float GetCostPerscent();
    float PriceForMargin(const QString &categoryCode, float Price);
    std::optional<float> GetRetailPrice(int row, bool vital, bool deficit);
    // q1's statement and parameters for the offers of code.
    void prepareOffers();
    // The pricing loads, then the offers and each one's row of the table;
    // false (q1 closed) when the offers could not be read.
    bool readOffers(const QString &apt, std::vector<QVariantList> *records);
    // A statement of this showing could not open the link.
    bool linkFailed() const { return m_linkFailed; }

private:
    // Reports e; a failed connect marks the showing as ended.
    void failed(const db::DbError &e) {
        if (e.kind() == db::DbError::Connect)
            m_linkFailed = true;
        report(e);
    }

    logic::Pricing &pricing;
    db::Query &q1, &q2, &q3;
    QString code;
    Report report;
    bool &categoryFailureShown;
    bool m_linkFailed = false;
};

void OffersLoad::GetAptRascenka(const QString &AptCode) {
    if (m_linkFailed)
        return;
    pricing.beginAptRascenka();
    try {
        q3.close();
        q3.clearSql();
        q3.addSql(windows::sql::pharmacyPricing());
        q3.setParam(QStringLiteral("code"), logic::AptCode(AptCode));
        q3.open();
    } catch (const db::DbError &e) {
        failed(e);
        return;
    }
    QList<std::pair<double, double>> rows;
    for (int r = 0; r < q3.recordCount(); ++r)
        rows.append({numberOf(q3.value(r, QStringLiteral("SP17793"))),
                     numberOf(q3.value(r, QStringLiteral("SP18312")))});
    pricing.setPharmacy(rows);
    if (!pricing.needsProductMarkup())
        return;

    try {
        q2.close();
        q2.clearSql();
        for (const QString &line : windows::sql::productMarkup())
            q2.addSql(line);
        // Right-aligned as the nomenclature keeps it: with the code as the
        // main window gives it, a five-character code would find no product
        // and price with the markup of the one before.
        q2.setParam(QStringLiteral("code"), logic::padLeft(code, 6));
        q2.open();
    } catch (const db::DbError &e) {
        failed(e);
        return;
    }
    if (q2.isEmpty())
        return;
    std::array<double, 9> markups{};
    for (int v = 0; v < 9; ++v)
        markups[std::size_t(v)] = numberOf(q2.value(0, logic::markupColumn(v)));
    const QString group = q2.value(0, QStringLiteral("SP18001")).toString();
    pricing.setProductMarkup(group, markups, [this] { return GetCostPerscent(); });
    // The variant's markup itself, where the group has one, must read as a
    // markup; a missing, non-number or negative one prices nothing.
    const QString column = logic::markupColumn(pricing.apt_var_nac);
    if (group != QLatin1String("   0") && !column.isEmpty() &&
        !logic::pricingInput(q2.value(0, column)))
        pricing.markupUnknown();
}

float OffersLoad::GetCostPerscent() {
    if (m_linkFailed)
        return logic::kDefaultCostPercent;
    try {
        q3.close();
        q3.clearSql();
        q3.addSql(windows::sql::defaultMarkup());
        q3.open();
    } catch (const db::DbError &e) {
        failed(e);
        return logic::kDefaultCostPercent;
    }
    std::optional<double> value;
    if (!q3.isEmpty()) {
        bool ok = false;
        const double v = q3.value(0, QStringLiteral("VALUE")).toString().trimmed().toDouble(&ok);
        // A value that is no number counts as no constant.
        if (ok)
            value = v;
    }
    return logic::Pricing::costPercentOf(value);
}

void OffersLoad::GetJVProcents(const QString &AptCode) {
    if (m_linkFailed)
        return;
    try {
        q3.close();
        q3.clearSql();
        for (const QString &line : windows::sql::vitalMarkups())
            q3.addSql(line);
        q3.setParam(QStringLiteral("code"), logic::AptCode(AptCode));
        q3.open();
    } catch (const db::DbError &e) {
        failed(e);
        return;
    }
    QList<logic::TMarkupBand> rows;
    for (int r = 0; r < q3.recordCount(); ++r)
        rows.append({float(numberOf(q3.value(r, QStringLiteral("Scena")))),
                     float(numberOf(q3.value(r, QStringLiteral("Kcena")))),
                     float(numberOf(q3.value(r, QStringLiteral("PredelProcent"))))});
    pricing.setJVProcents(rows);
}

void OffersLoad::GetDiscounts(const QString &) {
    // The discounts are the chain's, the same for every pharmacy.
    if (m_linkFailed)
        return;
    try {
        q3.close();
        q3.clearSql();
        q3.addSql(windows::sql::discounts());
        q3.open();
    } catch (const db::DbError &e) {
        failed(e);
        return;
    }
    QList<logic::TDiscountBand> rows;
    for (int r = 0; r < q3.recordCount(); ++r)
        rows.append({qint32(logic::Round(numberOf(q3.value(r, QStringLiteral("ОТ"))))),
                     qint32(logic::Round(numberOf(q3.value(r, QStringLiteral("ДО"))))),
                     float(numberOf(q3.value(r, QStringLiteral("Скидка"))))});
    pricing.setDiscounts(rows);
}

float OffersLoad::PriceForMargin(const QString &categoryCode, float Price) {
    if (m_linkFailed)
        return Price;
    try {
        q3.close();
        q3.clearSql();
        q3.addSql(windows::sql::priceCategory());
        q3.setParam(QStringLiteral("ID"), categoryCode);
        q3.open();
    } catch (const db::DbError &e) {
        // Asked once per offer: the pharmacist hears of it once per showing.
        if (!categoryFailureShown) {
            categoryFailureShown = true;
            failed(e);
        } else if (e.kind() == db::DbError::Connect) {
            m_linkFailed = true;
        }
        return Price;
    }
    std::optional<double> upper;
    if (!q3.isEmpty())
        upper = numberOf(q3.value(0, QStringLiteral("ДО")));
    return logic::Pricing::PriceForMargin(upper, Price);
}

std::optional<float> OffersLoad::GetRetailPrice(int row, bool vital, bool deficit) {
    logic::OfferPrices o;
    const std::optional<double> supplierPrice =
        logic::pricingInput(q1.value(row, QStringLiteral("Цена")));
    o.Цена = supplierPrice.value_or(0);
    o.СтавкаНДС = numberOf(q1.value(row, QStringLiteral("СтавкаНДС")));
    o.ЦенИзготовителя = numberOf(q1.value(row, QStringLiteral("ЦенИзготовителя")));
    for (int i = 0; i < 9; ++i)
        o.rec[std::size_t(i)] = numberOf(q1.value(row, logic::recommendedColumn(i)));
    o.ЦеноваяКатегория = q1.value(row, QStringLiteral("ЦеноваяКатегория")).toString();
    o.СрокГодности = dateTimeOf(q1.value(row, QStringLiteral("СрокГодности")));
    o.НеУчитывать = q1.value(row, QStringLiteral("НеУчитывать")).toString();
    return pricing.retailPriceOf(o, supplierPrice.has_value(), vital, deficit,
                                 [this](const QString &c, float p) {
        return PriceForMargin(c, p);
    });
}

void OffersLoad::prepareOffers() {
    q1.close();
    q1.clearSql();
    for (const QString &line : windows::sql::offers())
        q1.addSql(line);
    const QDateTime now = pricing.now();
    q1.setParam(QStringLiteral("code"), code);
    q1.setParam(QStringLiteral("DateS"),
                now.addSecs(-168 * 3600).toString(QStringLiteral("yyyyMMdd")));
    q1.setParam(QStringLiteral("DateE"),
                now.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('Z'));
}

bool OffersLoad::readOffers(const QString &apt, std::vector<QVariantList> *records) {
    GetAptRascenka(apt);
    GetJVProcents(apt);
    GetDiscounts(apt);
    prepareOffers();
    if (m_linkFailed)
        return false;
    try {
        q1.open();
    } catch (const db::DbError &e) {
        failed(e);
        return false;
    }
    records->reserve(std::size_t(q1.recordCount()));
    auto cut = [](const QString &text, int field) { return text.left(kFields[std::size_t(field)].width); };
    for (int r = 0; r < q1.recordCount(); ++r) {
        const bool vital = q1.value(r, QStringLiteral("ЖВ")).toString() == kVital;
        const bool deficit = q1.value(r, QStringLiteral("Дифицит")).toString() == kDeficit;
        const std::optional<float> price = GetRetailPrice(r, vital, deficit);
        records->push_back({
            cut(shortDate(q1.value(r, QStringLiteral("ДатаПр"))), 0),
            cut(q1.value(r, QStringLiteral("Товар")).toString(), 1),
            cut(q1.value(r, QStringLiteral("Дозировка")).toString(), 2),
            cut(q1.value(r, QStringLiteral("Завод")).toString(), 3),
            cut(logic::textForm(q1.value(r, QStringLiteral("Количество"))), 4),
            cut(price ? priceText(*price) : QString(), 5),
            cut(logic::textForm(q1.value(r, QStringLiteral("МинЗаказ"))), 6),
            cut(shortDate(q1.value(r, QStringLiteral("СрокГодности"))), 7),
            q1.value(r, QStringLiteral("Марк")).toString() != QLatin1String("0"),
        });
    }
    // A link lost among the rows and not opened again: their prices went
    // without their price categories, and the window keeps what it showed.
    if (m_linkFailed) {
        q1.close();
        records->clear();
        return false;
    }
    return true;
}

} // namespace tovirel::windows

using windows::OffersLoad;

OffersLoad TPriceForm::ownLoad() {
    return OffersLoad(pricing, *FDQuery1, *FDQuery2, *FDQuery3, code,
                      [this](const db::DbError &e) { showDbError(this, e, db::DbError::Execute); },
                      m_categoryFailureShown);
}

void TPriceForm::GetAptRascenka(const QString &AptCode) {
    ownLoad().GetAptRascenka(AptCode);
}

void TPriceForm::GetJVProcents(const QString &AptCode) {
    ownLoad().GetJVProcents(AptCode);
}

void TPriceForm::GetDiscounts(const QString &AptCode) {
    ownLoad().GetDiscounts(AptCode);
}

float TPriceForm::GetCostPerscent() {
    return ownLoad().GetCostPerscent();
}

float TPriceForm::PriceForMargin(const QString &categoryCode, float Price) {
    return ownLoad().PriceForMargin(categoryCode, Price);
}

std::optional<float> TPriceForm::GetRetailPrice(int row, bool vital, bool deficit) {
    return ownLoad().GetRetailPrice(row, vital, deficit);
}

db::Query *TPriceForm::newOffersTable() {
    QStringList columns;
    for (const TableField &f : kFields)
        columns << QStringLiteral("\"%1\" %2")
                       .arg(QString::fromUtf16(f.name),
                            f.width ? QStringLiteral("varchar(%1)").arg(f.width)
                                    : QStringLiteral("boolean"));
    // Made at the first offers: until then SQLite is not loaded.
    if (!m_tableConnection) {
        m_tableConnection = new db::SqliteConnection(this);
        m_tableConnection->setFile(QStringLiteral(":memory:"));
    }
    db::Query ddl(m_tableConnection);
    ddl.addSql(QStringLiteral("drop table if exists offers"));
    ddl.execSql();
    ddl.clearSql();
    ddl.addSql(QStringLiteral("create table offers (") + columns.join(QLatin1Char(',')) +
               QLatin1Char(')'));
    ddl.execSql();
    auto *table = new db::Query(m_tableConnection, this);
    table->addSql(QStringLiteral("select * from offers"));
    return table;
}

void TPriceForm::FormShow() {
    m_categoryFailureShown = false;
    const QString apt = m_session.AptNumber();
    code = logic::padLeft(code, 6);
    if (m_runner) {
        readAside(apt);
        return;
    }
    std::unique_ptr<db::Query> table(newOffersTable());
    std::vector<QVariantList> records;
    // On failure the grid and the labels keep what they showed.
    if (ownLoad().readOffers(apt, &records))
        bindOffers(std::move(table), records);
}

// The showing's statements go to the accounting worker in the order the
// window's own connection would run them; the window is up at once and
// says it is loading, and their failures come as boxes, in that order,
// with the answer. A later showing supersedes this one's answer, and
// closing the window drops it.
void TPriceForm::readAside(const QString &apt) {
    struct Answer {
        logic::Pricing pricing;
        std::vector<QVariantList> records;
        QList<db::DbError> errors;
        bool read = false;
        QStringList fields;
        db::Columns cells;
    };
    auto answer = std::make_shared<Answer>();
    answer->pricing = pricing;
    if (!m_loading) {
        m_shownName = Label1->text();
        m_shownVital = Label2->text();
    }
    m_loading = true;
    Label1->setText(QStringLiteral("Загрузка предложений…"));
    fitLabel(Label1);
    Label2->setText(QString());
    const QString product = code;
    QPointer<TPriceForm> self(this);
    m_runner->read(
        QStringLiteral("offers"),
        [answer, product, apt](db::Connection &link) {
            db::Query q1(&link), q2(&link), q3(&link);
            bool categoryFailureShown = false;
            OffersLoad load(answer->pricing, q1, q2, q3, product,
                            [answer](const db::DbError &e) { answer->errors.append(e); },
                            categoryFailureShown);
            answer->read = load.readOffers(apt, &answer->records);
            if (answer->read)
                q1.takeRows(&answer->fields, &answer->cells);
        },
        [self, answer](const std::optional<db::DbError> &error) {
            if (!self)
                return;
            self->m_loading = false;
            self->pricing = answer->pricing;
            for (const db::DbError &e : answer->errors)
                showDbError(self, e, db::DbError::Execute);
            if (error)
                showDbError(self, *error, db::DbError::Execute);
            if (!self)
                return;
            if (!answer->read || error) {
                self->Label1->setText(self->m_shownName);
                fitLabel(self->Label1);
                self->Label2->setText(self->m_shownVital);
                return;
            }
            std::unique_ptr<db::Query> table(self->newOffersTable());
            self->ownLoad().prepareOffers();
            self->FDQuery1->adoptRows(std::move(answer->fields), std::move(answer->cells));
            self->bindOffers(std::move(table), answer->records);
        });
}

void TPriceForm::bindOffers(std::unique_ptr<db::Query> table,
                            const std::vector<QVariantList> &records) {
    if (!records.empty()) {
        db::Query insert(m_tableConnection);
        insert.addSql(QStringLiteral("insert into offers values (:d,:t,:s,:z,:k,:c,:m,:g,:b)"));
        insert.execBatch(records);
    }
    table->open();

    db::Query *old = m_table;
    m_table = table.release();
    DBGridEh2->setDataset(m_table);
    delete old;
    const int last = FDQuery1->recordCount() - 1;
    Label1->setText(last >= 0 ? FDQuery1->value(last, QStringLiteral("Товар")).toString()
                              : QString());
    fitLabel(Label1);
    // The last offer says whether the drug is vital.
    Label2->setText(last >= 0 && FDQuery1->value(last, QStringLiteral("ЖВ")).toString() == kVital
                        ? QStringLiteral("ЖВ")
                        : QString());
    FormatTable();
}

void TPriceForm::useRunner(db::StatementRunner *runner) {
    m_runner = runner;
}

bool TPriceForm::loading() const {
    return m_loading;
}

void TPriceForm::FormatTable() {
    if (!m_table || m_table->isEmpty()) {
        Label1->setText(QStringLiteral("Нет предложений"));
        fitLabel(Label1);
        Label2->setText(QString());
        return;
    }
    try {
        // The days, quantities and prices are read whole: a column too narrow
        // for its widest one widens, and the dosage and the maker, whose
        // texts end in an ellipsis anyway, give the pixels up.
        // Their titles too: a wider face than Tahoma's (Wine's, a substitute)
        // would cut them at 7 %.
        int extra = 0;
        QHeaderView *header = DBGridEh2->horizontalHeader();
        const QFontMetrics titleMetrics(header->font());
        const int titleMargin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        auto figures = [&](int column) {
            const QString title = DBGridEh2->model()->headerData(column, Qt::Horizontal).toString();
            const int width = std::max({DBGridEh2->widthFraction(0.07),
                                        DBGridEh2->contentWidth(column),
                                        titleMetrics.horizontalAdvance(title) + titleMargin});
            extra += width - DBGridEh2->widthFraction(0.07);
            DBGridEh2->setColumnWidthAt(column, width);
        };
        figures(0);
        DBGridEh2->setColumnVisible(1, false);
        for (int c = 4; c <= 7; ++c)
            figures(c);
        const int mark = DBGridEh2->widthFraction(0.05);
        DBGridEh2->setColumnWidthAt(8, mark);
        // The fractions are of the grid's whole width, the row indicator and
        // the frame included: the two give up what would pass the right edge.
        int figuresWidth = 0;
        for (int c : {0, 4, 5, 6, 7})
            figuresWidth += DBGridEh2->columnWidth(c);
        const int texts = DBGridEh2->widthFraction(0.30) + DBGridEh2->widthFraction(0.29);
        const int room = std::min(texts - extra, DBGridEh2->availableWidth() - figuresWidth - mark);
        const int dosage = std::max(40, room * 30 / 59);
        DBGridEh2->setColumnWidthAt(2, dosage);
        DBGridEh2->setColumnWidthAt(3, std::max(40, room - dosage));
    } catch (const std::exception &) {
        // The table keeps the widths it had.
    }
}

void TPriceForm::FormClose() {
    if (m_runner) {
        // What a waiting statement brings is no longer wanted; the worker's
        // link closes with the window, as the window's own does.
        m_runner->cancel(QStringLiteral("offers"));
        m_runner->closeLink();
    }
    if (m_loading) {
        m_loading = false;
        Label1->setText(m_shownName);
        fitLabel(Label1);
        Label2->setText(m_shownVital);
    }
    FDQuery1->close();
    FDQuery2->close();
    FDQuery3->close();
    FDConnection1->close();
}

bool TPriceForm::FormKeyPress(QChar key) {
    if (key != QChar(27))
        return false;
    // Closing leads to closeEvent, which calls FormClose, so the queries need no separate closing
    // here.
    close();
    return true;
}

void TPriceForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. They must not reload the offers; only a showing by the program does.
    if (!event->spontaneous())
        FormShow();
}

void TPriceForm::closeEvent(QCloseEvent *event) {
    FormClose();
    QWidget::closeEvent(event);
}
