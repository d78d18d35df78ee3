#include "workers/loader/RowBatch.h"

#include "database/CentralConnection.h"
#include "database/DbError.h"
#include "database/Query.h"

#include <QDateTime>
#include <QHash>
#include <QLibrary>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#if __has_include(<mariadb/mysql.h>)
#include <mariadb/mysql.h>
// Defined as 1 or 0 so that the #if tests below read it either way; with 0 the direct calls are
// not compiled and Qt's driver is the one path left.
#define TOVIREL_HAVE_CLIENT_HEADERS 1
#else
#define TOVIREL_HAVE_CLIENT_HEADERS 0
#endif

namespace tovirel::loader {

// Reads each field at a fixed offset: in a text ending "07:45:30" the minutes start at character
// 14 and give 45. A text that is not 19 characters long gives the all-zero Stamp.
Stamp Stamp::fromText(const QString &s) {
    if (s.size() != 19)
        return {};
    const auto num = [&](int from, int len) { return QStringView(s).mid(from, len).toInt(); };
    return {num(0, 4), num(5, 2), num(8, 2), num(11, 2), num(14, 2), num(17, 2)};
}

RowBatch::RowBatch(std::vector<Kind> kinds) {
    m_columns.reserve(kinds.size());
    for (Kind k : kinds)
        m_columns.push_back(Column{k, {}, {}, {}, {}, {}});
}

// Text columns reserve only their end offsets, because the number of bytes the values will take is
// not known from the row count.
void RowBatch::reserve(std::size_t rows) {
    for (Column &c : m_columns) {
        switch (c.kind) {
        case Kind::Int:
            c.ints.reserve(rows);
            break;
        case Kind::Real:
            c.reals.reserve(rows);
            break;
        case Kind::Text:
            c.textEnds.reserve(rows);
            break;
        case Kind::Time:
            c.times.reserve(rows);
            break;
        }
    }
}

// Picks the column for the coming value and moves the cursor on before the value is stored. With 3
// columns, the third call returns column 2, sets the cursor back to 0 and counts the row, so
// rows() goes up just before that last value is pushed.
RowBatch::Column &RowBatch::next() {
    Column &c = m_columns[std::size_t(m_next)];
    if (++m_next == columns()) {
        m_next = 0;
        ++m_rows;
    }
    return c;
}

RowBatch &RowBatch::addInt(qint64 v) {
    Column &c = next();
    c.ints.push_back(v);
    return *this;
}
RowBatch &RowBatch::addReal(double v) {
    Column &c = next();
    c.reals.push_back(v);
    return *this;
}
RowBatch &RowBatch::addText(const QString &v) {
    Column &c = next();
    // Codes and numbers are ASCII: their bytes go in as they stand, without
    // a converted copy of each value.
    const qsizetype at = c.text.size();
    const qsizetype n = v.size();
    const ushort *u = v.utf16();
    qsizetype i = 0;
    while (i < n && u[i] < 0x80)
        ++i;
    if (i == n) {
        if (c.text.capacity() < at + n)
            c.text.reserve(std::max(2 * c.text.capacity(), at + n));
        c.text.resize(at + n);
        char *out = c.text.data() + at;
        for (qsizetype k = 0; k < n; ++k)
            out[k] = char(u[k]);
    } else {
        c.text += v.toUtf8();
    }
    c.textEnds.push_back(c.text.size());
    return *this;
}
RowBatch &RowBatch::addTime(const Stamp &v) {
    Column &c = next();
    c.times.push_back(v);
    return *this;
}
QVariant RowBatch::value(std::size_t row, int column) const {
    const Column &c = m_columns[std::size_t(column)];
    switch (c.kind) {
    case Kind::Int:
        return QVariant(c.ints[row]);
    case Kind::Real:
        return QVariant(c.reals[row]);
    case Kind::Text: {
        const qsizetype from = row ? c.textEnds[row - 1] : 0;
        return QString::fromUtf8(c.text.constData() + from, c.textEnds[row] - from);
    }
    case Kind::Time: {
        const Stamp &t = c.times[row];
        // UTC: Qt's driver sends the fields as they stand.
        return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), Qt::UTC);
    }
    }
    return {};
}

