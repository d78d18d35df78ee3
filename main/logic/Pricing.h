#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <optional>

namespace tovirel::logic {

// The retail price this pharmacy would ask for a supplier's offer: the
// pharmacy's pricing variant and automatic markup, the product's markup,
// the ceiling on vital drugs, the discount for a short expiry.
//
// The component holds the pricing state and the rules; it reads nothing
// itself. The offers window runs the statements and hands the plain values
// over (the set* calls), and answers the one question the rules ask while
// they price: the price category's upper limit (priceForMargin).
//
// Values the rules name are 32-bit floats between steps, as the accounting
// side keeps them; each formula is worked out in double. Rounding the
// other way, or all in double, changes roubles in the worked examples.

// One band of the maximum markup for vital drugs: Scena < price <= Kcena.
struct TMarkupBand {
    float Scena = 0;
    float Kcena = 0;
    float PredelProcent = 0;
};

// One band of the discount by days left before expiry: ОТ <= days <= ДО.
struct TDiscountBand {
    qint32 ОТ = 0;
    qint32 ДО = 0;
    float Скидка = 0;
};

// What the rules read of one offer row.
struct OfferPrices {
    double Цена = 0;            // the supplier's price, VAT included
    double СтавкаНДС = 0;       // percent
    double ЦенИзготовителя = 0; // the manufacturer's price
    // The recommended retail prices by the variant's column: [0] is
    // РекЦенаРознБаз, [1] РекЦенаРозн, [2..8] РекЦенаРозн2..РекЦенаРозн8.
    std::array<double, 9> rec{};
    QString ЦеноваяКатегория;
    QDateTime СрокГодности;
    QString НеУчитывать;
};

// Nearest whole number, an exact half to the even neighbour (136.5 -> 136).
double Round(double value);
double Floor(double value);

// A code filled on the left with blanks to width; longer ones unchanged.
QString padLeft(const QString &code, int width);
// The pharmacy's code as the accounting database keeps it: three characters.
QString AptCode(const QString &AptNumber);

// The markup group's column for a variant (SP18004 for 0 ... SP18012 for 8);
// empty for a variant outside 0..8.
QString markupColumn(qint32 variant);
// The index into OfferPrices::rec for a variant: its own column for 1..8,
// РекЦенаРознБаз for 0 and for any variant outside 0..8.
int recommendedIndex(qint32 variant);
// The offers row's column name for that index.
QString recommendedColumn(int index);

// A price or a markup as the rules can use it: a number of at least 0.
// NULL, text that reads as no number, and a negative value give none.
std::optional<double> pricingInput(const QVariant &value);

// The default markup when the constant is missing (or unreadable).
inline constexpr float kDefaultCostPercent = 25;

class Pricing {
public:
    // The upper limit of the price on which the markup is charged, for a
    // price category and a price; the data side runs the statement.
    using PriceForMarginFn = std::function<float(const QString &code, float Price)>;
    using ClockFn = std::function<QDateTime()>;

    // Shared state, zero until the first load.
    qint32 apt_var_nac = 0;
    bool apt_auto_nac = false;
    qint32 procent_nac = 0;
    std::array<TMarkupBand, 3> pjv{};
    std::array<TDiscountBand, 9> Skidka{};

    // "now" for the days to expiry; the workstation's clock unless set.
    void setClock(ClockFn clock) { m_clock = std::move(clock); }
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

    // --- The loads, fed by the data side.

    // Before the pharmacy is read: variant -1, automatic markup off;
    // procent_nac stays.
    void beginAptRascenka();
    // The pharmacy rows found (SP17793, SP18312 as numbers); only exactly one
    // row counts.
    void setPharmacy(const QList<std::pair<double, double>> &rows);
    // Whether the product's markup group is to be read at all.
    bool needsProductMarkup() const { return apt_var_nac >= 0; }
    // The product's first row: SP18001 as text and its markup columns
    // SP18004..SP18012 (invalid or empty reads as 0). costPercent is asked
    // only when the product has no markup group.
    void setProductMarkup(const QString &SP18001, const std::array<double, 9> &markups,
                          const std::function<float()> &costPercent);
    // The constant's VALUE, when there is a row and it reads as a number.
    static float costPercentOf(std::optional<double> value);
    // In the server's order; a band with no row keeps what it had, rows
    // past the three bands are left out.
    void setJVProcents(const QList<TMarkupBand> &rows);
    // In the server's order; rows past the nine kept are left out.
    void setDiscounts(const QList<TDiscountBand> &rows);

    // --- The rules.

    float GetMargin(float cena) const;
    float GetDiscount(qint32 DaysCount) const;
    qint32 DaysToEnd(const QDateTime &srok) const;
    // The part of Price on which the markup is charged, given the category's
    // upper limit (none: no row, or a failed statement).
    static float PriceForMargin(std::optional<double> upperLimit, float Price);
    float GetRetailPrice(const OfferPrices &row, bool vital, bool deficit,
                         const PriceForMarginFn &priceForMargin) const;
    // The retail price where the row and the markup make one: none when the
    // supplier's price is not known (priceKnown false) or when the price
    // would be charged with a markup that is not known (markupKnown false).
    // A missing, non-number or negative price or markup would otherwise
    // price the offer at 0 or below.
    std::optional<float> retailPriceOf(const OfferPrices &row, bool priceKnown, bool vital,
                                       bool deficit, const PriceForMarginFn &priceForMargin) const;

    // Whether procent_nac holds a markup read as a number of at least 0;
    // set by setProductMarkup, cleared by markupUnknown.
    bool markupKnown = true;
    void markupUnknown() { markupKnown = false; }

private:
    ClockFn m_clock;
};

} // namespace tovirel::logic
