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

} // namespace tovirel::logic
