#pragma once

#include "database/Columns.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

namespace tovirel::db {

// Reading a result straight from the MySQL client library under Qt's
// driver, on the driver's own handle: the rows stream into the columns as
// they arrive (mysql_use_result), where Qt's driver would first buffer the
// whole result in the library and then make a QString per cell. Only for
// results whose every column is text, which Qt reads as QString::fromUtf8 of
// the bytes (a leading byte-order mark dropped) and a NULL as NULL;
// Columns::appendUtf8 decodes the same way.
namespace mysqlfetch {

// Whether this build reads directly (the library Qt's driver uses was found
// at build time, and its calls at run time).
bool available();

enum class Outcome {
    Fetched,    // rows in fields and cells
    NotText,    // the statement's columns are not all text: nothing was run
    Failed,     // *error says why; the statement may have run
};

// Runs sql (no parameters) on db's link. The columns' types are learned
// from the server's prepare of the statement, which runs nothing, so a
// statement is never sent twice.
Outcome fetch(QSqlDatabase &db, const QString &sql, QStringList *fields, Columns *cells,
              QSqlError *error);

} // namespace mysqlfetch
} // namespace tovirel::db
