/*
 * Prices one supplier offer from pricing state that was loaded beforehand. The pharmacy's variant
 * has to be loaded before the product's markup, because setProductMarkup picks its column by that
 * variant; the markup and discount bands fill their arrays independently. GetRetailPrice reads
 * this state without changing it, and retailPriceOf stands in front of it to withhold a price that
 * would rest on an unknown input. Values are narrowed to float at fixed steps, so moving a cast
 * can change the resulting rouble.
 */
#include "logic/Pricing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tovirel::logic {

double Round(double value) {
    // Under the default rounding mode: halves to even (qRound would take
    // them away from zero).
    return std::nearbyint(value);
}

double Floor(double value) {
    return std::floor(value);
}

QString padLeft(const QString &code, int width) {
    return code.size() >= width ? code : QString(width - code.size(), QLatin1Char(' ')) + code;
}

QString AptCode(const QString &AptNumber) {
    return padLeft(AptNumber, 3);
}

QString markupColumn(qint32 variant) {
    if (variant < 0 || variant > 8)
        return {};
    return QStringLiteral("SP%1").arg(18004 + variant);
}

int recommendedIndex(qint32 variant) {
    return variant >= 1 && variant <= 8 ? variant : 0;
}

QString recommendedColumn(int index) {
    if (index == 0)
        return QStringLiteral("РекЦенаРознБаз");
    if (index == 1)
        return QStringLiteral("РекЦенаРозн");
    return QStringLiteral("РекЦенаРозн%1").arg(index);
}

void Pricing::beginAptRascenka() {
    apt_var_nac = -1;
    apt_auto_nac = false;
}

// An early return leaves the fields as they were, so the variant is -1 afterwards only if
// beginAptRascenka ran first.
void Pricing::setPharmacy(const QList<std::pair<double, double>> &rows) {
    // No row, or an ambiguous code: the pharmacy counts as not found.
    if (rows.size() != 1)
        return;
    apt_var_nac = qint32(Round(rows.front().first));
    // Rounded before the test: 0.5 becomes 0 and leaves automatic markup off, 0.6 becomes 1 and
    // turns it on.
    apt_auto_nac = qint32(Round(rows.front().second)) != 0;
}

void Pricing::setProductMarkup(const QString &SP18001, const std::array<double, 9> &markups,
                               const std::function<float()> &costPercent) {
    // The match is exact, three blanks and a zero; any other text goes on to the variant's column.
    if (SP18001 == QLatin1String("   0")) {
        procent_nac = qint32(Round(costPercent ? costPercent() : kDefaultCostPercent));
        markupKnown = true;
        return;
    }
    // Guards the index below. On return procent_nac and markupKnown both keep their earlier
    // values.
    if (apt_var_nac < 0 || apt_var_nac > 8)
        return;
    procent_nac = qint32(Round(markups[std::size_t(apt_var_nac)]));
    markupKnown = true;
}

float Pricing::costPercentOf(std::optional<double> value) {
    return value ? float(*value) : kDefaultCostPercent;
}

void Pricing::setJVProcents(const QList<TMarkupBand> &rows) {
    // The state holds three bands; a region's further bands would have
    // nowhere to go.
    const qsizetype n = std::min<qsizetype>(rows.size(), qsizetype(pjv.size()));
    for (qsizetype i = 0; i < n; ++i)
        pjv[std::size_t(i)] = rows[i];
}

void Pricing::setDiscounts(const QList<TDiscountBand> &rows) {
    const qsizetype n = std::min<qsizetype>(rows.size(), qsizetype(Skidka.size()));
    for (qsizetype i = 0; i < n; ++i)
        Skidka[std::size_t(i)] = rows[i];
}

// A band still at its zero defaults matches nothing, since no price is both above 0 and at most 0;
// without a match the margin is 0.
float Pricing::GetMargin(float cena) const {
    float result = 0;
    // A price on a band's lower bound belongs to the band below; where
    // bands overlap the later one wins.
    for (const TMarkupBand &b : pjv)
        if (b.Scena < cena && cena <= b.Kcena)
            result = b.PredelProcent;
    return result;
}

float Pricing::GetDiscount(qint32 DaysCount) const {
    float result = 0;
    // Eight of the nine rows take part: the last one kept never does.
    for (std::size_t i = 0; i < 8; ++i) {
        const TDiscountBand &b = Skidka[i];
        if (b.ОТ <= DaysCount && DaysCount <= b.ДО)
            result = b.Скидка;
    }
    return result;
}

