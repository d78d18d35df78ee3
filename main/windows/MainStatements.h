#pragma once

#include <QStringList>

namespace tovirel::db::statements {

// The catalog, as the main window lists it; no parameters.
inline QStringList catalog() {
    return {QStringLiteral("SELECT code,name as \"Наименование\",recipe,devide,marketing,"
                           "promoAction,category FROM `products` order by name")};
}

// The batches of one product in the own pharmacy (one row with empty stock
// values when it holds none). Parameters: apt_number, code (both text).
inline QStringList nomenklatura() {
    return {
        QStringLiteral("SELECT p.marketing,p.promoAction,p.code,p.name as \"Наименование\","
                       "p.recipe,p.devide,p.category,s.price,s.balance, "),
        QStringLiteral("s.dosage,s.expirationDate,s.noncondition,DATEDIFF(s.expirationDate, "
                       "now()) as srok,s.Manufacturer,s.adress, m.name as mnn FROM products p "),
        QStringLiteral("left join stock s on p.code=s.code and s.apt_number = :apt_number "),
        QStringLiteral("left join mnn m on p.code_mnn=m.code "),
        QStringLiteral("where p.code = :code"),
        QStringLiteral("order by p.name"),
    };
}

} // namespace tovirel::db::statements
