#pragma once

#include "database/Connection.h"

#include <QElapsedTimer>
#include <QList>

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
//
// It may know several servers, the nodes of a cluster that all take reads
// and writes, the preferred (nearest) one first. Opening takes the first that
// answers and is ready for use; a link lost outside a transaction is taken
// over at once by the next node that answers (a read that failed on it is
// sent again there, see Query), and error() and lost() come only when no
// node answers. While on another node, the preferred ones are tried again
// before a statement every returnCheckMs(), and the link goes back to the
// first of them that answers. With several nodes each session waits, before
// a read, until the node has applied what the cluster had committed when
// the read began (causal reads), when setCausalReads() says so.
class CentralConnection : public Connection {
    Q_OBJECT
public:
    explicit CentralConnection(QObject *parent = nullptr);

    // Server, port, database, user, password and the read and write
    // time-outs (with the default connect time-out); takes effect at the
    // next open.
    void setSettings(const CentralSettings &settings);
    void setServer(const QString &host, int port);
    struct Node {
        QString host;
        int port = 3306;
    };
    // The servers in the order they are tried; takes effect at the next open.
    void setNodes(const QList<Node> &nodes);
    int nodeCount() const { return int(m_nodes.size()); }
    // The node of the open link (its index in the list), -1 when closed.
    int currentNode() const { return isOpen() ? m_current : -1; }
    // 60000 ms unless set.
    int returnCheckMs() const { return m_returnCheckMs; }
    void setReturnCheckMs(int ms) { m_returnCheckMs = ms; }
    // For a worker whose look-ups must see what it committed through
    // another node; off unless set; takes effect at the next open.
    void setCausalReads(bool on) { m_causalReads = on; }
    void setDatabaseName(const QString &name);
    void setCredentials(const QString &user, const QString &password);
    // Everything other is set to (server, database, account, time-outs), for
    // a second link to the same server; takes effect at the next open.
    void copySettings(const CentralConnection &other);
    // The same as plain values, for a link made on another thread (a Qt
    // handle answers on its own thread only): taken here, applied there.
    struct Setup {
        QString host, database, user, password, options;
        int port = 0;
        int connectS = 0, readS = 0, writeS = 0, connectTimeoutS = 0;
        bool compressed = false, causalReads = false;
        QList<Node> nodes;
        int current = 0;
        // The same server, account and options (the node in use aside).
        bool sameLink(const Setup &other) const;
    };
    Setup setup() const;
    void applySetup(const Setup &setup);
    // Takes setup when it names another link than this one's, closing the
    // link it had; one that names the same is left as it is.
    void follow(const Setup &setup);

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
    void openLink() override;
    bool takeOver() override;

private:
    void applyOptions();
    void useNode(int index);
    // Tries the nodes in turn, quietly; false (with each node's failure)
    // when none opened.
    bool openAnyNode(QStringList *failures);
    // Whether a node before the current one answers now; its index or -1.
    int preferredAnswering();
    void goBackIfPreferredAnswers();

    int m_idleCheckMs = 5000;
    int m_connectS = 0, m_readS = 0, m_writeS = 0;
    bool m_compressed = false;
    bool m_directFetch = true;
    QList<Node> m_nodes;
    int m_current = 0;
    int m_lost = -1; // the node whose link was lost, until the next open
    int m_returnCheckMs = 60000;
    QElapsedTimer m_sinceReturnCheck;
    bool m_causalReads = false;
    int m_connectTimeoutS = 10;
};

} // namespace tovirel::db
