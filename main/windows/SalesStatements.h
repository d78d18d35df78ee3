#pragma once

#include <QStringList>

// The statements of the two sales reports, line by line as they are sent
// (the lines are joined with line breaks, so a line ending without a blank,
// such as the one before "group by", still parts from the next).
namespace tovirel::windows::sql {

// Today's sales against the stock, summed per batch. Parameters: Apt (in two
// places), StartDate, EndDate, all text ("yyyy-mm-dd hh:nn:ss").
inline QStringList salesByBatch() {
    return {
        QStringLiteral("SELECT p.name as Наименование, s.Manufacturer as Производитель, m.price "
                       "as Цена,m.col as Колчество,(s.price*m.col) as Сумма, s.balance as "
                       "Баланс, (s.balance-m.col) as ВероятныйОстаток "),
        QStringLiteral("from "),
        QStringLiteral("(select c.ChequeNum,c.Code ,c.Code_nomenklatura ,SUM(c.positionCount) as "
                       "col ,c.Price "),
        QStringLiteral("from cheques c "),
        QStringLiteral("where c.DateTimeTrun > :StartDate and c.DateTimeTrun < :EndDate and c.apt "
                       "= :Apt"),
        QStringLiteral("group by c.Code) as m "),
        QStringLiteral("left join products p on p.code = m.Code_nomenklatura "),
        QStringLiteral("left join stock s on s.code_part = m.code  and s.apt_number = :Apt "),
        QStringLiteral("order by p.name "),
    };
}

// The same, summed per product; the balance is that of the batch the server
// picks for the product. Parameters as above.
inline QStringList salesByProduct() {
    return {
        QStringLiteral("SELECT p.name as Наименование, s.Manufacturer as Производитель, m.price "
                       "as Цена,m.col as Колчество,(s.price*m.col) as Сумма, s.balance as "
                       "Баланс, (s.balance-m.col) as ВероятныйОстаток "),
        QStringLiteral("from "),
        QStringLiteral("(select c.ChequeNum,c.Code ,c.Code_nomenklatura ,SUM(c.positionCount) as "
                       "col ,c.Price "),
        QStringLiteral("from cheques c "),
        QStringLiteral("where c.DateTimeTrun > :StartDate and   c.DateTimeTrun < :EndDate and "
                       "c.apt = :Apt"),
        QStringLiteral("group by c.Code_nomenklatura) as m "),
        QStringLiteral("left join products p on p.code = m.Code_nomenklatura "),
        QStringLiteral("left join stock s on s.code_part = m.code  and s.apt_number = :Apt"),
        QStringLiteral("order by p.name "),
    };
}

// Every cheque line of the period on a row of its own, without the probable
// balance. Parameters as above.
inline QStringList salesLines() {
    return {
        QStringLiteral("SELECT p.name as Наименование, s.Manufacturer as Производитель, m.price "
                       "as Цена,m.col as Колчество,(s.price*m.col) as Сумма,s.balance as Баланс "),
        QStringLiteral("from "),
        QStringLiteral("(select c.ChequeNum,c.Code ,c.Code_nomenklatura ,c.positionCount as col "
                       ",c.Price "),
        QStringLiteral("from cheques c "),
        QStringLiteral("where c.DateTimeTrun > :StartDate and   c.DateTimeTrun < :EndDate  and "
                       "c.apt = :Apt"),
        QStringLiteral(") as m "),
        QStringLiteral("left join products p on p.code = m.Code_nomenklatura "),
        QStringLiteral("left join stock s on s.code_part = m.code  and s.apt_number = :Apt"),
        QStringLiteral("order by p.name "),
    };
}

// The mean cheque of each day of the period. Parameters: apt, StartDate (the
// first day) and EndDate (the day after the last), text "yyyy-mm-dd".
inline QStringList averageCheque() {
    return {
        QStringLiteral("SELECT sort_date as Дата, round(AvgSum, 2) as СредняяСуммаЧека "),
        QStringLiteral("FROM ( "),
        QStringLiteral("SELECT AVG(sum) as AvgSum, DATE(DateTimeCheque) as sort_date "),
        QStringLiteral("FROM ChequeList "),
        QStringLiteral("Where apt = :apt and DateTimeCheque > :StartDate and  DateTimeCheque < "
                       ":EndDate"),
        QStringLiteral("GROUP by sort_date "),
        QStringLiteral(") temp "),
        QStringLiteral("order by Дата "),
    };
}

} // namespace tovirel::windows::sql
