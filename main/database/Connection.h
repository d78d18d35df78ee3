#pragma once

#include "database/DbError.h"
#include "database/LinkAbort.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

namespace tovirel {
struct CentralSettings;
}

namespace tovirel::db {

class Query;

// One connection to the central MySQL/MariaDB server.
//
// The main window owns one that every window shares; a worker thread makes
// its own. A Connection belongs to the thread that created it and is used
// by that thread alone (the Qt SQL rule); create it, its queries and call
// every method on that thread.
//
// It opens on first use (Query::open/execSql call ensureOpen) and stays open
// until close(). Each new session gets UTF-8 and an SQL mode in which double
// quotes mean string literals and grouped selects may name ungrouped
// columns, on MySQL 8 as on MariaDB. The client library's own silent
// reconnect is not used, since it would start a session without that mode
// (and without its temporary tables): a link that dropped while idle is
// found by a cheap probe before the next statement and opened again with the
// mode set; a link that drops during a statement fails that statement, is
// reported by lost(), and is opened again by the next use. No statement is
// ever sent twice.
//
// close() closes every Query on this connection, then the link.
class Connection : public QObject {
    Q_OBJECT
public:
    explicit Connection(QObject *parent = nullptr);
    ~Connection() override;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Server, port, database, user and password; takes effect at the next open.
    void setSettings(const CentralSettings &settings);
    void setServer(const QString &host, int port);
    void setDatabaseName(const QString &name);
    void setCredentials(const QString &user, const QString &password);

    // Connects if not connected. Throws DbError(Connect) with the server's text.
    void open();
    // Opens when closed; before reusing a link idle for idleCheckMs() or
    // longer, probes it and opens it again when the server has dropped it.
    void ensureOpen();
    // Closes every query on this connection, then the link; emits
    // afterDisconnect() when a link was open. Safe to call when closed.
    void close();
    bool isOpen() const;
    // The one call any thread may make, for a worker being stopped: ends the
    // link at once, so that a statement waiting for the server fails now
    // rather than at its read time-out; every later open fails.
    void abort() { m_abort.abort(); }

    // For a worker's all-or-nothing upload. Throw DbError(Execute).
    void transaction();
    void commit();
    void rollback(); // never throws; a lost link has rolled back by itself

    // The server's id of the current session (0 when closed); a new id means
    // a new session.
    qint64 sessionId();

    // How long opening waits for the server to answer (seconds, 10 unless
    // set): a server that is down or unreachable must not hold the window
    // for the system's own minutes-long TCP time-out.
    void setConnectTimeoutS(int seconds);

    // 5000 ms unless set; 0 probes before every statement.
    int idleCheckMs() const { return m_idleCheckMs; }
    void setIdleCheckMs(int ms) { m_idleCheckMs = ms; }

    // The statement that sets a new session's SQL mode: the server's own mode
    // without ANSI_QUOTES, ONLY_FULL_GROUP_BY and ANSI (which implies both).
    static QString sessionModeStatement();

    // For Query: the Qt handle, valid on this thread only.
    QSqlDatabase database() const;
    // For Query: after a failed statement; when the error means the link is
    // gone, closes the link and emits error() and lost(). True when it did.
    bool noteStatementError(const QSqlError &error);
    void noteStatementDone() { m_idle.restart(); }

signals:
    // A failure of the connection itself: connecting failed, or the link was lost.
    void error(const tovirel::db::DbError &error);
    // The link was lost (server gone, connection killed).
    void lost();
    // A dropped idle link was opened again before a statement.
    void recovered();
    // After close() closed an open link.
    void afterDisconnect();

private:
    friend class Query;
    void attach(Query *query);
    void detach(Query *query);
    void openLink();
    // Closes the Qt link alone; abort() no longer reaches it.
    void closeLink();
    void applySession();
    static bool isLinkLost(const QSqlError &error);

    QString m_name;
    QList<Query *> m_queries;
    QElapsedTimer m_idle;
    int m_idleCheckMs = 5000;
    bool m_closing = false;
    LinkAbort m_abort;
};

} // namespace tovirel::db