namespace {

// Rows per statement through Qt's driver, which binds them one by one.
constexpr int kQtRowsPerStatement = 1000;

// The positional placeholders of the statement as the client library writes
// them, and the statement's head and its one tuple for multi-row forms.
struct Parsed {
    QByteArray head;  // "insert into t values "
    QByteArray tuple; // "(?, ?, …)"
    QByteArray tail;
};

// Cuts at the last "(" and the last ")", so a column list before "values" stays in the head:
// "insert into t (a, b) values (:p1, :p2)" gives the head "insert into t (a, b) values " and the
// tuple "(?, ?)". The tail must hold no parentheses of its own. The numbers in the placeholders
// are dropped, which is why they must stand in column order.
[[maybe_unused]] Parsed parse(const QString &statement) {
    static const QRegularExpression placeholder(QStringLiteral(":p\\d+"));
    QString text = statement;
    text.replace(placeholder, QStringLiteral("?"));
    const qsizetype open = text.lastIndexOf(QLatin1Char('('));
    const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
    Parsed p;
    p.head = text.left(open).toUtf8();
    p.tuple = text.mid(open, close - open + 1).toUtf8();
    p.tail = text.mid(close + 1).toUtf8();
    return p;
}

// Turns the whole batch into QVariants first, so the data is held twice while the statement runs.
// Query gets the statement with its named placeholders as written, without parse().
void insertThroughQt(db::CentralConnection &central, const QString &statement,
                     const RowBatch &rows) {
    std::vector<QVariantList> values;
    values.reserve(rows.rows());
    for (std::size_t r = 0; r < rows.rows(); ++r) {
        QVariantList row;
        row.reserve(rows.columns());
        for (int c = 0; c < rows.columns(); ++c)
            row << rows.value(r, c);
        values.push_back(std::move(row));
    }
    db::Query q(&central);
    q.addSql(statement);
    q.execBatch(values, kQtRowsPerStatement);
}

#if TOVIREL_HAVE_CLIENT_HEADERS

// The client library's prepared-statement calls, looked up in the library
// that Qt's driver has loaded already, so that the handle the driver gives
// out is used by its own library. Only MariaDB's library is taken (its
// mariadb_get_infov says so): the binding structures below are its own.
struct ClientApi {
    decltype(&mysql_stmt_init) stmtInit = nullptr;
    decltype(&mysql_stmt_prepare) stmtPrepare = nullptr;
    decltype(&mysql_stmt_attr_set) stmtAttrSet = nullptr;
    decltype(&mysql_stmt_bind_param) stmtBindParam = nullptr;
    decltype(&mysql_stmt_execute) stmtExecute = nullptr;
    decltype(&mysql_stmt_errno) stmtErrno = nullptr;
    decltype(&mysql_stmt_error) stmtError = nullptr;
    decltype(&mysql_stmt_close) stmtClose = nullptr;
    decltype(&mariadb_get_infov) getInfo = nullptr;
    bool ok = false;
};

// The lookup runs once per process, on the first call, and its result is kept, a failed one too.
// Later calls return the same table.
const ClientApi &clientApi() {
    static const ClientApi api = [] {
        ClientApi a;
#ifdef Q_OS_WIN
        QLibrary lib(QStringLiteral("libmariadb"));
#else
        QLibrary lib(QStringLiteral("mariadb"), 3);
#endif
        // Stores the symbol under the member's own function type and says whether it was found.
        // The chain below stops at the first missing name, so the pointers may be used only when
        // ok is true.
        const auto get = [&](auto &f, const char *name) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(lib.resolve(name));
            return f != nullptr;
        };
        a.ok = get(a.stmtInit, "mysql_stmt_init") && get(a.stmtPrepare, "mysql_stmt_prepare") &&
               get(a.stmtAttrSet, "mysql_stmt_attr_set") &&
               get(a.stmtBindParam, "mysql_stmt_bind_param") &&
               get(a.stmtExecute, "mysql_stmt_execute") && get(a.stmtErrno, "mysql_stmt_errno") &&
               get(a.stmtError, "mysql_stmt_error") && get(a.stmtClose, "mysql_stmt_close") &&
               get(a.getInfo, "mariadb_get_infov");
        // The local QLibrary may go out of scope here: its destructor does not unload the library,
        // so the pointers stay valid.
        return a;
    }();
    return api;
}

