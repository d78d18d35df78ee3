#pragma once

#include "database/Columns.h"
#include "database/Connection.h"
#include "database/DbError.h"
#include "database/SqlParams.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSqlError;
class QSqlQuery;

#include <functional>
#include <stdexcept>
#include <vector>

namespace tovirel::db {

// A field name that the open result does not have.
class FieldNotFound : public std::runtime_error {
public:
    explicit FieldNotFound(const QString &name)
        : std::runtime_error(QStringLiteral("Field '%1' not found").arg(name).toStdString()) {}
};

// A statement's text and bound values as plain data, to carry to a worker's
// thread: the worker reads the rows on its own link, and the window's query
// takes the same text and values with them, so that it says what its rows
// are of.
struct Statement {
    QStringList lines;
    QList<QPair<QString, QVariant>> params; // bound as setParamValue binds
};

// Rows as a statement gave them, carried from a worker's thread to the
// window that shows them (Query::adoptAnswer, Query::adoptRows take them).
struct Rows {
    QStringList fields;
    Columns cells;
};

// A statement and, once opened, all of its rows, held in memory.
//
//   Query q(&connection);
//   q.clearSql();
//   q.addSql("select code, name from products ");
//   q.addSql("where code = :code");
//   q.setParam("CODE", "00000001");      // names match without regard to case
//   q.open();                            // throws DbError
//   for (int r = 0; r < q.recordCount(); ++r) q.value(r, "name");
//
// The text is built line by line and the lines are joined with "\n", exactly
// as added. Parameters are named (":code"); a name may stand in several
// places. setParam binds text, setParamValue binds a typed value (numbers,
// timestamps), setParamAt binds by position among the distinct names (":p1"
// is position 0 when it comes first). Values stay bound until clearParams()
// or clearSql(); a parameter left unbound goes to the server as NULL.
//
// Rows are held in the order the server sent them unless sortBy() set a
// client-side order; row numbers (value(), currentRow()) count in the order
// shown. A Query lives on its connection's thread. Closing the connection
// closes the query (closed() is emitted); the next open() connects again.
class Query : public QObject {
    Q_OBJECT
public:
    explicit Query(Connection *connection, QObject *parent = nullptr);
    ~Query() override;

    Connection *connection() const { return m_connection; }

    // Statement text. Changing the text closes the query and clears the bindings.
    void clearSql();
    void addSql(const QString &line);
    QString sql() const { return m_lines.join(QLatin1Char('\n')); }
    const QStringList &sqlLines() const { return m_lines; }
    // Distinct parameter names of the text, as written, in order of first use.
    QStringList paramNames() const;

    void setParam(const QString &name, const QString &text);
    void setParamValue(const QString &name, const QVariant &value);
    void setParamAt(int index, const QVariant &value);
    void clearParams();
    // Takes a statement's text and values in place of what it had (closed).
    void setStatement(const Statement &statement);

    // Runs a statement that returns rows and fetches all of them; the first
    // row becomes current. Throws DbError (Connect when the connection could
    // not be opened, Execute for the statement); the query is then closed.
    void open();
    // Runs a statement without rows; returns the number of affected rows.
    int execSql();
    // Runs the statement once per parameter set. Each set holds one value per
    // distinct parameter name, in paramNames() order. An "INSERT ... VALUES
    // (...)" goes to the server as multi-row inserts of up to rowsPerStatement
    // rows each; any other statement runs once per set. Not a transaction of
    // its own: a failure leaves earlier chunks in place unless the caller
    // wraps it in one. Returns the number of affected rows.
    qint64 execBatch(const std::vector<QVariantList> &rows, int rowsPerStatement = 500);

