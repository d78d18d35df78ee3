#pragma once

// The INN search window's statements on the central database, line by line
// (see MainStatements.h).

#include <QStringList>

namespace tovirel::windows::sql {

// The products of one INN. Parameter: code_mnn (text).
inline QStringList innProducts() {
    return {QStringLiteral("select code,name as \"Наименование\" from products where code_mnn = "
                           ":code_mnn order by name")};
}

} // namespace tovirel::windows::sql
