#pragma once

#include "database/Connection.h"

namespace tovirel {
struct CentralSettings;
}

namespace tovirel::db {

// One connection to the central MySQL/MariaDB server.
//
// The main window owns one that every window shares; a worker thread makes
// its own.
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
class CentralConnection : public Connection {
    Q_OBJECT
public:
    explicit CentralConnection(QObject *parent = nullptr);

    // Server, port, database, user, password and the read and write
    // time-outs (with the default connect time-out); takes effect at the
    // next open.
    void setSettings(const CentralSettings &settings);
    void setServer(const QString &host, int port);
    void setDatabaseName(const QString &name);
    void setCredentials(const QString &user, const QString &password);
    // Everything other is set to (server, database, account, time-outs), for
    // a second link to the same server; takes effect at the next open.
    void copySettings(const CentralConnection &other);

    // Opens when closed; before reusing a link idle for idleCheckMs() or
    // longer, probes it and opens it again when the server has dropped it.
    void ensureOpen() override;

    // The server's id of the current session (0 when closed); a new id means
    // a new session.
    qint64 sessionId();

    // How long opening waits for the server to answer (seconds, 10 unless
    // set): a server that is down or unreachable must not hold the window
    // for the system's own minutes-long TCP time-out.
    void setConnectTimeoutS(int seconds);
    // The connect time-out and how long one read or write on the link may
    // wait (seconds; 0: the client's own, which is none), for a worker that
    // must not hang on a dead network. Take effect at the next open.
    void setTimeouts(int connectS, int readS, int writeS);
    // Whether the link is compressed; takes effect at the next open. Off
    // unless set (setSettings sets it from the settings).
    void setCompressed(bool on);

    // 5000 ms unless set; 0 probes before every statement.
    int idleCheckMs() const { return m_idleCheckMs; }
    void setIdleCheckMs(int ms) { m_idleCheckMs = ms; }

    // Whether a result of text columns alone (the catalog) is read straight
    // from the client library into the query's columns rather than through
    // Qt's driver; on unless set, and only where the build links the
    // library Qt's driver runs on. Both ways give the same values.
    void setDirectFetch(bool on) { m_directFetch = on; }
    bool readsTextDirectly() const override;

    // The statement that sets a new session's SQL mode: the server's own mode
    // without ANSI_QUOTES, ONLY_FULL_GROUP_BY and ANSI (which implies both).
    static QString sessionModeStatement();

    // The statement that lets the server sort a whole catalog in memory:
    // with rows up to max_length_for_sort_data long, a sort carries the
    // selected columns along with the key, where a longer row (the catalog's
    // declared width is about 3,600 bytes) is sorted by row id and every row
    // is then read again by id, which costs ten times the statement itself;
    // the sort buffer holds a 100,000-row catalog without merge passes. The
    // buffer is taken only as large as a sort needs.
    static QString sessionSortStatement();

protected:
    void setUpSession() override;
    bool isLinkLost(const QSqlError &error) const override;

private:
    void applyOptions();

    int m_idleCheckMs = 5000;
    int m_connectS = 0, m_readS = 0, m_writeS = 0;
    bool m_compressed = false;
    bool m_directFetch = true;
};

} // namespace tovirel::db
