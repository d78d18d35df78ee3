/*
 * Keeps one MySQL link going over a list of nodes in order of preference. ensureOpen opens a
 * closed link; after an idle spell it may move back to an earlier node, then probes the link and
 * reopens it if it is lost. With several nodes openLink goes through openAnyNode, which tries them
 * in turn. m_current is the node in use, and m_lost the one the next open tries last (-1: none).
 * The setters change only the QSqlDatabase and these fields, so they count from the next open.
 */
#include "database/CentralConnection.h"

#include "database/MysqlFetch.h"
#include "settings/CentralSettings.h"

#include <QAtomicInteger>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace tovirel::db {
namespace {

constexpr int kDefaultConnectTimeoutS = 10;
// The server refuses more placeholders than this in one statement.
constexpr int kMaxPlaceholders = 65535;

} // namespace

CentralConnection::CentralConnection(QObject *parent)
    : Connection(QStringLiteral("QMYSQL"), QStringLiteral("central"), parent) {
    setMaxPlaceholders(kMaxPlaceholders);
    setConnectTimeoutS(kDefaultConnectTimeoutS);
    // The next open starts past the node that was lost, also where the loss
    // was reported (in a transaction, or with every node refusing).
    connect(this, &Connection::lost, this, [this] {
        // openAnyNode sets m_lost back to -1 before it tries, so after a round in which every node
        // refused this marks the node again.
        if (m_nodes.size() > 1 && m_lost < 0)
            m_lost = m_current;
    });
}

// Also drops the read and write limits: applyOptions leaves a zero out, and the client library's
// own default then holds.
void CentralConnection::setConnectTimeoutS(int seconds) {
    setTimeouts(seconds, 0, 0);
}

void CentralConnection::setTimeouts(int connectS, int readS, int writeS) {
    m_connectTimeoutS = connectS;
    m_connectS = connectS;
    m_readS = readS;
    m_writeS = writeS;
    applyOptions();
}

void CentralConnection::setCompressed(bool on) {
    m_compressed = on;
    applyOptions();
}

// Rebuilds the whole string from the fields, since setConnectOptions replaces the earlier one.
// Limits of 10, 0 and 30 with compression give
// MYSQL_OPT_CONNECT_TIMEOUT=10;MYSQL_OPT_WRITE_TIMEOUT=30;CLIENT_COMPRESS=1.
void CentralConnection::applyOptions() {
    const int connectS = m_connectS, readS = m_readS, writeS = m_writeS;
    QStringList options;
    const auto add = [&options](const char *name, int seconds) {
        if (seconds > 0)
            options << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(seconds);
    };
    add("MYSQL_OPT_CONNECT_TIMEOUT", connectS);
    add("MYSQL_OPT_READ_TIMEOUT", readS);
    add("MYSQL_OPT_WRITE_TIMEOUT", writeS);
    if (m_compressed)
        options << QStringLiteral("CLIENT_COMPRESS=1");
    database().setConnectOptions(options.join(QLatin1Char(';')));
}

void CentralConnection::setSettings(const CentralSettings &settings) {
    // A worker that needs longer limits sets its own afterwards.
    setTimeouts(kDefaultConnectTimeoutS, settings.timeoutS, settings.timeoutS);
    setCompressed(settings.compressed());
    QList<Node> nodes;
    for (const CentralSettings::Node &n : settings.nodes)
        nodes.append({n.host, n.port});
    // Without a node list the one server becomes a list of one, which leaves nothing to switch to.
    if (nodes.isEmpty())
        nodes.append({settings.server, settings.port});
    setNodes(nodes);
    setDatabaseName(settings.database);
    setCredentials(settings.user, settings.password);
}

void CentralConnection::copySettings(const CentralConnection &other) {
    applySetup(other.setup());
}

