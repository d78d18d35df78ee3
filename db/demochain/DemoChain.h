// A believable pharmacy chain for the central database, generated from a seed.
//
// The output folder gets one tab-separated file per table (MariaDB's LOAD DATA
// format: "\N" is NULL, backslash escapes) and load.sql, which loads them with
// LOAD DATA LOCAL INFILE using paths relative to the folder; run the client
// from inside the folder. The same options (products, seed, today) always give
// the same files.
//
// Shape that tests and demos may rely on, whatever the size and seed:
//
//   apteki   36 pharmacies, codes 1..36 (kPharmacyCount). Pharmacy 1 is
//            "Самара, ул. Ленина 12" in group "Самара-Центр" with 2, 3 and 4;
//            5..8 "Самара-Север", 9..11 "Самара-Юг", 12..14 Samara without a
//            group; more groups in other cities; 35 has two commas in its name,
//            36 none. Every group except '' has at least two members and at
//            least four pharmacies have an empty group.
//   stock    batches of every pharmacy, plus a few of pharmacy 99
//            (kUnlistedPharmacy), which is not in apteki. Batch codes are
//            decimal: product number * 10 + batch number (1..3), the same
//            batch code for the same product in every pharmacy. Zero prices,
//            zero and negative balances, expired, short-dated, far and missing
//            expiry dates, two-field, one-field, empty and NULL storage places.
//   products codes are the product number zero-padded to 8 digits, 1..N. The
//            first four are fixed (see kShowcase* below); the rest are drawn.
//            About 12% have no INN (code_mnn '').
//   mnn      codes are the INN number zero-padded to 5 digits; 1 is
//            "парацетамол".
//   analog   links of all three kinds; product 1 has each kind.
//   cheques / ChequeList  kHistoryDays days of sales ending yesterday for
//            pharmacies 1..3, tills 1 and 2; a few lines sell a batch code
//            the pharmacy does not hold (Code_nomenklatura '').
//   rejection is left empty.
#pragma once

#include <QDate>
#include <QList>
#include <QString>

namespace tovirel::demochain {

inline constexpr int kDefaultProducts = 30000;
inline constexpr int kMinProducts = 100;
inline constexpr int kPharmacyCount = 36;
inline constexpr int kUnlistedPharmacy = 99;
inline constexpr int kHistoryDays = 21;
inline constexpr int kHistoryPharmacies = 3; // pharmacies 1..3
inline constexpr int kHistoryTills = 2;      // tills 1 and 2

// Product 1, "Парацетамол таб. 500мг №10" (INN 1): two batches in pharmacy 1
// (batch codes "11" and "12", the second short-dated), batches in pharmacy 2
// (same group), 7 (same city, other group), 15 (other city) and 99; analogs
// of kind 1 (products 5..9, same INN), kind 2 (product 2) and kind 3
// (products 3 and 4); a marketing note.
inline constexpr const char *kShowcaseProduct = "00000001";
// Product 2: no batch in pharmacy 1, a batch in pharmacy 3.
inline constexpr const char *kShowcaseNotHere = "00000002";
// Product 3: one batch "31" in pharmacy 1 with price 0, balance -1, expired.
inline constexpr const char *kShowcaseZeroPrice = "00000003";
// Product 4: no INN, no batch anywhere, no analogs.
inline constexpr const char *kShowcaseNoStock = "00000004";

struct Options {
    int products = kDefaultProducts;
    quint64 seed = 1;
    QDate today;    // expiry dates and the sales history count from this day
    QString outDir; // created when missing
};

struct TableCount {
    QString table;
    qint64 rows = 0;
};

struct Summary {
    QList<TableCount> tables; // in load order
};

// Writes the files; on failure returns false and sets *error.
bool generate(const Options &options, Summary *summary, QString *error);

// The file that loads the folder's tables, in load order.
inline constexpr const char *kLoadScript = "load.sql";

} // namespace tovirel::demochain
