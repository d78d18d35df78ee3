#pragma once

#include <QStringList>

namespace tovirel::statements {

// Every batch of a product in the other pharmacies, zero and negative
// balances included: first the pharmacies of the own group of nearby
// pharmacies, then those whose name starts like the own one, then the rest
// (pharmacies missing from apteki among them), each group by name.
// Parameters, all text: code, apt (the own number, used twice), apt_name
// (a LIKE pattern).
inline QStringList findInAnotherApt() {
    return {
        QStringLiteral("select p.name as Наименование,a.name as Аптека,s.balance as \"Ост.\","
                       "s.price as Цена,a.nearest,a.phone as \"Тел.\" from stock s "),
        QStringLiteral("left join products p on s.code=p.code "),
        QStringLiteral("left join apteki a on a.code = s.apt_number "),
        QStringLiteral("where s.code = :code and s.apt_number <> :apt "),
        QStringLiteral("order by case  "),
        QStringLiteral(
            "when a.nearest in (select aa.nearest from apteki aa where aa.code = :apt) "),
        QStringLiteral("and a.nearest<>\"\" then 1 "),
        QStringLiteral("when a.name LIKE :apt_name then 2 "),
        QStringLiteral("else 3 end , a.name"),
    };
}

} // namespace tovirel::statements
