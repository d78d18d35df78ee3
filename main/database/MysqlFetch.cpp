#include "database/MysqlFetch.h"

#ifdef TOVIREL_MYSQL_DIRECT
#include <QLibrary>
#include <QSqlDriver>
#include <QVariant>

#include <mariadb/mysql.h>

#include <memory>
#include <type_traits>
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

// The client library's calls, looked up in the library that Qt's driver
// loads (the build checked that the driver runs on it): linked into the
// program, the library and the OpenSSL under it would be loaded before
// main() runs, ahead of the notification-area icon; the driver's preload
// loads them beside start-up instead.
struct ClientCalls {
    decltype(&mysql_error) error = nullptr;
    decltype(&mysql_errno) errnum = nullptr;
    decltype(&mysql_stmt_init) stmtInit = nullptr;
    decltype(&mysql_stmt_prepare) stmtPrepare = nullptr;
    decltype(&mysql_stmt_result_metadata) stmtResultMetadata = nullptr;
    decltype(&mysql_stmt_close) stmtClose = nullptr;
    decltype(&mysql_num_fields) numFields = nullptr;
    decltype(&mysql_fetch_fields) fetchFields = nullptr;
    decltype(&mysql_real_query) realQuery = nullptr;
    decltype(&mysql_use_result) useResult = nullptr;
    decltype(&mysql_fetch_row) fetchRow = nullptr;
    decltype(&mysql_fetch_lengths) fetchLengths = nullptr;
    decltype(&mysql_free_result) freeResult = nullptr;
    bool ok = false;
};

const ClientCalls &client() {
    static const ClientCalls calls = [] {
        ClientCalls c;
        QLibrary lib(QStringLiteral(TOVIREL_MYSQL_CLIENT_SONAME));
        const auto get = [&](auto &f, const char *name) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(lib.resolve(name));
            return f != nullptr;
        };
        c.ok = get(c.error, "mysql_error") && get(c.errnum, "mysql_errno") &&
               get(c.stmtInit, "mysql_stmt_init") && get(c.stmtPrepare, "mysql_stmt_prepare") &&
               get(c.stmtResultMetadata, "mysql_stmt_result_metadata") &&
               get(c.stmtClose, "mysql_stmt_close") && get(c.numFields, "mysql_num_fields") &&
               get(c.fetchFields, "mysql_fetch_fields") && get(c.realQuery, "mysql_real_query") &&
               get(c.useResult, "mysql_use_result") && get(c.fetchRow, "mysql_fetch_row") &&
               get(c.fetchLengths, "mysql_fetch_lengths") && get(c.freeResult, "mysql_free_result");
        return c;
    }();
    return calls;
}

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
    return QSqlError(QStringLiteral("Unable to execute query"),
                     QString::fromUtf8(client().error(m)), QSqlError::StatementError,
                     QString::number(client().errnum(m)));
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
    void operator()(MYSQL_STMT *s) const { client().stmtClose(s); }
};
struct ResultFree {
    void operator()(MYSQL_RES *r) const { client().freeResult(r); }
};

// Whether every column of the statement's result is text, from its
// prepared form; false when it cannot be prepared or returns no rows.
bool allText(MYSQL *m, const QByteArray &sql) {
    const ClientCalls &c = client();
    std::unique_ptr<MYSQL_STMT, StmtClose> stmt(c.stmtInit(m));
    if (!stmt || c.stmtPrepare(stmt.get(), sql.constData(), sql.size()) != 0)
        return false;
    std::unique_ptr<MYSQL_RES, ResultFree> meta(c.stmtResultMetadata(stmt.get()));
    if (!meta)
        return false;
    const unsigned n = c.numFields(meta.get());
    const MYSQL_FIELD *f = c.fetchFields(meta.get());
    for (unsigned i = 0; i < n; ++i)
        if (!isText(f[i]))
            return false;
    return n > 0;
}

} // namespace

bool available() {
    return client().ok;
}

Outcome fetch(QSqlDatabase &db, const QString &sql, QStringList *fields, Columns *cells,
              QSqlError *error) {
    const ClientCalls &c = client();
    MYSQL *m = c.ok ? handleOf(db) : nullptr;
    if (!m)
        return Outcome::NotText;
    const QByteArray text = sql.toUtf8();
    if (!allText(m, text))
        return Outcome::NotText;
    if (c.realQuery(m, text.constData(), text.size()) != 0) {
        *error = errorOf(m);
        return Outcome::Failed;
    }
    std::unique_ptr<MYSQL_RES, ResultFree> res(c.useResult(m));
    if (!res) {
        *error = errorOf(m);
        return Outcome::Failed;
    }
    const unsigned n = c.numFields(res.get());
    const MYSQL_FIELD *f = c.fetchFields(res.get());
    for (unsigned i = 0; i < n; ++i) {
        // The prepare said text; should the result itself say otherwise,
        // its rows are read to the end and given up rather than misread.
        if (!isText(f[i])) {
            while (c.fetchRow(res.get())) {
            }
            *error = QSqlError(QStringLiteral("Unable to execute query"),
                               QStringLiteral("The result's columns changed type"),
                               QSqlError::StatementError);
            return Outcome::Failed;
        }
        fields->append(QString::fromUtf8(f[i].name, qsizetype(f[i].name_length)));
    }
    cells->reset(int(n));
    while (MYSQL_ROW row = c.fetchRow(res.get())) {
        const unsigned long *lengths = c.fetchLengths(res.get());
        for (unsigned col = 0; col < n; ++col) {
            if (row[col])
                cells->appendUtf8(int(col), row[col], lengths[col]);
            else
                cells->appendNull(int(col));
        }
        cells->endRow();
    }
    if (c.errnum(m) != 0) { // the link broke in the middle of the rows
        *error = errorOf(m);
        return Outcome::Failed;
    }
    return Outcome::Fetched;
}

#endif

} // namespace tovirel::db::mysqlfetch