// Null when there is no driver or when its handle is of another type, as with another database's
// driver; availablePath() then chooses Qt.
MYSQL *handleOf(const QSqlDatabase &db) {
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The driver names the type by its struct or by its typedef.
    const QByteArrayView type(handle.metaType().name());
    if (type != "st_mysql*" && type != "MYSQL*")
        return nullptr;
    // The QVariant holds the pointer itself, so constData() is the address of a MYSQL pointer and
    // has to be read through once.
    return *static_cast<MYSQL *const *>(handle.constData());
}

bool serverTakesArrays(const ClientApi &api, MYSQL *mysql) {
    unsigned long caps = 0;
    // mariadb_get_infov returns non-zero on failure; a server whose flags cannot be read counts as
    // one without array binding.
    if (api.getInfo(mysql, MARIADB_CONNECTION_EXTENDED_SERVER_CAPABILITIES, &caps))
        return false;
    unsigned long base = 0;
    // A MySQL server says CLIENT_MYSQL; only MariaDB's extended flags mean anything.
    if (api.getInfo(mysql, MARIADB_CONNECTION_SERVER_CAPABILITIES, &base) || (base & CLIENT_MYSQL))
        return false;
    // The constant is a bit of the 64-bit capability set, while caps holds only the extended upper
    // half, so the constant is shifted down by 32 to match.
    return (caps & (MARIADB_CLIENT_STMT_BULK_OPERATIONS >> 32)) != 0;
}

// Rows per execution of an array-bound statement: well inside the server's
// packet limit, which one execution may not exceed.
constexpr std::size_t kArrayRows = 5000;
// Rows per multi-row statement (9 columns: 2,250 placeholders).
constexpr std::size_t kMultiRows = 250;

// A statement's failure as the client library tells it, before the
// connection has heard of it: the connection is told on its own thread.
struct ClientFailure {
    unsigned code = 0;
    QString text;
};

class Statement {
public:
    Statement(const ClientApi &api, MYSQL *mysql) : m_api(api), m_stmt(api.stmtInit(mysql)) {
        if (!m_stmt)
            throw ClientFailure{0, QStringLiteral("Out of memory")};
    }
    ~Statement() { close(); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    MYSQL_STMT *get() const { return m_stmt; }
    void check(bool failed) {
        if (!failed)
            return;
        const QString text = QString::fromUtf8(m_api.stmtError(m_stmt));
        const unsigned code = m_api.stmtErrno(m_stmt);
        // Before the connection may close the link the statement lives on.
        close();
        throw ClientFailure{code, text};
    }
    void prepare(const QByteArray &text) {
        check(m_api.stmtPrepare(m_stmt, text.constData(), (unsigned long)text.size()) != 0);
    }

private:
    void close() {
        if (m_stmt)
            m_api.stmtClose(m_stmt);
        m_stmt = nullptr;
    }
    const ClientApi &m_api;
    MYSQL_STMT *m_stmt;
};

// The type must match the memory the buffers point to: 8-byte integers for qint64, doubles,
// characters, and MYSQL_TIME structures for DATETIME.
enum_field_types typeOf(RowBatch::Kind kind) {
    switch (kind) {
    case RowBatch::Kind::Int:
        return MYSQL_TYPE_LONGLONG;
    case RowBatch::Kind::Real:
        return MYSQL_TYPE_DOUBLE;
    case RowBatch::Kind::Text:
        return MYSQL_TYPE_STRING;
    case RowBatch::Kind::Time:
        return MYSQL_TYPE_DATETIME;
    }
    return MYSQL_TYPE_NULL;
}

MYSQL_TIME toClientTime(const Stamp &t) {
    MYSQL_TIME m;
    // Zeroing also clears the sign and the fraction of a second, which Stamp does not have.
    std::memset(&m, 0, sizeof m);
    m.year = unsigned(t.year);
    m.month = unsigned(t.month);
    m.day = unsigned(t.day);
    m.hour = unsigned(t.hour);
    m.minute = unsigned(t.minute);
    m.second = unsigned(t.second);
    m.time_type = MYSQL_TIMESTAMP_DATETIME;
    return m;
}

// The values of a batch's rows, column by column, laid out as the client
// library reads them. Built on the thread that made the batch, while the
// link is busy with the one before it.
struct Layout {
    std::vector<std::vector<const char *>> texts;
    std::vector<std::vector<unsigned long>> lengths;
    std::vector<std::vector<MYSQL_TIME>> times;
    std::vector<std::vector<MYSQL_TIME *>> timeAddresses;

