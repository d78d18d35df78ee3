#include "database/CentralConnection.h"

#include "database/MysqlFetch.h"
#include "settings/CentralSettings.h"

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
}

void CentralConnection::setConnectTimeoutS(int seconds) {
    setTimeouts(seconds, 0, 0);
}

void CentralConnection::setTimeouts(int connectS, int readS, int writeS) {
    m_connectS = connectS;
    m_readS = readS;
    m_writeS = writeS;
    applyOptions();
}

void CentralConnection::setCompressed(bool on) {
    m_compressed = on;
    applyOptions();
}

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
    setServer(settings.server, settings.port);
    setDatabaseName(settings.database);
    setCredentials(settings.user, settings.password);
}

void CentralConnection::copySettings(const CentralConnection &other) {
    const QSqlDatabase from = other.database();
    QSqlDatabase to = database();
    to.setHostName(from.hostName());
    to.setPort(from.port());
    to.setDatabaseName(from.databaseName());
    to.setUserName(from.userName());
    to.setPassword(from.password());
    to.setConnectOptions(from.connectOptions());
    m_connectS = other.m_connectS;
    m_readS = other.m_readS;
    m_writeS = other.m_writeS;
    m_compressed = other.m_compressed;
}

void CentralConnection::setServer(const QString &host, int port) {
    QSqlDatabase db = database();
    db.setHostName(host);
    db.setPort(port);
}

void CentralConnection::setDatabaseName(const QString &name) {
    database().setDatabaseName(name);
}

void CentralConnection::setCredentials(const QString &user, const QString &password) {
    QSqlDatabase db = database();
    db.setUserName(user);
    db.setPassword(password);
}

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
    for (const QString &statement : {sessionModeStatement(), sessionSortStatement()}) {
        if (!q.exec(statement)) {
            const DbError e(DbError::Connect, textOf(q.lastError()));
            q.finish();
            throw e;
        }
    }
}

void CentralConnection::ensureOpen() {
    if (!isOpen()) {
        openLink();
        return;
    }
    if (!m_idle.isValid() || m_idle.elapsed() < m_idleCheckMs)
        return;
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
    try {
        openLink();
    } catch (const DbError &) {
        emit lost();
        throw;
    }
    emit recovered();
}

bool CentralConnection::isLinkLost(const QSqlError &error) const {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    if (!ok)
        return false;
    switch (code) {
    case 2006: // server has gone away
    case 2013: // lost connection during query
    case 2055: // lost connection (extended)
    case 1927: // connection was killed (MariaDB)
    case 4031: // disconnected for inactivity (MySQL 8)
        return true;
    default:
        return false;
    }
}

bool CentralConnection::readsTextDirectly() const {
    return m_directFetch && mysqlfetch::available();
}

qint64 CentralConnection::sessionId() {
    if (!isOpen())
        return 0;
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("SELECT CONNECTION_ID()")) || !q.next()) {
        noteStatementError(q.lastError());
        return 0;
    }
    m_idle.restart();
    return q.value(0).toLongLong();
}

} // namespace tovirel::db
