#pragma once

// The detailed information window's statements on the central database,
// line by line (see MainStatements.h).

#include <QStringList>

namespace tovirel::windows::sql {

// A product's batches in every other pharmacy: the own group first, then the
// pharmacies whose name begins like the own one, then the rest, each by name.
// Parameters: code, apt, apt_name (a LIKE pattern), all text.
inline QStringList otherPharmacies() {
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

} // namespace tovirel::windows::sql
