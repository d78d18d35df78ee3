#pragma once

// The loader's statements, line by line as they are sent; lines are joined
// with line breaks (db::Query does that for the central ones).

#include <QString>
#include <QStringList>

namespace tovirel::loader::sql {

inline QString joined(const QStringList &lines) {
    return lines.join(QLatin1Char('\n'));
}

// Local scratch database "temp.sqlite".
inline QString dropTemp() {
    return QStringLiteral("drop table if exists temp;");
}
inline QString createTemp() {
    return QStringLiteral("create table temp (TrunNum integer, DateTimeTrun DateTime, ChequeNum "
                          "integer, TrunType integer,code VARCHAR,price float,positionCount "
                          "integer,ChequeSum float);");
}
// Without it every cheque's look-up scans the whole day.
inline QString indexTemp() {
    return QStringLiteral("create index temp_cheque on temp (ChequeNum);");
}
inline QString insertTemp() {
    return QStringLiteral("insert into temp values (:p1, :p2, :p3,:p4, :p5,:p6, :p7,:p8)");
}
inline QString closedCheques() {
    return QStringLiteral("select ChequeNum,DateTimeTrun,ChequeSum from temp where TrunType = 55 "
                          "and DateTimeTrun > :DateTimeTrun");
}
inline QString chequePositions() {
    return joined({
        QStringLiteral("select TrunNum,DateTimeTrun,TrunType,code,Price,positionCount, "
                       "sum(positionCount) as GG from temp "),
        QStringLiteral("where ChequeNum = :ChequeNum and (TrunType = 11 or TrunType=12) "),
        QStringLiteral("group by code "),
        QStringLiteral("having GG<>0"),
    });
}

// Central database, on the loader's own connection.
//
// The last uploaded cheque is this pharmacy's and this till's: another
// pharmacy's till with the same number must not move the threshold, nor lend
// its transaction numbers through a cheque of the same number.
inline QStringList lastCheque() {
    return {
        QStringLiteral("select c.DateTimeCheque as lastTime, c.num,c2.TrunsuctionNum "),
        QStringLiteral("from ChequeList c "),
        QStringLiteral("left join cheques c2 on c2.ChequeNum = c.num and c2.apt = c.apt and "
                       "c2.kassa_num = c.kassa_num "),
        QStringLiteral("where c.kassa_num = :kassa_num and c.apt = :apt "),
        QStringLiteral("order by lastTime DESC "),
        QStringLiteral("limit 1"),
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
inline QStringList resolvedPositions() {
    return {
        QStringLiteral("select p.code as code_nomeklatura,c.TrunsuctionNum,c.code,c.price,"
                       "c.positionCount,c.ChequeNum,c.DateTimeTrun "),
        QStringLiteral("from tmp_cheques c "),
        QStringLiteral("left join stock s on s.code_part = c.Code and s.apt_number = :apt "),
        QStringLiteral("left join products p on p.code = s.code "),
        QStringLiteral("where c.TrunsuctionNum>:TrunsuctionNum and kassa_num = :kassa_num"),
    };
}
inline QStringList insertCheques() {
    return {QStringLiteral("insert into cheques values (:p1, :p2, :p3,:p4, :p5,:p6,:p7,:p8,:p9)")};
}
inline QStringList dropTmpCheques() {
    return {QStringLiteral("DROP TEMPORARY TABLE tmp_cheques")};
}

} // namespace tovirel::loader::sql