// The result is plain values with no QSqlDatabase in it, so a link on another thread can be built
// from it; a QSqlDatabase itself belongs to the thread that made it.
CentralConnection::Setup CentralConnection::setup() const {
    const QSqlDatabase from = database();
    Setup s;
    s.host = from.hostName();
    s.port = from.port();
    s.database = from.databaseName();
    s.user = from.userName();
    s.password = from.password();
    s.options = from.connectOptions();
    s.connectS = m_connectS;
    s.readS = m_readS;
    s.writeS = m_writeS;
    s.compressed = m_compressed;
    s.nodes = m_nodes;
    s.current = m_current;
    s.causalReads = m_causalReads;
    s.connectTimeoutS = m_connectTimeoutS;
    return s;
}

// current is not compared, but host and port are, and useNode changes them, so links aimed at
// different nodes differ.
bool CentralConnection::Setup::sameLink(const Setup &o) const {
    const auto sameNodes = [](const QList<Node> &a, const QList<Node> &b) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a[i].host != b[i].host || a[i].port != b[i].port)
                return false;
        return true;
    };
    return host == o.host && port == o.port && database == o.database && user == o.user &&
           password == o.password && options == o.options && connectS == o.connectS &&
           readS == o.readS && writeS == o.writeS && connectTimeoutS == o.connectTimeoutS &&
           compressed == o.compressed && causalReads == o.causalReads &&
           sameNodes(nodes, o.nodes);
}

// An equal setup keeps the open link. Otherwise the link is closed first, and the new values wait
// for the next open.
void CentralConnection::follow(const Setup &s) {
    if (setup().sameLink(s))
        return;
    close();
    applySetup(s);
}

void CentralConnection::applySetup(const Setup &s) {
    QSqlDatabase to = database();
    to.setHostName(s.host);
    to.setPort(s.port);
    to.setDatabaseName(s.database);
    to.setUserName(s.user);
    to.setPassword(s.password);
    to.setConnectOptions(s.options);
    m_connectS = s.connectS;
    m_readS = s.readS;
    m_writeS = s.writeS;
    m_compressed = s.compressed;
    // The same nodes, starting where the other link is now.
    m_nodes = s.nodes;
    m_current = s.current;
    m_lost = -1;
    m_causalReads = s.causalReads;
    m_connectTimeoutS = s.connectTimeoutS;
}

void CentralConnection::setServer(const QString &host, int port) {
    setNodes({{host, port}});
}

void CentralConnection::setNodes(const QList<Node> &nodes) {
    m_nodes = nodes;
    m_current = 0;
    m_lost = -1;
    // An empty list leaves the host and port as they were, and openLink then uses those.
    if (!m_nodes.isEmpty())
        useNode(0);
}

// Only aims the next open at the node; openAnyNode moves m_current once attemptLink has succeeded.
void CentralConnection::useNode(int index) {
    QSqlDatabase db = database();
    db.setHostName(m_nodes[index].host);
    db.setPort(m_nodes[index].port);
}

void CentralConnection::openLink() {
    if (m_nodes.size() <= 1) {
        m_current = 0;
        Connection::openLink();
        return;
    }
    QStringList failures;
    if (openAnyNode(&failures))
        return;
    // One line for each node that was tried, so the report shows why each refused and not just the
    // last.
    const DbError e(DbError::Connect, failures.join(QLatin1Char('\n')));
    emit error(e);
    throw e;
}

bool CentralConnection::openAnyNode(QStringList *failures) {
    // After a loss the next node first, the lost one last; otherwise the
    // list's order, the preferred node first.
    const int n = int(m_nodes.size());
    // With three nodes and node 1 lost, first is 2 and the order is 2, 0, 1; with no loss it is 0,
    // 1, 2. The mark is used up by this round.
    const int first = m_lost >= 0 ? (m_lost + 1) % n : 0;
    m_lost = -1;
    for (int k = 0; k < n; ++k) {
        const int i = (first + k) % n;
        useNode(i);
        try {
            attemptLink();
            m_current = i;
            m_sinceReturnCheck.start();
            return true;
        } catch (const DbError &e) {
            *failures << QStringLiteral("%1:%2: %3")
                            .arg(m_nodes[i].host)
                            .arg(m_nodes[i].port)
                            .arg(e.databaseText());
            // After an abort the remaining nodes are not tried, as each could cost another connect
            // time-out.
            if (aborted())
                break;
        }
    }
    return false;
}

