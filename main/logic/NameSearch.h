#pragma once

// The catalog's second and third tries when no name begins with what the
// pharmacist typed: the typed words anywhere in the name, and the text read
// as if it had been typed in the Russian layout.

#include <QDate>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <vector>

namespace tovirel::logic {

// Each typed word begins a word of name, without regard to case. Words are
// the runs of letters and digits; everything else (blanks, ".", "№", "/")
// only separates them, in the name and in the typed text alike, so "таб 500"
// and "таб. 500" both find "Парацетамол таб. 500мг №10". Two typed words may
// begin the same word of the name. False when typed has no word.
bool wordsBeginWords(QStringView name, QStringView typed);

// The text a pharmacist meant who typed it on the Latin layout of a
// ЙЦУКЕН keyboard: every key of the Latin letters and of [ ] ; ' , . ` /
// (shifted too) becomes the Cyrillic letter or sign on the same key; all
// else (Cyrillic letters, digits, blanks) stays as it is.
QString latinToCyrillicLayout(QStringView typed);

// What the Latin-layout reading changes anything: typed holds a key that
// latinToCyrillicLayout maps.
bool hasLatinLayoutKeys(QStringView typed);

// One batch of a product in the own pharmacy, as the nomenclature returns it.
struct StockBatch {
    QVariant expirationDate; // a date or NULL
    QVariant balance;        // a number or NULL
};

// The batch to sell first: the one with the nearest expiry date among those
// with stock left (balance above 0); the first such in the list on a tie.
// -1 when no batch has both a date and stock.
int batchToSellFirst(const std::vector<StockBatch> &batches);

} // namespace tovirel::logic
