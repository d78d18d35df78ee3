#pragma once

// The loader's statements, line by line as they are sent; lines are joined
// with line breaks (db::Query does that).

#include <QString>
#include <QStringList>

namespace tovirel::loader::sql {

inline QString joined(const QStringList &lines) {
    return lines.join(QLatin1Char('\n'));
}

// Central database, on the loader's own connection.
//
// The columns named are ChequeList's alone: a chain's cheques table names its
// till column as it likes.
//
// The last uploaded cheque of this pharmacy's till (another pharmacy's till
// with the same number is not ours) says from which day's log reading
// starts. One stamped later than :latest is a clock glitch, not the last.
inline QStringList lastCheque() {
    return {
        QStringLiteral("select c.DateTimeCheque as lastTime, c.num "),
        QStringLiteral("from ChequeList c "),
        QStringLiteral("where c.kassa_num = :kassa_num and c.apt = :apt and "
                       "c.DateTimeCheque <= :latest "),
        QStringLiteral("order by lastTime DESC "),
        QStringLiteral("limit 1"),
    };
}
// Which of the log's closed cheques this till has uploaded already: a
// cheque is its number and closing time, read back as the text it was
// written from. The closing times are asked for as spans (a day's cheques
// lie close together): ranges, the number of :a1 … :aN, each the span from
// :aK to :bK. A span may hold a cheque the log does not name; the caller
// keeps only those it asked about.
inline QStringList uploadedCheques(int ranges) {
    QString in;
    for (int i = 1; i <= ranges; ++i)
        in += (i > 1 ? QStringLiteral(" or ") : QString()) +
              QStringLiteral("DateTimeCheque between :a") + QString::number(i) +
              QStringLiteral(" and :b") + QString::number(i);
    return {
        QStringLiteral("select num,cast(DateTimeCheque as char) as closed from ChequeList "),
        QStringLiteral("where apt = :apt and kassa_num = :kassa_num and (") + in +
            QStringLiteral(")"),
    };
}
// The cycle's distinct till codes, on the loader's own connection for the
// time of the look-up. The column takes every character a log can hold; it
// compares as stock.code_part does (collation: that column's, when its
// character set is this one), so that the join uses stock's index and no
// two collations meet.
//
// In memory (engine MEMORY) it takes the codes and is read in a fraction of
// the time InnoDB needs; a server whose limit on such a table the codes
// exceed has it made in InnoDB instead.
inline QStringList createTmpCodes(const QString &charset = QStringLiteral("utf8mb4"),
                                  const QString &collation = QString(),
                                  const QString &engine = QStringLiteral("InnoDB")) {
    return {
        QStringLiteral("CREATE TEMPORARY TABLE `tmp_codes` ( "),
        QStringLiteral("`Code` varchar(15) DEFAULT NULL"),
        QStringLiteral(") ENGINE=") + engine + QStringLiteral(" DEFAULT CHARSET=") + charset +
            (collation.isEmpty() ? QString() : QStringLiteral(" COLLATE=") + collation) +
            QStringLiteral(";"),
    };
}
// What the chain's own tables take: the columns of the tables the loader
// writes, and the one its look-up compares with.
inline QStringList chainColumns() {
    return {
        QStringLiteral("select table_name, column_name, data_type, column_type, "
                       "character_maximum_length, character_set_name, collation_name, "
                       "numeric_precision, numeric_scale "),
        QStringLiteral("from information_schema.columns "),
        QStringLiteral("where table_schema = database() and "
                       "lower(table_name) in ('chequelist', 'cheques', 'stock') "),
        QStringLiteral("order by table_name, ordinal_position"),
    };
}
inline QStringList insertTmpCodes() {
    return {QStringLiteral("insert into tmp_codes values (:p1)")};
}
// Each code with the catalogue code of each of this pharmacy's stock rows
// for it (NULL: a stock row whose product is not in the catalogue); a code
// without stock comes back once, with NULL.
inline QStringList resolvedCodes() {
    return {
        QStringLiteral("select c.Code,p.code as code_nomeklatura "),
        QStringLiteral("from tmp_codes c "),
        QStringLiteral("left join stock s on s.code_part = c.Code and s.apt_number = :apt "),
        QStringLiteral("left join products p on p.code = s.code"),
    };
}
inline QStringList dropTmpCodes() {
    return {QStringLiteral("DROP TEMPORARY TABLE tmp_codes")};
}
inline QStringList dropTmpCodesIfAny() {
    return {QStringLiteral("DROP TEMPORARY TABLE IF EXISTS tmp_codes")};
}
inline QStringList insertChequeList() {
    return {QStringLiteral("insert into ChequeList values (:p1, :p2, :p3,:p4,:p5)")};
}
inline QStringList insertCheques() {
    return {QStringLiteral("insert into cheques values (:p1, :p2, :p3,:p4, :p5,:p6,:p7,:p8,:p9)")};
}
} // namespace tovirel::loader::sql
