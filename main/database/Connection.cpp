#include "database/Connection.h"

#include "database/Query.h"
#include "settings/CentralSettings.h"

#include <QAtomicInteger>
#include <QSqlError>
#include <QSqlQuery>

namespace tovirel::db {
namespace {

constexpr int kDefaultConnectTimeoutS = 10;

QString nextConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("tovirel-central-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

QString textOf(const QSqlError &e) {
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

} // namespace

Connection::Connection(QObject *parent) : QObject(parent), m_name(nextConnectionName()) {
    QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
    setConnectTimeoutS(kDefaultConnectTimeoutS);
}

void Connection::setConnectTimeoutS(int seconds) {
    database().setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(seconds));
}

Connection::~Connection() {
    close();
    for (Query *q : std::as_const(m_queries))
        q->m_connection = nullptr;
    m_queries.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase Connection::database() const {
    return QSqlDatabase::database(m_name, false);
}

void Connection::setSettings(const CentralSettings &settings) {
    setServer(settings.server, settings.port);
    setDatabaseName(settings.database);
    setCredentials(settings.user, settings.password);
}

void Connection::setServer(const QString &host, int port) {
    QSqlDatabase db = database();
    db.setHostName(host);
    db.setPort(port);
}

void Connection::setDatabaseName(const QString &name) {
    database().setDatabaseName(name);
}

void Connection::setCredentials(const QString &user, const QString &password) {
    QSqlDatabase db = database();
    db.setUserName(user);
    db.setPassword(password);
}

bool Connection::isOpen() const {
    return database().isOpen();
}

QString Connection::sessionModeStatement() {
    // Comma-framed so that each name is replaced only as a whole entry.
    return QStringLiteral("SET SESSION sql_mode = TRIM(BOTH ',' FROM "
                          "REPLACE(REPLACE(REPLACE(CONCAT(',', @@SESSION.sql_mode, ','), "
                          "',ANSI,', ','), ',ANSI_QUOTES,', ','), ',ONLY_FULL_GROUP_BY,', ','))");
}

void Connection::closeLink() {
    m_abort.withdraw();
    database().close();
}

void Connection::applySession() {
    QSqlQuery q(database());
    if (!q.exec(sessionModeStatement())) {
        const DbError e(DbError::Connect, textOf(q.lastError()));
        q.finish();
        closeLink();
        emit error(e);
        throw e;
    }
}

void Connection::openLink() {
    QSqlDatabase db = database();
    const auto fail = [&](const QString &text) {
        const DbError e(DbError::Connect, text);
        db.close();
        emit error(e);
        throw e;
    };
    const QString aborted = QStringLiteral("The connection was ended by the program");
    if (m_abort.aborted())
        fail(aborted);
    if (!db.open())
        fail(textOf(db.lastError()));
    if (!m_abort.publish(db))
        fail(aborted);
    applySession();
    m_idle.restart();
}

void Connection::open() {
    if (!isOpen())
        openLink();
}

void Connection::ensureOpen() {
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

void Connection::close() {
    if (m_closing)
        return;
    m_closing = true;
    // Copy: a query's closed() handler may create or destroy queries.
    const QList<Query *> queries = m_queries;
    for (Query *q : queries)
        if (m_queries.contains(q))
            q->close();
    const bool wasOpen = isOpen();
    if (wasOpen)
        closeLink();
    m_closing = false;
    if (wasOpen)
        emit afterDisconnect();
}

bool Connection::isLinkLost(const QSqlError &error) {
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

bool Connection::noteStatementError(const QSqlError &err) {
    if (!isLinkLost(err))
        return false;
    closeLink();
    emit error(DbError(DbError::Connect, textOf(err)));
    emit lost();
    return true;
}

void Connection::transaction() {
    ensureOpen();
    QSqlDatabase db = database();
    if (!db.transaction()) {
        const QSqlError err = db.lastError();
        noteStatementError(err);
        throw DbError(DbError::Execute, textOf(err));
    }
    m_idle.restart();
}

void Connection::commit() {
    QSqlDatabase db = database();
    if (!db.isOpen())
        throw DbError(DbError::Execute, QStringLiteral("Connection is closed"));
    if (!db.commit()) {
        const QSqlError err = db.lastError();
        noteStatementError(err);
        throw DbError(DbError::Execute, textOf(err));
    }
    m_idle.restart();
}

void Connection::rollback() {
    QSqlDatabase db = database();
    if (db.isOpen() && !db.rollback())
        noteStatementError(db.lastError());
}

qint64 Connection::sessionId() {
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

void Connection::attach(Query *query) {
    if (!m_queries.contains(query))
        m_queries.append(query);
}

void Connection::detach(Query *query) {
    m_queries.removeAll(query);
}

} // namespace tovirel::db