    explicit Layout(const RowBatch &rows)
        : texts(std::size_t(rows.columns())), lengths(std::size_t(rows.columns())),
          times(std::size_t(rows.columns())), timeAddresses(std::size_t(rows.columns())) {
        const std::size_t n = rows.rows();
        for (int c = 0; c < rows.columns(); ++c) {
            const RowBatch::Column &col = rows.column(c);
            const std::size_t i = std::size_t(c);
            if (col.kind == RowBatch::Kind::Text) {
                texts[i].resize(n);
                lengths[i].resize(n);
                qsizetype start = 0;
                for (std::size_t r = 0; r < n; ++r) {
                    texts[i][r] = col.text.constData() + start;
                    lengths[i][r] = (unsigned long)(col.textEnds[r] - start);
                    start = col.textEnds[r];
                }
            } else if (col.kind == RowBatch::Kind::Time) {
                times[i].resize(n);
                timeAddresses[i].resize(n);
                for (std::size_t r = 0; r < n; ++r) {
                    times[i][r] = toClientTime(col.times[r]);
                    timeAddresses[i][r] = &times[i][r];
                }
            }
        }
    }
    // The addresses above point into it.
    Layout(const Layout &) = delete;
    Layout &operator=(const Layout &) = delete;

    // The address of row r's value in column c, for one-row binding.
    void *valueOf(const RowBatch &rows, int c, std::size_t r) {
        const RowBatch::Column &col = rows.column(c);
        const std::size_t i = std::size_t(c);
        switch (col.kind) {
        case RowBatch::Kind::Int:
            return const_cast<qint64 *>(&col.ints[r]);
        case RowBatch::Kind::Real:
            return const_cast<double *>(&col.reals[r]);
        case RowBatch::Kind::Text:
            return const_cast<char *>(texts[i][r]);
        case RowBatch::Kind::Time:
            return &times[i][r];
        }
        return nullptr;
    }
};

// Statements prepared on one link, each text once, for as long as the link
// is left to them: a batch after the first of its statement is bound and
// executed, without a round trip to prepare it again. All are closed with
// this, before the connection hears of a failure.
class Prepared {
public:
    Prepared(const ClientApi &api, MYSQL *mysql) : m_api(api), m_mysql(mysql) {}