// Where openLink would emit error and throw, this returns false and drops the failure texts. The
// lost node is still tried, at the end of the round.
bool CentralConnection::takeOver() {
    if (m_nodes.size() <= 1)
        return false;
    m_lost = m_current;
    QStringList failures;
    return openAnyNode(&failures); // none: the loss is reported after all
}

int CentralConnection::preferredAnswering() {
    // addDatabase replaces a connection of the same name, so each probe needs its own; the atomic
    // counter keeps them apart across threads.
    static QAtomicInteger<quint64> counter;
    const QString name =
        QStringLiteral("tovirel-central-probe-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
    int found = -1;
    {
        const QSqlDatabase current = database();
        // The probe and its query live in this inner block because both must be gone before
        // removeDatabase is called on the name.
        QSqlDatabase probe = QSqlDatabase::addDatabase(current.driverName(), name);
        probe.setDatabaseName(current.databaseName());
        probe.setUserName(current.userName());
        probe.setPassword(current.password());
        // Short: the counter waits for this while the preferred node is away.
        probe.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=2;"
                                               "MYSQL_OPT_READ_TIMEOUT=2;MYSQL_OPT_WRITE_TIMEOUT=2"));
        // Only nodes ahead of the current one are asked, the most preferred first: with m_current
        // at 2, node 0 wins over node 1. If neither is ready the result is -1.
        for (int i = 0; i < m_current && found < 0; ++i) {
            probe.setHostName(m_nodes[i].host);
            probe.setPort(m_nodes[i].port);
            if (!probe.open())
                continue;
            QSqlQuery q(probe);
            // No row means the server has no such status, which counts as ready, as it does in
            // setUpSession.
            if (q.exec(QStringLiteral("SHOW GLOBAL STATUS LIKE 'wsrep_ready'")) &&
                (!q.next() || q.value(1).toString() == QLatin1String("ON")))
                found = i;
            q.finish();
            probe.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return found;
}

void CentralConnection::goBackIfPreferredAnswers() {
    // Changing nodes would throw away an open transaction, so that case waits; at index 0 there is
    // no better node.
    if (m_current <= 0 || m_nodes.size() <= 1 || inTransaction())
        return;
    if (m_sinceReturnCheck.isValid() && m_sinceReturnCheck.elapsed() < m_returnCheckMs)
        return;
    // Restarted before the probe, so that when no preferred node answers, the next try also waits
    // m_returnCheckMs.
    m_sinceReturnCheck.start();
    const int preferred = preferredAnswering();
    if (preferred < 0)
        return;
    // One QSqlDatabase serves both nodes, so the working link has to go before the other can open.
    // Should openLink below fail as well, its error reaches the caller of ensureOpen.
    closeLink();
    useNode(preferred);
    try {
        attemptLink();
        m_current = preferred;
    } catch (const DbError &) {
        // Gone again between the probe and now: the list's order decides.
        openLink();
    }
    m_sinceReturnCheck.start();
}

void CentralConnection::setDatabaseName(const QString &name) {
    database().setDatabaseName(name);
}

void CentralConnection::setCredentials(const QString &user, const QString &password) {
    QSqlDatabase db = database();
    db.setUserName(user);
    db.setPassword(password);
}

// For example, ANSI_QUOTES,STRICT_TRANS_TABLES is framed as ,ANSI_QUOTES,STRICT_TRANS_TABLES, then
// cut to ,STRICT_TRANS_TABLES, and trimmed to STRICT_TRANS_TABLES. Without ANSI_QUOTES the server
// reads double quotes as string quotes.
QString CentralConnection::sessionModeStatement() {
    // Comma-framed so that each name is replaced only as a whole entry.
    return QStringLiteral("SET SESSION sql_mode = TRIM(BOTH ',' FROM "
                          "REPLACE(REPLACE(REPLACE(CONCAT(',', @@SESSION.sql_mode, ','), "
                          "',ANSI,', ','), ',ANSI_QUOTES,', ','), ',ONLY_FULL_GROUP_BY,', ','))");
}

QString CentralConnection::sessionSortStatement() {
    return QStringLiteral("SET SESSION max_length_for_sort_data = 8192, "
                          "sort_buffer_size = 16777216");
}

void CentralConnection::setUpSession() {
    QSqlQuery q(database());
    const auto run = [&q](const QString &statement) {
        if (!q.exec(statement)) {
            // The error text is taken before finish() and the throw, while the query still holds
            // it. A refused statement counts as a failed connect.
            const DbError e(DbError::Connect, textOf(q.lastError()));
            q.finish();
            throw e;
        }
    };
    for (const QString &statement : {sessionModeStatement(), sessionSortStatement()})
        run(statement);
    if (m_nodes.size() <= 1)
        return;
    // A cluster's node that is joining, giving a snapshot or cut off from
    // the majority takes logins but refuses statements: the next one serves.
    // A server that is no cluster node has no such status.
    run(QStringLiteral("SHOW GLOBAL STATUS LIKE 'wsrep_ready'"));
    // No row gives ready true and node false; a row with anything but ON gives ready false.
    const bool node = q.next();
    const bool ready = !node || q.value(1).toString() == QLatin1String("ON");
    q.finish();
    if (!ready)
        throw DbError(DbError::Connect, QStringLiteral("The cluster node is not ready"));
    // Makes reads on this node wait until it has applied the cluster's earlier writes, at the
    // price of slower reads.
    if (node && m_causalReads)
        run(QStringLiteral("SET SESSION wsrep_sync_wait = 1"));
}

void CentralConnection::ensureOpen() {
    if (!isOpen()) {
        openLink();
        return;
    }
    // A link used within m_idleCheckMs is taken as alive, which spares a round trip before each
    // statement. A timer that was never started skips the check too.
    if (!m_idle.isValid() || m_idle.elapsed() < m_idleCheckMs)
        return;
    goBackIfPreferredAnswers();
    QSqlQuery probe(database());
    if (probe.exec(QStringLiteral("DO 1"))) {
        m_idle.restart();
        return;
    }
    const QSqlError err = probe.lastError();
    probe.finish();
    if (!isLinkLost(err))
        return; // the statement itself will report whatever is wrong
    closeLink();
    // Set before openLink, so that the round starts at the node after the lost one.
    if (m_nodes.size() > 1)
        m_lost = m_current;
    try {
        openLink();
    } catch (const DbError &) {
        emit lost();
        throw;
    }
    // The link is a new session now: temporary tables and session variables of the old one are
    // gone.
    emit recovered();
}

bool CentralConnection::isLinkLost(const QSqlError &error) const {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    // The driver gives the code as text; an empty or non-numeric one is not taken for a loss.
    if (!ok)
        return false;
    switch (code) {
    case 2006: // server has gone away
    case 2013: // lost connection during query
    case 2055: // lost connection (extended)
    case 1927: // connection was killed (MariaDB)
    case 4031: // disconnected for inactivity (MySQL 8)
        return true;
    case 1047: // a cluster node that is not ready (unknown command elsewhere)
        return m_nodes.size() > 1;
    default:
        return false;
    }
}

bool CentralConnection::readsTextDirectly() const {
    return m_directFetch && mysqlfetch::available();
}

qint64 CentralConnection::sessionId() {
    // Does not open the link: 0 stands for a closed link or a failed query.
    if (!isOpen())
        return 0;
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("SELECT CONNECTION_ID()")) || !q.next()) {
        noteStatementError(q.lastError());
        return 0;
    }
    // The server has just answered, so the idle period starts afresh.
    m_idle.restart();
    return q.value(0).toLongLong();
}

} // namespace tovirel::db
