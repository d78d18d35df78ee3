#pragma once

// The sales report's statements on the central database, line by line (see
// MainStatements.h).

#include <QStringList>

namespace tovirel::windows::sql {

// Every sold line of the period, without the probable balance. Parameters:
// Apt, StartDate, EndDate (text; the bounds "yyyy-mm-dd hh:mm:ss").
inline QStringList salesByLine() {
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

} // namespace tovirel::windows::sql
