#pragma once

// The INN search window's statements on the central database, line by line
// (see MainStatements.h).

#include <QStringList>

namespace tovirel::windows::sql {

// The INNs whose name matches a LIKE pattern. Parameter: name (text).
inline QStringList innSearch() {
    return {QStringLiteral("select code,name as \"Международное наименование\" from mnn where "
                           "name like :name order by name")};
}

// The products of one INN. Parameter: code_mnn (text).
inline QStringList innProducts() {
    return {QStringLiteral("select code,name as \"Наименование\" from products where code_mnn = "
                           ":code_mnn order by name")};
}

} // namespace tovirel::windows::sql
