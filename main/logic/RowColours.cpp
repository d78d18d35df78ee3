#include "logic/RowColours.h"

namespace tovirel::logic {

bool isNote(const QVariant &v) {
    if (v.isNull())
        return false;
    const QString s = v.toString();
    return !s.isEmpty() && s != QLatin1String(" ");
}

RowLook catalogRowLook(const QVariant &marketing, const QVariant &promoAction) {
    RowLook look;
    if (isNote(marketing))
        look.shade = Shade::MarketingBlue;
    if (isNote(promoAction))
        look.shade = Shade::PromotionGreen;
    return look;
}

RowLook nomenklaturaRowLook(const NomenklaturaRow &row, qint32 srok) {
    RowLook look;
    const QString price = row.price.toString();
    const QString expiration = row.expirationDate.toString();
    if (price.isEmpty() && expiration.isEmpty())
        look.shade = Shade::NoStockGrey;
    if (price == QLatin1String("0"))
        look.shade = Shade::ZeroPriceLilac;
    if (!price.isEmpty() && row.balance.toInt() < 0)
        look.shade = Shade::NegativeBalancePink;
    if (isNote(row.marketing)) {
        look.shade = Shade::MarketingBlue;
        look.bold = true;
    }
    const QString days = row.srok.toString();
    if (!days.isEmpty() && days.toInt() < srok) {
        look.shade = Shade::ShortExpiryRed;
        look.bold = true;
    }
    if (isNote(row.promoAction) && !price.isEmpty())
        look.shade = Shade::PromotionGreen;
    return look;
}

RowLook analogRowLook(const AnalogRow &row, qint32 srok) {
    RowLook look;
    const QString price = row.price.toString();
    if (price == QLatin1String("0"))
        look.shade = Shade::ZeroPriceLilac;
    if (!price.isEmpty() && row.balance.toInt() < 0)
        look.shade = Shade::NegativeBalancePink;
    if (isNote(row.marketing)) {
        look.shade = Shade::MarketingBlue;
        look.bold = true;
    }
    const QString days = row.srok.toString();
    if (!days.isEmpty() && days.toInt() < srok) {
        look.shade = Shade::ShortExpiryRed;
        look.bold = true;
    }
    if (isNote(row.promoAction) && !price.isEmpty())
        look.shade = Shade::PromotionGreen;
    if (price.isEmpty() || row.expirationDate.toString().isEmpty())
        look.shade = Shade::NotInStockGrey;
    return look;
}

bool hasNoteMark(const QVariant &value) {
    return value.toString() != QLatin1String(" ");
}

bool isAnalogWithoutBatch(const QVariant &srok, const QVariant &price) {
    return srok.toString().isEmpty() && price.toString().isEmpty();
}

} // namespace tovirel::logic
