#include "database/MysqlFetch.h"

#ifdef TOVIREL_MYSQL_DIRECT
#include <QSqlDriver>
#include <QVariant>

#include <mysql.h>

#include <memory>
#endif

namespace tovirel::db::mysqlfetch {

#ifndef TOVIREL_MYSQL_DIRECT

bool available() {
    return false;
}

Outcome fetch(QSqlDatabase &, const QString &, QStringList *, Columns *, QSqlError *) {
    return Outcome::NotText;
}

#else

namespace {

// The binary character set marks bytes, which Qt reads as QByteArray.
constexpr unsigned kBinaryCharset = 63;

bool isText(const MYSQL_FIELD &f) {
    switch (f.type) {
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
        return f.charsetnr != kBinaryCharset;
    default:
        return false; // numbers, dates, bits, blobs, JSON: Qt's own conversions
    }
}

QSqlError errorOf(MYSQL *m) {
    return QSqlError(QStringLiteral("Unable to execute query"), QString::fromUtf8(mysql_error(m)),
                     QSqlError::StatementError, QString::number(mysql_errno(m)));
}

MYSQL *handleOf(QSqlDatabase &db) {
    QSqlDriver *driver = db.driver();
    if (!driver)
        return nullptr;
    const QVariant h = driver->handle();
    // Qt 6 names the type by its struct (st_mysql*), older builds by the
    // typedef; either way it is the library's handle.
    if (qstrcmp(h.typeName(), "st_mysql*") != 0 && qstrcmp(h.typeName(), "MYSQL*") != 0)
        return nullptr;
    return *static_cast<MYSQL *const *>(h.data());
}

struct StmtClose {
    void operator()(MYSQL_STMT *s) const { mysql_stmt_close(s); }
};
struct ResultFree {
    void operator()(MYSQL_RES *r) const { mysql_free_result(r); }
};

// Whether every column of the statement's result is text, from its
// prepared form; false when it cannot be prepared or returns no rows.
bool allText(MYSQL *m, const QByteArray &sql) {
    std::unique_ptr<MYSQL_STMT, StmtClose> stmt(mysql_stmt_init(m));
    if (!stmt || mysql_stmt_prepare(stmt.get(), sql.constData(), sql.size()) != 0)
        return false;
    std::unique_ptr<MYSQL_RES, ResultFree> meta(mysql_stmt_result_metadata(stmt.get()));
    if (!meta)
        return false;
    const unsigned n = mysql_num_fields(meta.get());
    const MYSQL_FIELD *f = mysql_fetch_fields(meta.get());
    for (unsigned i = 0; i < n; ++i)
        if (!isText(f[i]))
            return false;
    return n > 0;
}

} // namespace

bool available() {
    return true;
}

Outcome fetch(QSqlDatabase &db, const QString &sql, QStringList *fields, Columns *cells,
              QSqlError *error) {
    MYSQL *m = handleOf(db);
    if (!m)
        return Outcome::NotText;
    const QByteArray text = sql.toUtf8();
    if (!allText(m, text))
        return Outcome::NotText;
    if (mysql_real_query(m, text.constData(), text.size()) != 0) {
        *error = errorOf(m);
        return Outcome::Failed;
    }
    std::unique_ptr<MYSQL_RES, ResultFree> res(mysql_use_result(m));
    if (!res) {
        *error = errorOf(m);
        return Outcome::Failed;
    }
    const unsigned n = mysql_num_fields(res.get());
    const MYSQL_FIELD *f = mysql_fetch_fields(res.get());
    for (unsigned i = 0; i < n; ++i) {
        // The prepare said text; should the result itself say otherwise,
        // its rows are read to the end and given up rather than misread.
        if (!isText(f[i])) {
            while (mysql_fetch_row(res.get())) {
            }
            *error = QSqlError(QStringLiteral("Unable to execute query"),
                               QStringLiteral("The result's columns changed type"),
                               QSqlError::StatementError);
            return Outcome::Failed;
        }
        fields->append(QString::fromUtf8(f[i].name, qsizetype(f[i].name_length)));
    }
    cells->reset(int(n));
    while (MYSQL_ROW row = mysql_fetch_row(res.get())) {
        const unsigned long *lengths = mysql_fetch_lengths(res.get());
        for (unsigned c = 0; c < n; ++c) {
            if (row[c])
                cells->appendUtf8(int(c), row[c], lengths[c]);
            else
                cells->appendNull(int(c));
        }
        cells->endRow();
    }
    if (mysql_errno(m) != 0) { // the link broke in the middle of the rows
        *error = errorOf(m);
        return Outcome::Failed;
    }
    return Outcome::Fetched;
}

#endif

} // namespace tovirel::db::mysqlfetch
