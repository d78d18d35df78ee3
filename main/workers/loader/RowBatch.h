#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <memory>
#include <vector>

namespace tovirel::db {
class CentralConnection;
}

namespace tovirel::loader {

// A wall-clock time sent as its fields stand (no time zone of its own: a
// cheque's time is its identity, and must not move in a daylight-saving gap).
struct Stamp {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // From "yyyy-mm-dd hh:nn:ss", as the log's lines are read; nothing
    // (a zero year) when it is not that.
    static Stamp fromText(const QString &text);
};

// Rows for one positional INSERT, kept column by column as the client library
// binds them. Values are added row by row, left to right; the loader's rows
// have no NULLs.
class RowBatch {
public:
    enum class Kind { Int, Real, Text, Time };
    explicit RowBatch(std::vector<Kind> kinds);

    void reserve(std::size_t rows);
    RowBatch &addInt(qint64 v);
    RowBatch &addReal(double v);
    RowBatch &addText(const QString &v);
    RowBatch &addTime(const Stamp &v);

    int columns() const { return int(m_columns.size()); }
    // Whole rows added so far.
    std::size_t rows() const { return m_rows; }
    Kind kind(int column) const { return m_columns[std::size_t(column)].kind; }
    // A value as Qt's driver binds it (a time as a QDateTime of its fields).
    QVariant value(std::size_t row, int column) const;

    struct Column {
        Kind kind;
        std::vector<qint64> ints;
        std::vector<double> reals;
        std::vector<Stamp> times;
        QByteArray text;                 // UTF-8, one value after another
        std::vector<qsizetype> textEnds; // where each value ends in text
    };
    const Column &column(int c) const { return m_columns[std::size_t(c)]; }

private:
    Column &next();

    std::vector<Column> m_columns;
    std::size_t m_rows = 0;
    int m_next = 0;
};

// How rows are sent. Auto: the client library's array binding when the
// server takes it (MariaDB), else multi-row prepared statements through the
// client library (a server without it, such as MySQL); through Qt's driver
// when the client library is not one whose binding we know.
enum class InsertPath { Auto, Arrays, MultiRow, Qt };

// What Auto takes on this open connection.
InsertPath availablePath(db::CentralConnection &central);

// Runs statement ("insert into t values (:p1, :p2, …)", one placeholder per
// column in column order) for every row of rows. A failure throws
// db::DbError(Execute) with the server's text, as a Query does, after the
// connection has noted it (a lost link is closed). A path the connection
// cannot take falls back to the next one below it.
void insertRows(db::CentralConnection &central, const QString &statement, const RowBatch &rows,
                InsertPath path = InsertPath::Auto);

// Sends batches as insertRows would, one after another in the order given,
// while the caller builds the next: through the client library on a thread
// of its own on the link's handle (the caller leaves the connection alone
// from the first send() or expect() until finish()), through Qt's driver at
// once. Made ahead of the rows, it has its thread waiting when they come. A failure stops the sending
// of what follows; finish() waits for what is under way and throws it, as
// insertRows throws, once the connection has noted it. Destroyed without
// finish(), it waits and throws nothing.
class RowSender {
public:
    explicit RowSender(db::CentralConnection &central, InsertPath path = InsertPath::Auto);
    ~RowSender();
    RowSender(const RowSender &) = delete;
    RowSender &operator=(const RowSender &) = delete;

    void send(const QString &statement, RowBatch rows);
    // A statement that batches will follow for: prepared on the sending
    // thread meanwhile, while the caller builds the first of them. Its
    // failure, if any, is met by the first batch sent with it, as it would
    // have been without this.
    void expect(const QString &statement);
    // A batch sent so far failed (the rest will not be sent).
    bool failed() const;
    void finish();

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace tovirel::loader