    Statement &operator[](const QByteArray &text) {
        const auto refused = m_refused.find(text);
        if (refused != m_refused.end())
            throw refused->second;
        std::unique_ptr<Statement> &s = m_statements[text];
        // One that a failure closed is prepared again.
        if (!s || !s->get()) {
            s.reset();
            auto fresh = std::make_unique<Statement>(m_api, m_mysql);
            fresh->prepare(text);
            s = std::move(fresh);
        }
        return *s;
    }
    // Prepared before a batch needs it. A refusal is kept for the first
    // batch of the statement, which meets it as it would have met it alone.
    void ahead(const QByteArray &text) {
        try {
            (*this)[text];
        } catch (const ClientFailure &f) {
            m_refused.emplace(text, f);
        }
    }

private:
    const ClientApi &m_api;
    MYSQL *m_mysql;
    std::map<QByteArray, std::unique_ptr<Statement>> m_statements;
    std::map<QByteArray, ClientFailure> m_refused;
};

QByteArray arrayText(const Parsed &p) {
    return p.head + p.tuple + p.tail;
}

QByteArray multiRowText(const Parsed &p, std::size_t n) {
    QByteArray t = p.head;
    t.reserve(p.head.size() + qsizetype(n) * (p.tuple.size() + 1) + p.tail.size());
    for (std::size_t r = 0; r < n; ++r) {
        if (r)
            t += ',';
        t += p.tuple;
    }
    return t + p.tail;
}

// The statement a path sends most of a batch with.
QByteArray fullText(InsertPath path, const Parsed &p) {
    return path == InsertPath::Arrays ? arrayText(p) : multiRowText(p, kMultiRows);
}

void insertArrays(const ClientApi &api, Prepared &prepared, const Parsed &p, const RowBatch &rows,
                  Layout &layout) {
    Statement &stmt = prepared[arrayText(p)];
    const int columns = rows.columns();
    std::vector<MYSQL_BIND> binds(static_cast<std::size_t>(columns));
    for (std::size_t from = 0; from < rows.rows(); from += kArrayRows) {
        const std::size_t n = std::min(kArrayRows, rows.rows() - from);
        for (int c = 0; c < columns; ++c) {
            const std::size_t i = std::size_t(c);
            const RowBatch::Column &col = rows.column(c);
            MYSQL_BIND &b = binds[i];
            std::memset(&b, 0, sizeof b);
            b.buffer_type = typeOf(col.kind);
            switch (col.kind) {
            case RowBatch::Kind::Int:
                b.buffer = const_cast<qint64 *>(col.ints.data() + from);
                break;
            case RowBatch::Kind::Real:
                b.buffer = const_cast<double *>(col.reals.data() + from);
                break;
            case RowBatch::Kind::Text:
                b.buffer = layout.texts[i].data() + from;
                b.length = layout.lengths[i].data() + from;
                break;
            case RowBatch::Kind::Time:
                // Only numbers lie in the array as they are; any other
                // value is reached through a pointer of its own.
                b.buffer = layout.timeAddresses[i].data() + from;
                break;
            }
        }
        // The array's size and the binding go with each execution: the
        // statement keeps neither from the batch before.
        unsigned int size = unsigned(n);
        stmt.check(api.stmtAttrSet(stmt.get(), STMT_ATTR_ARRAY_SIZE, &size) != 0);
        stmt.check(api.stmtBindParam(stmt.get(), binds.data()) != 0);
        stmt.check(api.stmtExecute(stmt.get()) != 0);
    }
}

void insertMultiRow(const ClientApi &api, Prepared &prepared, const Parsed &p,
                    const RowBatch &rows, Layout &layout) {
    const int columns = rows.columns();
    std::vector<MYSQL_BIND> binds;
    for (std::size_t from = 0; from < rows.rows(); from += kMultiRows) {
        const std::size_t n = std::min(kMultiRows, rows.rows() - from);
        Statement &stmt = prepared[multiRowText(p, n)];
        binds.assign(n * static_cast<std::size_t>(columns), MYSQL_BIND{});
        for (std::size_t r = 0; r < n; ++r) {
            for (int c = 0; c < columns; ++c) {
                const std::size_t i = std::size_t(c);
                const RowBatch::Column &col = rows.column(c);
                MYSQL_BIND &b = binds[r * std::size_t(columns) + i];
                b.buffer_type = typeOf(col.kind);
                b.buffer = layout.valueOf(rows, c, from + r);
                if (col.kind == RowBatch::Kind::Text)
                    b.buffer_length = layout.lengths[i][from + r];
            }
        }
        stmt.check(api.stmtBindParam(stmt.get(), binds.data()) != 0);
        stmt.check(api.stmtExecute(stmt.get()) != 0);
    }
}

// The connection hears of a failure, which then goes up as a statement's.
[[noreturn]] void fail(db::CentralConnection &central, const ClientFailure &f) {
    central.noteStatementError(
        QSqlError(QString(), f.text, QSqlError::StatementError, QString::number(f.code)));
    throw db::DbError(db::DbError::Execute, f.text, int(f.code));
}

void insertClient(const ClientApi &api, Prepared &prepared, InsertPath path, const Parsed &p,
                  const RowBatch &rows, Layout &layout) {
    if (path == InsertPath::Arrays)
        insertArrays(api, prepared, p, rows, layout);
    else
        insertMultiRow(api, prepared, p, rows, layout);
}

#endif

} // namespace

