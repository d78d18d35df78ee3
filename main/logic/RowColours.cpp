/*
 * Chooses a shade and a bold flag for a list row from its field values, and turns a shade into a
 * colour number. Each row function runs its tests in turn and overwrites the shade, so the order
 * of the ifs is the priority: moving one changes which colour wins. Bold, once set, is not taken
 * back.
 */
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
    // Compared as text: a numeric 0 reads "0" and matches, while the string "0.00" does not.
    if (price == QLatin1String("0"))
        look.shade = Shade::ZeroPriceLilac;
    if (!price.isEmpty() && row.balance.toInt() < 0)
        look.shade = Shade::NegativeBalancePink;
    if (isNote(row.marketing)) {
        look.shade = Shade::MarketingBlue;
        look.bold = true;
    }
    const QString days = row.srok.toString();
    // The empty check comes first because toInt reads an empty text as 0, which would turn rows
    // without a batch red under a positive threshold.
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
    // Must stay last. With an empty price, 10 days left and a threshold of 30, the row first
    // becomes red and bold, then ends grey and still bold.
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

quint32 shadeRgb(Shade shade) {
    // There is no default case, so the compiler can warn when a new Shade has no colour.
    switch (shade) {
    case Shade::None:
        break;
    case Shade::MarketingBlue:
        return 0x33CCFF;
    case Shade::PromotionGreen:
        return 0x75FFB8;
    case Shade::NoStockGrey:
        return 0xDCDCDC;
    case Shade::ZeroPriceLilac:
        return 0xA0A0F0;
    case Shade::NegativeBalancePink:
        return 0xF682E3;
    case Shade::ShortExpiryRed:
        return 0xFF6060;
    case Shade::NotInStockGrey:
        return 0xC8C8C8;
    }
    return 0;
}

} // namespace tovirel::logic
