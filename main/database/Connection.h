#pragma once

#include "database/DbError.h"
#include "database/LinkAbort.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <utility>

namespace tovirel::db {

class Query;

// Makes Qt's SQL driver loader on the calling thread. A worker that opens its
// connections on a thread of its own calls it where it is constructed, on
// the user-interface thread: a Windows process whose driver loader was first
// made on another thread hung at exit, after every window and thread had
// ended.
void prepareDrivers();

// Loads driver's plug-in and the client library under it, and runs the
// library's set-up, on a thread of its own, while the program waits for
// other things at start (the desktop's session bus): the first connection
// then finds them ready. Every Connection waits for it to end before it
// makes its handle, since a driver's set-up is not safe beside another's.
// The loader itself is made here first, on the calling thread
// (prepareDrivers). On Windows nothing is loaded ahead.
void preloadDriver(const QString &driver);
// Waits for preloadDriver's thread, if one was started; before the process
// ends, whether or not a connection was made.
void waitForDriverPreload();

// What every connection shares, whatever its driver: the Qt handle under a
// name of its own, the queries that run on it, opening on first use, the
// transaction calls and the signals. The central server, the SQLite files
// and the accounting database each have a kind of their own below it, which
// adds the settings and the session rules of that database; Query works
// over any of them.
//
// A Connection belongs to the thread that created it and is used by that
// thread alone (the Qt SQL rule); create it, its queries and call every
// method on that thread.
//
// close() closes every Query on this connection (but those that keep their
// rows), then the link.
class Connection : public QObject {
    Q_OBJECT
public:
    ~Connection() override;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Connects if not connected. Throws DbError(Connect) with the driver's text.
    void open();
    // What Query calls before every statement: opens when closed; a kind may
    // also check that an open link still answers.
    virtual void ensureOpen();
    // Closes every query on this connection, then the link; emits
    // afterDisconnect() when a link was open. Safe to call when closed.
    void close();
    bool isOpen() const;
    // The one call any thread may make, for a worker being stopped: ends the
    // link at once, so that a statement waiting for the server fails now
    // rather than at its read time-out; every later open fails.
    void abort() { m_abort.abort(); }

    // For a worker's all-or-nothing work. Throw DbError(Execute).
    void transaction();
    void commit();
    void rollback(); // never throws; a lost link has rolled back by itself

    // For Query: the Qt handle, valid on this thread only.
    QSqlDatabase database() const;
    // For Query: after a failed statement; when the error means the link is
    // gone, closes the link and emits error() and lost(). True when it did.
    bool noteStatementError(const QSqlError &error);
    // For Query: whether the last lost link was taken over by another server
    // since the last call (the call clears it). A read that failed on the
    // lost link may then be sent again; a write may not, since it may have
    // been applied before the link broke.
    bool tookOver() { return std::exchange(m_tookOver, false); }
    void noteStatementDone() { m_idle.restart(); }

    // For Query: the text a statement is sent as. The same as written,
    // unless the driver behind the connection speaks another dialect.
    virtual QString statementText(const QString &text) const { return text; }

    // For Query: the most placeholders one statement may carry on this driver.
    int maxPlaceholders() const { return m_maxPlaceholders; }
    // For Query: the driver pads texts (fixed-width columns) and garbles the
    // names of non-ASCII columns; texts lose their trailing blanks, names end
    // at their first NUL.
    bool mendsDriverTexts() const { return m_mendsTexts; }
    // For Query: a statement without parameters whose columns are all text
    // may be read straight from the client library (database/MysqlFetch.h).
    virtual bool readsTextDirectly() const { return false; }

signals:
    // A failure of the connection itself: connecting failed, or the link was lost.
    void error(const tovirel::db::DbError &error);
    // The link was lost (server gone, connection killed).
    void lost();
    // A dropped idle link was opened again before a statement.
    void recovered();
    // After close() closed an open link.
    void afterDisconnect();

protected:
    // driver: the Qt driver ("QMYSQL", "QSQLITE", "QODBC"); kind names the
    // handle in Qt's list, for a reader of a debugger.
    Connection(const QString &driver, const QString &kind, QObject *parent);

    // Opens the link and sets the session up; on a failure closes it, emits
    // error() and throws DbError(Connect). A kind that knows several
    // servers tries them in turn (attemptLink() each).
    virtual void openLink();
    // One attempt at the link as the handle is set now, without signals:
    // opens and sets the session up, or closes and throws DbError(Connect).
    void attemptLink();
    // After a lost link outside a transaction: whether another server took
    // the link over at once (the loss is then not reported).
    virtual bool takeOver() { return false; }
    bool aborted() const { return m_abort.aborted(); }
    bool inTransaction() const { return m_inTransaction; }
    // Closes the Qt link alone; abort() no longer reaches it.
    void closeLink();
    // The session's own set-up after the link opened; throws DbError(Connect).
    virtual void setUpSession() {}
    // Whether a failed statement's error means the link is gone.
    virtual bool isLinkLost(const QSqlError &) const { return false; }

    void setMaxPlaceholders(int n) { m_maxPlaceholders = n; }
    void setMendsDriverTexts(bool on) { m_mendsTexts = on; }
    static QString textOf(const QSqlError &error);

    QElapsedTimer m_idle; // since the last statement that went through

private:
    friend class Query;
    void attach(Query *query);
    void detach(Query *query);

    QString m_name;
    QList<Query *> m_queries;
    int m_maxPlaceholders = 999;
    bool m_mendsTexts = false;
    bool m_closing = false;
    bool m_inTransaction = false;
    bool m_tookOver = false;
    LinkAbort m_abort;
};

} // namespace tovirel::db