    void close();
    bool isOpen() const { return m_open; }
    // The rows are all in memory once opened: a query that keeps them stays
    // open when its connection closes (a report on screen), while the others
    // close with it.
    void setKeptOnDisconnect(bool kept) { m_keptOnDisconnect = kept; }
    bool keptOnDisconnect() const { return m_keptOnDisconnect; }
    // A query that keeps its rows when its connection closes (the catalog,
    // which outlives the link between showings); closing it is then its
    // owner's business.
    void setKeepsRows(bool keep) { m_keepsRows = keep; }
    bool keepsRows() const { return m_keepsRows; }
    // The rows as the server sent them, to be saved and given back later.
    const Columns &columns() const { return m_cells; }
    // Opens the query on rows of its statement kept from an earlier open
    // (read back from a file), without asking the server; the first row
    // becomes current.
    void adoptRows(QStringList fields, Columns cells);
    // Takes a worker's answer: the statement's text and values, and the rows
    // it read (moved out of rows), as if this query had opened it.
    void adoptAnswer(const Statement &statement, Rows &rows);
    // Hands the rows over as the server sent them (to another thread's
    // query, through adoptRows) and closes the query.
    void takeRows(QStringList *fields, Columns *cells);

    int recordCount() const { return m_rowCount; }
    bool isEmpty() const { return m_rowCount == 0; }
    int fieldCount() const { return int(m_fields.size()); }
    QString fieldName(int column) const { return m_fields.value(column); }
    const QStringList &fieldNames() const { return m_fields; }
    // Without regard to case; -1 when there is no such field.
    int fieldIndex(const QString &name) const;

    // row counts in the order shown; out-of-range cells are invalid QVariants.
    QVariant value(int row, int column) const {
        if (row < 0 || row >= m_rowCount)
            return {};
        return m_cells.value(physicalRow(row), column);
    }
    // Invalid when the query is closed; throws FieldNotFound when the open
    // result has no such field.
    QVariant value(int row, const QString &field) const;
    // The current row's value; invalid when there is no current row.
    QVariant value(const QString &field) const { return value(m_current, field); }
    // As text: NULL and a missing row give an empty text.
    QString text(const QString &field) const { return value(field).toString(); }

    // -1 when there are no rows.
    int currentRow() const { return m_current; }
    // Clamped to the rows; emits currentChanged() when the row changes.
    void setCurrentRow(int row);

    // Client-side order by one field, ascending, without regard to case, stable.
    // Sorting again by the same field keeps the order it has. The current row
    // stays on the same record.
    void sortBy(const QString &field);
    QString sortField() const { return m_sortField; }
    // Makes current the first row, in the order shown, whose field begins with
    // prefix without regard to case; sorts by the field first. False, and
    // nothing moves, when no row matches or the prefix is empty.
    bool locatePrefix(const QString &field, const QString &prefix);
    // Makes current the first row, in the order shown, whose field's text
    // matches; sorts by the field first. False, and nothing moves, when no
    // row matches. Visits the rows one by one: for the tries after a
    // prefix found nothing.
    bool locateFirst(const QString &field, const std::function<bool(QStringView)> &matches);
    // The first row whose field equals value exactly, or -1.
    int find(const QString &field, const QVariant &value) const;

signals:
    void aboutToReset(); // rows, fields or order are about to change
    void reset();        // ... and have changed
    void opened();
    void closed();
    void currentChanged(int row);

private:
    friend class Connection;
    int physicalRow(int row) const { return m_order.empty() ? row : m_order[std::size_t(row)]; }
    void bindSlots(QSqlQuery &q, const ParsedSql &parsed) const;
    // Runs the parsed statement on q; throws through fail() when it fails.
    void runParsed(QSqlQuery &q);
    void fail(const QSqlError &error);
    void parse();
    // Reads the rows through Qt's driver.
    void fetchRows(QSqlQuery &q, QStringList *fields, Columns *cells);
    // Sends the parsed statement once and reads its rows; throws DbError.
    void fetchOnce(QStringList *fields, Columns *cells);

    QPointer<Connection> m_connection;
    bool m_keptOnDisconnect = false;
    QStringList m_lines;
    bool m_parsedValid = false;
    ParsedSql m_parsed;
    QHash<QString, QVariant> m_values; // by lower-case name

    bool m_open = false;
    QStringList m_fields;
    Columns m_cells; // in the server's order
    int m_rowCount = 0;
    int m_current = -1;
    std::vector<int> m_order; // shown row -> server row; empty: the server's order

    QString m_sortField;
    int m_sortColumn = -1;
    bool m_keepsRows = false;
};

} // namespace tovirel::db
