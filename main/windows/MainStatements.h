#pragma once

// The main window's statements on the central database, line by line as the
// window adds them to its queries (db::Query joins the lines with line
// breaks). The schema tests run these same texts against the reference
// schema.

#include <QStringList>

namespace tovirel::windows::sql {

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

// The analogs of one kind of a product, with their batches in the own
// pharmacy; those close to expiry first. Parameters: code, apt (text),
// srok, AnalogType (numbers).
inline QStringList analogs() {
    return {
        QStringLiteral("SELECT p.marketing,p.promoAction,p.code,p.name as Наименование,s.price "
                       "as Цена, "),
        QStringLiteral("s.expirationDate as Срок,s.code,DATEDIFF(s.expirationDate, now()) as "
                       "srok,p.recipe,p.category,p.devide,s.balance,s.Manufacturer,s.adress,"
                       "s.dosage,s.noncondition "),
        QStringLiteral("FROM analog a "),
        QStringLiteral("left join products p on p.code=a.code_analog "),
        QStringLiteral("left join stock s on s.code = p.code and s.apt_number = :apt "),
        QStringLiteral("WHERE a.code = :code and AnalogType = :AnalogType  "),
        QStringLiteral("ORDER BY "),
        QStringLiteral("IF (DATEDIFF(s.expirationDate, now())<:srok,0,1) ASC,price DESC "),
    };
}

// The product of a till's code. Parameters: code_part, apt_number (text).
inline QStringList tillCode() {
    return {QStringLiteral(
        "select code from stock where code_part = :code_part and apt_number = :apt_number")};
}

// A wish-list entry. Parameters: code, apt, add_date ("yyyy-mm-dd"), all text.
inline QStringList addRejection() {
    return {QStringLiteral("insert into rejection(code,apt,add_date) "),
            QStringLiteral("values (:code,:apt,:add_date)")};
}

} // namespace tovirel::windows::sql
