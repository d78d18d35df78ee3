#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <vector>

namespace tovirel::db {
class CentralConnection;
}

namespace tovirel::loader {

// What the chain's own tables take, column by column, as its server
// describes them: a chain may have narrower columns than the reference
// schema (an int cheque number, a shorter code, text in utf8mb3), and one
// value its column refuses would fail the whole cycle, every cycle.
class ChainColumns {
public:
    struct Column {
        enum Kind { Integer, Decimal, Float, Text, Other };
        QString table; // as the server names it
        QString name;
        QString type; // as the user is told it: "int", "varchar(15)"
        Kind kind = Other;
        bool isUnsigned = false;
        int bits = 64;      // Integer: 8, 16, 24, 32 or 64
        int length = -1;    // Text: characters; -1 no limit known
        bool bmpOnly = false; // Text in utf8mb3: no character beyond U+FFFF
        int precision = 0, scale = 0; // Decimal
    };

    // Reads the columns of ChequeList, cheques and stock. Throws db::DbError.
    static ChainColumns read(db::CentralConnection &central);

    // Why column `position` (from 0, in table order) of table ("chequelist",
    // "cheques"; in lower case) refuses value (a qint64, double or QString);
    // empty when it takes it, or nothing is known of the column.
    QString refusal(const QString &table, int position, const QVariant &value) const;

    // The character set and collation of stock.code_part ("" when unknown).
    QString stockCodeCharset;
    QString stockCodeCollation;

private:
    QHash<QString, std::vector<Column>> m_tables; // by lower-case name
};

} // namespace tovirel::loader
