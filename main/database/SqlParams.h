#pragma once

#include <QString>
#include <QStringList>

namespace tovirel::db {

// A statement with its named parameters (":code") replaced by positional
// placeholders ("?"), which is what the MySQL client prepares. Names are
// compared without regard to case; one name may stand in several places,
// and every place gets the same value.
struct ParsedSql {
    QString text;             // the statement with "?" in place of each parameter
    QStringList placeholders; // parameter name of each "?", lower case, in text order
    QStringList names;        // distinct names in order of first occurrence, as written
    QStringList nameKeys;     // the same, lower case

    int indexOf(const QString &name) const; // -1 when the statement has no such name
};

// Finds ":name" outside string literals, quoted identifiers and comments.
// "::" is left alone, and so is ":=" (the assignment operator).
ParsedSql parseSql(const QString &sql);

// For an "INSERT ... VALUES (...)" whose placeholders all stand in the one
// tuple: the text before the tuple, the tuple, and the text after it.
// False for any other statement.
bool splitValuesTuple(const QString &text, QString *head, QString *tuple, QString *tail);

} // namespace tovirel::db
