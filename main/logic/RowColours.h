#pragma once

#include <QVariant>

namespace tovirel::logic {

// The colours of the main window's two lists, by meaning; the window maps
// each to its palette.
enum class Shade {
    None,                // the grid's own
    MarketingBlue,       // a marketing note
    PromotionGreen,      // a promotion
    NoStockGrey,         // no batch in this pharmacy
    ZeroPriceLilac,      // price 0
    NegativeBalancePink, // a negative balance
    ShortExpiryRed,      // fewer days to expiry than the threshold
    NotInStockGrey,      // an analog without a batch or without an expiry date
};

// The shade's colour as 0xRRGGBB; 0 for None. These are the colours the
// program has always drawn (given as $BBGGRR where it started).
quint32 shadeRgb(Shade shade);

struct RowLook {
    Shade shade = Shade::None;
    bool bold = false;
    friend bool operator==(const RowLook &, const RowLook &) = default;
};

// NULL, empty and a single blank all mean "no note".
bool isNote(const QVariant &v);

// A catalog row: marketing blue, a promotion green over it.
RowLook catalogRowLook(const QVariant &marketing, const QVariant &promoAction);

// A nomenclature row's fields as the statement returns them.
struct NomenklaturaRow {
    QVariant price;
    QVariant expirationDate;
    QVariant balance;
    QVariant marketing;
    QVariant srok; // days to expiry
    QVariant promoAction;
};

// The rules in the order they apply, a later one over an earlier: no batch
// grey, price 0 lilac, a negative balance pink, marketing blue and bold,
// fewer days than srok red and bold, a promotion on a batch green (bold
// stays).
RowLook nomenklaturaRowLook(const NomenklaturaRow &row, qint32 srok);

// An analogs row's fields as the statement returns them ("Цена" and "Срок"
// are the batch's price and expiry date).
struct AnalogRow {
    QVariant price;
    QVariant expirationDate;
    QVariant balance;
    QVariant marketing;
    QVariant srok; // days to expiry
    QVariant promoAction;
};

// The rules in the order they apply, a later one over an earlier: price 0
// lilac, a negative balance pink, marketing blue and bold, fewer days than
// srok red and bold, a promotion on a batch green, and last, whatever else
// holds, no price or no expiry date grey (bold stays).
RowLook analogRowLook(const AnalogRow &row, qint32 srok);

// The marks drawn over the marketing and promotion columns: every value but
// a single blank gets the mark, an empty one (NULL too) included. The
// colours read a note differently (isNote); the two are not the same rule.
bool hasNoteMark(const QVariant &value);

// An analog that the own pharmacy holds no batch of: neither days to expiry
// nor a price. Its price and expiry cells read "нет" and "в наличии".
bool isAnalogWithoutBatch(const QVariant &srok, const QVariant &price);

} // namespace tovirel::logic