// May open the connection, because the driver's handle and the server's flags can be read only on
// an open link. Array binding is preferred over multi-row statements, and Qt's driver is taken
// when the library or the handle cannot be used.
InsertPath availablePath(db::CentralConnection &central) {
#if TOVIREL_HAVE_CLIENT_HEADERS
    const ClientApi &api = clientApi();
    central.ensureOpen();
    MYSQL *mysql = handleOf(central.database());
    if (!api.ok || !mysql)
        return InsertPath::Qt;
    return serverTakesArrays(api, mysql) ? InsertPath::Arrays : InsertPath::MultiRow;
#else
    (void)central;
    return InsertPath::Qt;
#endif
}

void insertRows(db::CentralConnection &central, const QString &statement, const RowBatch &rows,
                InsertPath path) {
    if (rows.rows() == 0)
        return;
    const InsertPath available = availablePath(central);
    // What was asked for, or the nearest below it that this link offers.
    if (path == InsertPath::Auto || int(path) < int(available))
        path = available;
    if (path == InsertPath::Qt) {
        insertThroughQt(central, statement, rows);
        return;
    }
#if TOVIREL_HAVE_CLIENT_HEADERS
    const ClientApi &api = clientApi();
    MYSQL *mysql = handleOf(central.database());
    try {
        Prepared prepared(api, mysql);
        Layout layout(rows);
        insertClient(api, prepared, path, parse(statement), rows, layout);
    } catch (const ClientFailure &f) {
        fail(central, f);
    }
    central.noteStatementDone();
#endif
}

struct RowSender::State {
    db::CentralConnection &central;
    InsertPath asked = InsertPath::Auto;
    // The way taken, and the link's handle, as the link stands at the first
    // send() or expect(): the caller may use the connection until then.
    bool attached = false;
    InsertPath path = InsertPath::Auto;
    // Through the client library: a thread of its own on the link's handle.
    bool threaded = false;
#if TOVIREL_HAVE_CLIENT_HEADERS
    MYSQL *mysql = nullptr;
    std::optional<ClientFailure> failure;
    // A batch as the link takes it; without rows, a statement to prepare.
    struct Outgoing {
        Outgoing(Parsed p, RowBatch r) : statement(std::move(p)), rows(std::move(r)), layout(rows) {}
        Parsed statement;
        RowBatch rows;
        Layout layout;
    };
    std::deque<std::unique_ptr<Outgoing>> queue;
    // Each statement's text read once, on the caller's thread.
    QHash<QString, Parsed> parsed;
    const Parsed &parsedOf(const QString &statement) {
        auto it = parsed.constFind(statement);
        if (it == parsed.cend())
            it = parsed.insert(statement, parse(statement));
        return *it;
    }
    void push(std::unique_ptr<Outgoing> next) {
        {
            std::lock_guard lock(mutex);
            if (failure)
                return;
            queue.push_back(std::move(next));
        }
        wake.notify_one();
    }
#endif
    // Through Qt's driver, on the caller's thread: the first failure, kept
    // for finish().
    std::optional<db::DbError> error;
    // At the caller's priority (the loader's, below the windows').
    std::unique_ptr<QThread> thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool closing = false;
    bool finished = false;

