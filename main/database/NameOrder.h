#pragma once

#include <QString>
#include <QStringView>

namespace tovirel::db {

// A key whose plain code-unit order follows the central server's
// case-insensitive collation closely: letters compared by their upper case,
// accented Latin letters by their base letter, Ё as Е.
// Й keeps its own weight, as on the server. The catalog arrives in the server's order; keys in this
// order let the client confirm that order in one pass instead of sorting.
QString collationKey(QStringView text);

} // namespace tovirel::db
