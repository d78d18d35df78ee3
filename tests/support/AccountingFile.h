// A small accounting stand-in for a test: an SQLite file with the tables the
// offers window reads (db/accounting) and the rows a test gives, read by the
// program through the ODBC driver manager and the SQLite ODBC driver.
#pragma once

#include "AccountingDemo.h"
#include "OdbcFilePath.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace tovirel::test {

// Writes file (replacing it) with the schema and the statements; false and
// *error on failure.
inline bool writeAccountingFile(const QString &file, const QStringList &statements,
                                QString *error) {
    const QString name = QStringLiteral("accounting-") + QUuid::createUuid().toString();
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        QFile::remove(file);
        db.setDatabaseName(file);
        if (!db.open()) {
            *error = db.lastError().text();
            ok = false;
        } else if (!accounting::createSchema(db, error)) {
            ok = false;
        } else {
            QSqlQuery q(db);
            for (const QString &sql : statements)
                if (!q.exec(sql)) {
                    *error = q.lastError().text() + QStringLiteral(": ") + sql;
                    ok = false;
                    break;
                }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The connection string for [Accounting] connection; with a trace file the
// SQLite ODBC driver writes there every statement it prepares and the
// values bound to it. Both files are named as the driver itself opens them.
inline QString accountingConnection(const QString &file, const QString &traceFile = {}) {
    QString s = QStringLiteral("DRIVER={SQLite3};Database=") + odbcFilePath(file);
    if (!traceFile.isEmpty())
        s += QStringLiteral(";Tracefile=") + odbcFilePath(traceFile);
    return s;
}

} // namespace tovirel::test
