#pragma once

// The loader's statements, line by line as they are sent; lines are joined
// with line breaks (db::Query does that for the central ones).

#include <QString>
#include <QStringList>

namespace tovirel::loader::sql {

inline QString joined(const QStringList &lines) {
    return lines.join(QLatin1Char('\n'));
}

// Local scratch database "temp.sqlite". It holds the product lines of the
// cycle's new cheques; ChequeSeq is the cheque's place among them, since a
// cheque number may stand for several cheques (days, shifts).
inline QString dropTemp() {
    return QStringLiteral("drop table if exists temp;");
}
inline QString createTemp() {
    return QStringLiteral("create table temp (TrunNum integer, DateTimeTrun DateTime, ChequeNum "
                          "integer, TrunType integer,code VARCHAR,price float,positionCount "
                          "integer,ChequeSum float,ChequeSeq integer);");
}
// The positions query reads the table in this order, without a sort.
inline QString indexTemp() {
    return QStringLiteral("create index temp_cheque on temp (ChequeSeq, code);");
}
inline QString insertTemp() {
    return QStringLiteral("insert into temp values (:p1, :p2, :p3,:p4, :p5,:p6, :p7,:p8,:p9)");
}
// Per cheque, one row per product code whose quantities do not add up to 0.
inline QString chequePositions() {
    return joined({
        QStringLiteral("select ChequeSeq,TrunNum,DateTimeTrun,TrunType,code,Price,positionCount, "
                       "sum(positionCount) as GG from temp "),
        QStringLiteral("where TrunType = 11 or TrunType=12 "),
        QStringLiteral("group by ChequeSeq, code "),
        QStringLiteral("having GG<>0 "),
        QStringLiteral("order by ChequeSeq"),
    });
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
// written from. times: the number of :t1 … :tN.
inline QStringList uploadedCheques(int times) {
    QString in;
    for (int i = 1; i <= times; ++i)
        in += (i > 1 ? QStringLiteral(",:t") : QStringLiteral(":t")) + QString::number(i);
    return {
        QStringLiteral("select num,cast(DateTimeCheque as char) as closed from ChequeList "),
        QStringLiteral("where apt = :apt and kassa_num = :kassa_num and DateTimeCheque in (") + in +
            QStringLiteral(")"),
    };
}
inline QStringList createTmpCheques() {
    return {
        QStringLiteral("CREATE TEMPORARY TABLE `tmp_cheques` ( "),
        QStringLiteral("`TrunsuctionNum` bigint NOT NULL, "),
        QStringLiteral("`Code` varchar(15) DEFAULT NULL, "),
        QStringLiteral("`Price` float DEFAULT NULL, "),
        QStringLiteral("`positionCount` int DEFAULT NULL, "),
        QStringLiteral("`ChequeNum` bigint DEFAULT NULL, "),
        QStringLiteral(" `apt` varchar(15) DEFAULT NULL, "),
        QStringLiteral(" `Code_nomenklatura` varchar(15) DEFAULT NULL, "),
        QStringLiteral("`DateTimeTrun` datetime DEFAULT NULL, "),
        QStringLiteral(" `kassa_num` int DEFAULT NULL"),
        QStringLiteral(") ENGINE=InnoDB DEFAULT CHARSET=utf8;"),
    };
}
inline QStringList insertTmpCheques() {
    return {
        QStringLiteral("insert into tmp_cheques values (:p1, :p2, :p3,:p4, :p5,:p6,:p7,:p8,:p9)")};
}
inline QStringList insertChequeList() {
    return {QStringLiteral("insert into ChequeList values (:p1, :p2, :p3,:p4,:p5)")};
}
// tmp_cheques holds the positions of this cycle's new cheques and nothing else.
inline QStringList resolvedPositions() {
    return {
        QStringLiteral("select p.code as code_nomeklatura,c.TrunsuctionNum,c.code,c.price,"
                       "c.positionCount,c.ChequeNum,c.DateTimeTrun "),
        QStringLiteral("from tmp_cheques c "),
        QStringLiteral("left join stock s on s.code_part = c.Code and s.apt_number = :apt "),
        QStringLiteral("left join products p on p.code = s.code"),
    };
}
inline QStringList insertCheques() {
    return {QStringLiteral("insert into cheques values (:p1, :p2, :p3,:p4, :p5,:p6,:p7,:p8,:p9)")};
}
inline QStringList dropTmpCheques() {
    return {QStringLiteral("DROP TEMPORARY TABLE tmp_cheques")};
}

} // namespace tovirel::loader::sql