    explicit State(db::CentralConnection &c) : central(c) {}

    void attach() {
        if (attached)
            return;
        attached = true;
        const InsertPath available = availablePath(central);
        path = asked == InsertPath::Auto || int(asked) < int(available) ? available : asked;
#if TOVIREL_HAVE_CLIENT_HEADERS
        if (path != InsertPath::Qt && thread) {
            std::lock_guard lock(mutex);
            mysql = handleOf(central.database());
            threaded = mysql != nullptr;
        }
#endif
    }

#if TOVIREL_HAVE_CLIENT_HEADERS
    void run() {
        const ClientApi &api = clientApi();
        // Closed as the thread ends, before finish() tells the connection.
        std::optional<Prepared> prepared;
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return closing || !queue.empty(); });
            if (queue.empty())
                return;
            std::unique_ptr<Outgoing> next = std::move(queue.front());
            queue.pop_front();
            // The handle is known once something is queued.
            if (!prepared)
                prepared.emplace(api, mysql);
            lock.unlock();
            std::optional<ClientFailure> failed;
            try {
                if (next->rows.rows() == 0)
                    prepared->ahead(fullText(path, next->statement));
                else
                    insertClient(api, *prepared, path, next->statement, next->rows, next->layout);
            } catch (const ClientFailure &f) {
                failed = f;
            }
            lock.lock();
            if (failed) {
                // What was queued behind it is not sent.
                failure = failed;
                queue.clear();
                return;
            }
        }
    }
#endif

    void stop() {
        {
            std::lock_guard lock(mutex);
            closing = true;
        }
        wake.notify_one();
        if (thread)
            thread->wait();
    }
};

RowSender::RowSender(db::CentralConnection &central, InsertPath path)
    : d(std::make_unique<State>(central)) {
    d->asked = path;
#if TOVIREL_HAVE_CLIENT_HEADERS
    // Started now, so that it is waiting when the first batch is ready: a
    // thread takes a millisecond or more to start on a busy machine. Unused
    // when the link turns out to take only Qt's driver.
    if (path != InsertPath::Qt && clientApi().ok) {
        d->thread.reset(QThread::create([state = d.get()] { state->run(); }));
        d->thread->start();
    }
#endif
}

RowSender::~RowSender() {
    d->stop();
}

void RowSender::send(const QString &statement, RowBatch rows) {
    if (rows.rows() == 0 || d->finished)
        return;
    d->attach();
    if (!d->threaded) {
        if (d->error)
            return;
        try {
            insertRows(d->central, statement, rows, d->path);
        } catch (const db::DbError &e) {
            d->error = e;
        }
        return;
    }
#if TOVIREL_HAVE_CLIENT_HEADERS
    if (failed())
        return;
    d->push(std::make_unique<State::Outgoing>(d->parsedOf(statement), std::move(rows)));
#endif
}

void RowSender::expect(const QString &statement) {
    if (d->finished)
        return;
    d->attach();
    if (!d->threaded)
        return;
#if TOVIREL_HAVE_CLIENT_HEADERS
    d->push(std::make_unique<State::Outgoing>(d->parsedOf(statement), RowBatch({})));
#else
    (void)statement;
#endif
}

bool RowSender::failed() const {
    if (!d->threaded)
        return d->error.has_value();
#if TOVIREL_HAVE_CLIENT_HEADERS
    std::lock_guard lock(d->mutex);
    return d->failure.has_value();
#else
    return false;
#endif
}

void RowSender::finish() {
    if (d->finished)
        return;
    d->finished = true;
    d->stop();
    if (!d->threaded) {
        if (d->error)
            throw *d->error;
        return;
    }
#if TOVIREL_HAVE_CLIENT_HEADERS
    if (d->failure)
        fail(d->central, *d->failure);
    d->central.noteStatementDone();
#endif
}

} // namespace tovirel::loader
