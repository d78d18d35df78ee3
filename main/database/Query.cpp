#include "database/Query.h"

#include "database/Connection.h"
#include "database/MysqlFetch.h"
#include "database/NameOrder.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <numeric>

namespace tovirel::db {
namespace {

QString textOf(const QSqlError &e) {
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

// For a connection that mends its driver's texts: a name up to its first
// NUL, a text without its trailing blanks (leading ones stay).
QString mendedName(QString name) {
    if (const qsizetype nul = name.indexOf(QChar(u'\0')); nul >= 0)
        name.truncate(nul);
    return name;
}
// Only blanks go, not tabs or line ends, and values other than strings pass untouched. For example
// "  12  " becomes "  12". The variant is rewritten only when something was cut.
void chopTrailingBlanks(QVariant &v) {
    if (v.typeId() != QMetaType::QString)
        return;
    const QString s = v.toString();
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == QLatin1Char(' '))
        --n;
    if (n != s.size())
        v = QVariant(s.left(n));
}

// A text value is never NULL: Qt would send a null QString as NULL, where
// the statements mean an empty text. Only an invalid QVariant is NULL.
QVariant normalised(const QVariant &v) {
    if (v.typeId() == QMetaType::QString && v.toString().isNull())
        return QVariant(QStringLiteral(""));
    return v;
}

} // namespace

// The destructor undoes this attach(). m_connection is a QPointer, so it reads as null once the
// connection is destroyed; that is why the methods test it before use.
Query::Query(Connection *connection, QObject *parent) : QObject(parent), m_connection(connection) {
    if (connection)
        connection->attach(this);
}

Query::~Query() {
    if (m_connection)
        m_connection->detach(this);
}

void Query::clearSql() {
    close();
    m_lines.clear();
    m_values.clear();
    m_parsedValid = false;
}

void Query::addSql(const QString &line) {
    close();
    m_lines.append(line);
    m_parsedValid = false;
}

// Must run before m_parsed is read. addSql() and clearSql() drop the cached result by resetting
// m_parsedValid.
void Query::parse() {
    if (!m_parsedValid) {
        m_parsed = parseSql(sql());
        m_parsedValid = true;
    }
}

// Being const, this cannot fill the cache, so it parses the text afresh on each call.
QStringList Query::paramNames() const {
    return parseSql(sql()).names;
}

// The name is not checked against the text, so values may be set before the SQL is added; a name
// the text does not use is stored and simply not bound.
void Query::setParam(const QString &name, const QString &text) {
    m_values.insert(name.toLower(), normalised(QVariant(text)));
}

void Query::setParamValue(const QString &name, const QVariant &value) {
    m_values.insert(name.toLower(), normalised(value));
}

// The position is resolved against the text as it stands now, so the SQL must be added first. In
// "a = :x and b = :y and c = :x" index 1 is y, and index 2 throws because x counts once. The value
// is stored under the name, not the position.
void Query::setParamAt(int index, const QVariant &value) {
    parse();
    if (index < 0 || index >= int(m_parsed.nameKeys.size()))
        throw std::out_of_range("parameter index out of range");
    m_values.insert(m_parsed.nameKeys[index], normalised(value));
}

void Query::setStatement(const Statement &statement) {
    clearSql();
    for (const QString &line : statement.lines)
        addSql(line);
    for (const auto &[name, value] : statement.params)
        setParamValue(name, value);
}

void Query::clearParams() {
    m_values.clear();
}

// When two columns share a name, the first one wins.
int Query::fieldIndex(const QString &name) const {
    for (int i = 0; i < int(m_fields.size()); ++i)
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant Query::value(int row, const QString &field) const {
    if (!m_open)
        return {}; // a closed query has no rows, whatever the field
    const int c = fieldIndex(field);
    if (c < 0)
        throw FieldNotFound(field);
    return value(row, c);
}

// Values are bound by position, one for each placeholder, so a name used twice is bound twice. A
// name without a value yields an invalid QVariant, which goes out as NULL.
void Query::bindSlots(QSqlQuery &q, const ParsedSql &parsed) const {
    for (const QString &slot : parsed.placeholders)
        q.addBindValue(m_values.value(slot));
}

void Query::runParsed(QSqlQuery &q) {
    // Without parameters the text goes as it is; with them, prepared.
    const QString text = m_connection ? m_connection->statementText(m_parsed.text) : m_parsed.text;
    bool ok;
    if (m_parsed.placeholders.isEmpty()) {
        ok = q.exec(text);
    } else {
        ok = q.prepare(text);
        if (ok) {
            bindSlots(q, m_parsed);
            ok = q.exec();
        }
    }
    if (!ok)
        fail(q.lastError());
}

void Query::fail(const QSqlError &error) {
    if (m_connection)
        m_connection->noteStatementError(error);
    throw DbError(DbError::Execute, textOf(error), error.nativeErrorCode().toInt());
}

void Query::fetchRows(QSqlQuery &q, QStringList *fields, Columns *cells) {
    const bool mend = m_connection->mendsDriverTexts();
    const QSqlRecord rec = q.record();
    const int columns = rec.count();
    fields->reserve(columns);
    for (int c = 0; c < columns; ++c)
        fields->append(mend ? mendedName(rec.fieldName(c)) : rec.fieldName(c));
    cells->reset(columns);
    while (q.next()) {
        for (int c = 0; c < columns; ++c) {
            // A NULL is kept as such: as text it is empty, as a number 0,
            // and isNull() still tells it apart.
            QVariant v = q.value(c);
            if (mend)
                chopTrailingBlanks(v);
            cells->appendVariant(c, v);
        }
        cells->endRow();
    }
    // next() returns false both after the last row and on a failure midway. Without this test a
    // result cut short would pass for a complete one.
    if (q.lastError().isValid())
        fail(q.lastError());
}

namespace {
constexpr int kTrimRows = 10000;
} // namespace

void Query::open() {
    // Kept rows stay until new ones have arrived: a failed reload leaves
    // what was there.
    if (!m_keepsRows)
        close();
    if (!m_connection)
        throw DbError(DbError::Connect, QStringLiteral("No connection"));
    m_connection->tookOver();
    m_connection->ensureOpen();
    parse();

    QStringList fields;
    Columns cells;
    // A read whose link was lost and taken over by another server of the
    // connection's list is sent again there; each server at most once.
    for (int attempt = 0;; ++attempt) {
        try {
            fields.clear();
            cells = Columns();
            fetchOnce(&fields, &cells);
            break;
        } catch (const DbError &) {
            if (attempt >= 8 || !m_connection->tookOver())
                throw;
        }
    }
    cells.squeeze();
#ifdef __GLIBC__
    // The other threads' heaps keep what their work freed; a large result
    // is the moment to give it back with the rest.
    if (cells.rowCount() >= kTrimRows)
        malloc_trim(0);
#endif
    m_connection->noteStatementDone();
    adoptRows(std::move(fields), std::move(cells));
}

void Query::adoptAnswer(const Statement &statement, Rows &rows) {
    setStatement(statement);
    adoptRows(std::move(rows.fields), std::move(rows.cells));
}

void Query::adoptRows(QStringList fields, Columns cells) {
    close();
    emit aboutToReset();
    m_fields = std::move(fields);
    m_cells = std::move(cells);
    m_rowCount = m_cells.rowCount();
    m_order.clear();
    m_sortField.clear();
    m_sortColumn = -1;
    m_open = true;
    m_current = m_rowCount > 0 ? 0 : -1;
    emit reset();
    emit opened();
    emit currentChanged(m_current);
}

void Query::takeRows(QStringList *fields, Columns *cells) {
    *fields = std::move(m_fields);
    *cells = std::move(m_cells);
    m_fields.clear();
    m_cells = Columns();
    m_rowCount = 0;
    m_order.clear();
    m_current = -1;
    close();
}

void Query::fetchOnce(QStringList *fields, Columns *cells) {
    bool fetched = false;
    if (m_parsed.placeholders.isEmpty() && m_connection->readsTextDirectly()) {
        QSqlDatabase db = m_connection->database();
        QSqlError error;
        switch (mysqlfetch::fetch(db, m_parsed.text, fields, cells, &error)) {
        case mysqlfetch::Outcome::Fetched: fetched = true; break;
        case mysqlfetch::Outcome::Failed: fail(error); break;
        case mysqlfetch::Outcome::NotText: fields->clear(); break;
        }
    }
    if (!fetched) {
        QSqlQuery q(m_connection->database());
        q.setForwardOnly(true);
        runParsed(q);
        fetchRows(q, fields, cells);
    }
}

int Query::execSql() {
    if (!m_connection)
        throw DbError(DbError::Connect, QStringLiteral("No connection"));
    m_connection->tookOver();
    m_connection->ensureOpen();
    parse();
    QSqlQuery q(m_connection->database());
    runParsed(q);
    m_connection->noteStatementDone();
    return q.numRowsAffected();
}

qint64 Query::execBatch(const std::vector<QVariantList> &rows, int rowsPerStatement) {
    if (!m_connection)
        throw DbError(DbError::Connect, QStringLiteral("No connection"));
    parse();
    const int names = int(m_parsed.nameKeys.size());
    // All sets are checked before the first one is sent, so a short set cannot stop the batch
    // halfway. Values beyond the number of names are ignored.
    for (const QVariantList &row : rows)
        if (row.size() < names)
            throw std::invalid_argument("parameter set with fewer values than parameters");
    if (rows.empty())
        return 0;
    m_connection->ensureOpen();

    // Value index of each placeholder.
    std::vector<int> slotValue;
    // For "values (:a, :b, :a)" this gives 0, 1, 0: each set holds two values and the first is
    // bound twice.
    slotValue.reserve(std::size_t(m_parsed.placeholders.size()));
    for (const QString &slot : std::as_const(m_parsed.placeholders))
        slotValue.push_back(int(m_parsed.nameKeys.indexOf(slot)));

    QSqlDatabase db = m_connection->database();
    qint64 affected = 0;
    QString head, tuple, tail;
    // Statements without placeholders take the other branch, which also keeps perRow below from
    // being zero.
    if (!m_parsed.placeholders.isEmpty() && splitValuesTuple(m_parsed.text, &head, &tuple, &tail)) {
        const int perRow = int(m_parsed.placeholders.size());
        // With 5 placeholders per row, a limit of 2100 and 500 rows asked for, a chunk is min(500,
        // 420) = 420 rows. The lower bound of 1 keeps the loop advancing when the division or
        // rowsPerStatement gives 0.
        const int chunk = std::max(1, std::min(rowsPerStatement, m_connection->maxPlaceholders() / perRow));
        QSqlQuery full(db); // the statement for whole chunks, prepared once
        int fullPrepared = 0;
        for (std::size_t start = 0; start < rows.size(); start += std::size_t(chunk)) {
            const int k = int(std::min<std::size_t>(std::size_t(chunk), rows.size() - start));
            QSqlQuery partial(db);
            QSqlQuery &q = k == chunk ? full : partial;
            // 1000 rows in chunks of 420 go as 420, 420 and 160: the first two share one prepared
            // statement, and the shorter last one is built and prepared on its own.
            if (k != chunk || !fullPrepared) {
                QString text = head;
                text.reserve(head.size() + k * (tuple.size() + 1) + tail.size());
                for (int r = 0; r < k; ++r) {
                    if (r)
                        text += QLatin1Char(',');
                    text += tuple;
                }
                text += tail;
                if (!q.prepare(text))
                    fail(q.lastError());
                if (k == chunk)
                    fullPrepared = 1;
            }
            for (int r = 0; r < k; ++r) {
                const QVariantList &values = rows[start + std::size_t(r)];
                for (int v : slotValue)
                    q.addBindValue(normalised(values[v]));
            }
            if (!q.exec())
                fail(q.lastError());
            affected += q.numRowsAffected();
        }
    } else {
        QSqlQuery q(db);
        if (!q.prepare(m_parsed.text))
            fail(q.lastError());
        for (const QVariantList &values : rows) {
            for (int v : slotValue)
                q.addBindValue(normalised(values[v]));
            if (!q.exec())
                fail(q.lastError());
            affected += q.numRowsAffected();
        }
    }
    m_connection->noteStatementDone();
    return affected;
}

// The SQL lines and parameter values survive, so open() can run the same statement again. Closing
// a closed query emits nothing.
void Query::close() {
    if (!m_open)
        return;
    emit aboutToReset();
    m_open = false;
    m_fields.clear();
    m_cells = Columns();
    m_rowCount = 0;
    m_current = -1;
    m_order.clear();
    m_order.shrink_to_fit();
    m_sortField.clear();
    m_sortColumn = -1;
    emit reset();
    emit closed();
    emit currentChanged(-1);
}

void Query::setCurrentRow(int row) {
    // Also protects the clamp, whose upper bound would be -1 without rows. With 10 rows, 25
    // becomes 9 and -3 becomes 0.
    if (m_rowCount == 0)
        return;
    row = std::clamp(row, 0, m_rowCount - 1);
    if (row == m_current)
        return;
    m_current = row;
    emit currentChanged(m_current);
}

void Query::sortBy(const QString &field) {
    const int column = fieldIndex(field);
    if (column < 0)
        throw FieldNotFound(field);
    if (m_sortColumn == column)
        return;
    // Taken through the old order, before m_order is replaced, so that the same record can be
    // found again in the new one.
    const int currentRecord = m_current >= 0 ? physicalRow(m_current) : -1;

    // No key is kept per row: the rows are compared where they lie, folding
    // as they go. The server usually sent them in this order already; then
    // one pass confirms it and nothing moves.
    QString scratchA, scratchB;
    const auto less = [&](int a, int b) {
        return compareFolded(m_cells.text(a, column, scratchA), m_cells.text(b, column, scratchB)) < 0;
    };
    // Checks the stored rows, not the shown ones; equal neighbours count as ordered. If it holds,
    // order stays empty, which means the server's order, even when another field's sort was in
    // force.
    bool inOrder = true;
    for (int r = 1; r < m_rowCount && inOrder; ++r)
        inOrder = !less(r, r - 1);
    std::vector<int> order;
    if (!inOrder) {
        order.resize(std::size_t(m_rowCount));
        std::iota(order.begin(), order.end(), 0);
        // Sorting starts from the server's order, so ties fall back to it and not to the previous
        // sort. Server rows "b", "a", "B" give 1, 0, 2; a current row on the first "b" moves from
        // shown row 0 to 1.
        std::stable_sort(order.begin(), order.end(), less);
    }
    const bool changed = order != m_order;
    if (changed)
        emit aboutToReset();
    m_order = std::move(order);
    m_sortField = m_fields[column];
    m_sortColumn = column;
    if (!changed)
        return;
    if (currentRecord >= 0) {
        if (m_order.empty()) {
            m_current = currentRecord;
        } else {
            m_current =
                int(std::find(m_order.begin(), m_order.end(), currentRecord) - m_order.begin());
        }
    }
    emit reset();
    emit currentChanged(m_current);
}

bool Query::locatePrefix(const QString &field, const QString &prefix) {
    if (prefix.isEmpty() || m_rowCount == 0)
        return false;
    sortBy(field);
    const int column = m_sortColumn;
    QString scratch;
    // Weights are per unit, so the prefix's length decides (one more keeps
    // a surrogate pair whole for the case-insensitive match).
    const auto at = [&](int r) {
        return m_cells.textPrefix(physicalRow(r), column, prefix.size() + 1, scratch);
    };
    // First shown row that does not come before the prefix; only the rows
    // the search visits are folded.
    int lo = 0, hi = m_rowCount;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (comparePrefixFolded(at(mid), prefix) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Weights fold a little more than "ignoring case" does (accented Latin
    // letters, Ё); among the rows that match by weight, take the first real match.
    for (int r = lo; r < m_rowCount; ++r) {
        const QStringView text = at(r);
        if (comparePrefixFolded(text, prefix) != 0)
            break;
        if (text.startsWith(prefix, Qt::CaseInsensitive)) {
            setCurrentRow(r);
            return true;
        }
    }
    return false;
}

bool Query::locateFirst(const QString &field, const std::function<bool(QStringView)> &matches) {
    if (m_rowCount == 0)
        return false;
    sortBy(field);
    QString scratch;
    for (int r = 0; r < m_rowCount; ++r) {
        if (matches(m_cells.text(physicalRow(r), m_sortColumn, scratch))) {
            setCurrentRow(r);
            return true;
        }
    }
    return false;
}

// Compares as text, with regard to case, and returns a shown row without moving the current one.
// The scan is linear and does not need the rows to be sorted.
int Query::find(const QString &field, const QVariant &value) const {
    const int column = fieldIndex(field);
    if (column < 0)
        throw FieldNotFound(field);
    const QString wanted = value.toString();
    QString scratch;
    for (int r = 0; r < m_rowCount; ++r)
        if (m_cells.text(physicalRow(r), column, scratch) == wanted)
            return r;
    return -1;
}

} // namespace tovirel::db
