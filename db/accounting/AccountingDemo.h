// The accounting database's stand-in for tests and the demo: an SQLite file
// with the tables and columns the offers window reads, and nothing else. No
// server of that kind runs here; the program reaches the file through the
// ODBC driver manager and the SQLite ODBC driver, as it reaches the real
// server through the SQL Server driver.
//
// Codes and references are kept right-aligned in fixed widths as the real
// database keeps them, but without trailing blanks (SQLite, unlike the real
// server, would count them in a comparison).
//
// Shape of a generated demo file (generate below):
//   SC31      pharmacies "  1" .. " 36", region "R1"; pharmacy 1 on variant 1
//             with automatic markup; the others on variants 0..8.
//   SC3414    one product per demo-chain product read (code as in the
//             catalog), each with one or two nomenclature elements; some
//             vital ("   2N1"), some scarce ("     1"), some without a markup
//             group ("   0"); recommended prices on about half.
//   dh13066 / dt13066 / _1Sjourn / sc11859
//             price lists of five suppliers over the last ten days, most
//             posted, some on days before the window, two on one supplier's
//             latest day; lines with quantity 0 and deletion-marked items.
//   SC18017, SC15194, SC18317, SC15076, _1SCONST
//             markup groups, the region's three bands for vital drugs, the
//             expiry discounts, two price categories, the default markup.
#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace tovirel::accounting {

// Creates the tables in an open SQLite database. False and *error on failure.
bool createSchema(QSqlDatabase db, QString *error);

struct Product {
    QString code;
    QString name;
};

// Of a demo chain's products.tsv (the central database's load file:
// tab-separated, code and name first) the first limit products and the first
// limit by name.
bool readProducts(const QString &productsTsv, int limit, QList<Product> *products,
                  QString *error);

struct Options {
    QString file; // replaced when it exists
    QDate today;
    QList<Product> products;
};

struct Summary {
    int products = 0;
    int priceLists = 0;
    int lines = 0;
};

bool generate(const Options &options, Summary *summary, QString *error);

} // namespace tovirel::accounting
