#pragma once

#include <QString>
#include <QStringView>

namespace tovirel::db {

// The central server's case-insensitive collation, closely: letters compared
// by their upper case, accented Latin letters by their base letter, Ё as Е;
// Й keeps its own weight, as on the server. The catalog arrives in the
// server's order; comparing in this order lets the client confirm that order
// in one pass instead of sorting, and search it without a key per row.

// The weight of one UTF-16 code unit.
char16_t foldedChar(char16_t c);

// A key whose plain code-unit order is that order (without the padding below).
QString collationKey(QStringView text);

// Negative, zero or positive as the server orders a and b: by weights, the
// shorter text padded with blanks (so "Бинт" and "Бинт " are equal).
int compareFolded(QStringView a, QStringView b);

// Negative when text's weights, cut to the length of prefix's, come before
// prefix's (a shorter text that is a beginning of prefix comes before it);
// zero when text begins with prefix by weights.
int comparePrefixFolded(QStringView text, QStringView prefix);

} // namespace tovirel::db