qint32 Pricing::DaysToEnd(const QDateTime &srok) const {
    // Without sign: a date ten days past counts as ten days left.
    const qint64 ms = std::llabs(now().msecsTo(srok));
    // Whole days only: 36 hours give 1. Less than a day is raised to 1, and so is an invalid date,
    // for which msecsTo returns 0.
    const qint64 days = ms / 86400000;
    return days > 0 ? qint32(days) : 1;
}

// Limits only the base of the markup: with a limit of 500 and a price of 800 the markup is charged
// on 500.
float Pricing::PriceForMargin(std::optional<double> upperLimit, float Price) {
    if (upperLimit && double(Price) > *upperLimit)
        return float(*upperLimit);
    return Price;
}

// Three routes: the recommended price when automatic markup is on and that price is not 0, then
// the deficit rules, then the ordinary markup.
float Pricing::GetRetailPrice(const OfferPrices &row, bool vital, bool deficit,
                              const PriceForMarginFn &priceForMargin) const {
    const double price4 = row.Цена;
    const double f = double(float(row.СтавкаНДС)) / 100 + 1;
    float net = float(price4 / f);
    const float maker = float(row.ЦенИзготовителя);
    const float rec = float(row.rec[std::size_t(recommendedIndex(apt_var_nac))]);
    const QString &category = row.ЦеноваяКатегория;
    // Taken where it is used: after a discount it counts from the
    // discounted price without VAT.
    auto ceiling = [&] {
        // Rounded down so that the result stays within the maximum: maker 100, band 20 %, net 105
        // and f 1.1 give 137.5, hence 137.
        return float(Floor(f * (double(maker) * double(GetMargin(maker)) / 100 + double(net))));
    };
    auto margin = [&](float p) {
        return priceForMargin ? priceForMargin(category, p) : p;
    };

    float price = 0;
    if (apt_auto_nac && rec != 0) {
        const qint32 days = DaysToEnd(row.СрокГодности);
        const bool ignoreDiscount = row.НеУчитывать == QLatin1String("1");
        // Text other than "0" or "1" gives no discount and no override, so the recommended price
        // stands.
        const float d = row.НеУчитывать == QLatin1String("0") ? GetDiscount(days) : 0.0f;
        if (d > 0 || ignoreDiscount) {
            const float p = float(price4 - price4 * double(d) / 100);
            // Must precede the ceiling() call below, which reads net by reference.
            net = float(double(p) / f);
            // With price4 200, a 10 % discount and a markup of 25, p is 180 and the price 225.
            price = float(Round(double(margin(p)) * procent_nac / 100 + double(p)));
        } else {
            price = rec;
        }
        if (vital)
            price = std::min(price, ceiling());
    } else if (deficit) {
        // Neither deficit case uses procent_nac: a vital drug gets the ceiling itself, others the
        // band's margin.
        if (vital) {
            price = ceiling();
        } else {
            const float c = float(price4);
            price = float(
                Round(f * (price4 + double(margin(c)) * double(GetMargin(c)) / 100)));
        }
    } else {
        // A supplier's price of 100 with a markup of 25 gives 125, or 115 when the category limits
        // the base to 60.
        price = float(Round(price4 + double(margin(float(price4))) * procent_nac / 100));
        if (vital)
            price = std::min(price, ceiling());
    }
    return price;
}

} // namespace tovirel::logic

namespace tovirel::logic {

std::optional<double> pricingInput(const QVariant &value) {
    if (value.isNull())
        return std::nullopt;
    bool ok = false;
    const double v = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                                                          : value.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0)
        return std::nullopt;
    return v;
}

std::optional<float> Pricing::retailPriceOf(const OfferPrices &row, bool priceKnown, bool vital,
                                            bool deficit,
                                            const PriceForMarginFn &priceForMargin) const {
    if (!priceKnown)
        return std::nullopt;
    // These conditions mirror the routes in GetRetailPrice and must change together with them, or
    // a price could be built on a stale procent_nac.
    if (!markupKnown) {
        // The branches of GetRetailPrice that charge procent_nac.
        const float rec = float(row.rec[std::size_t(recommendedIndex(apt_var_nac))]);
        bool charged = false;
        if (apt_auto_nac && rec != 0) {
            const bool ignoreDiscount = row.НеУчитывать == QLatin1String("1");
            const float d = row.НеУчитывать == QLatin1String("0")
                                ? GetDiscount(DaysToEnd(row.СрокГодности))
                                : 0.0f;
            charged = d > 0 || ignoreDiscount;
        } else {
            charged = !deficit;
        }
        if (charged)
            return std::nullopt;
    }
    return GetRetailPrice(row, vital, deficit, priceForMargin);
}

} // namespace tovirel::logic
