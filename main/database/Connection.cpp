/*
 * Holds one named Qt SQL connection for the life of the object, with the queries that use it.
 * Opening runs through attemptLink(), and a DbError from there is both signalled and thrown.
 * Failed statements go to noteStatementError(), which tells a lost link from an ordinary error
 * and, outside a transaction, tries to take over before it reports the loss. A driver may be
 * loaded beforehand on a separate thread, which the constructor waits for.
 */
#include "database/Connection.h"

#include "database/Query.h"

#include <QAtomicInteger>
#include <QSqlError>

#include <mutex>
#include <thread>

namespace tovirel::db {
namespace {

QString nextConnectionName(const QString &kind) {
    // One counter for all kinds keeps the names distinct; it is atomic because the preload thread
    // draws from it too.
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("tovirel-%1-%2").arg(kind).arg(counter.fetchAndAddRelaxed(1) + 1);
}

} // namespace

void prepareDrivers() {
    QSqlDatabase::drivers();
}

namespace {
std::mutex g_preloadMutex;
std::thread g_preload;
} // namespace

void preloadDriver(const QString &driver) {
#ifdef Q_OS_WIN
    Q_UNUSED(driver);
#else
    prepareDrivers();
    const std::lock_guard lock(g_preloadMutex);
    // A finished thread stays joinable until joined, so this also stops a second preload after the
    // first is done; assigning over a joinable thread would end the program.
    if (g_preload.joinable())
        return;
    g_preload = std::thread([driver] {
        const QString name = nextConnectionName(QStringLiteral("preload"));
        QSqlDatabase::addDatabase(driver, name);
        QSqlDatabase::removeDatabase(name);
    });
#endif
}

void waitForDriverPreload() {
    const std::lock_guard lock(g_preloadMutex);
    if (g_preload.joinable())
        g_preload.join();
}

Connection::Connection(const QString &driver, const QString &kind, QObject *parent)
    : QObject(parent), m_name(nextConnectionName(kind)) {
    waitForDriverPreload();
    QSqlDatabase::addDatabase(driver, m_name);
}

Connection::~Connection() {
    close();
    for (Query *q : std::as_const(m_queries))
        q->m_connection = nullptr;
    m_queries.clear();
    {
        // The handle must be gone before removeDatabase(), hence the inner scope; false keeps the
        // lookup from opening the link.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QString Connection::textOf(const QSqlError &e) {
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

QSqlDatabase Connection::database() const {
    return QSqlDatabase::database(m_name, false);
}

bool Connection::isOpen() const {
    return database().isOpen();
}

void Connection::closeLink() {
    m_abort.withdraw();
    database().close();
}

void Connection::openLink() {
    try {
        attemptLink();
    } catch (const DbError &e) {
        emit error(e);
        throw;
    }
}

void Connection::attemptLink() {
    m_inTransaction = false;
    QSqlDatabase db = database();
    const auto fail = [&](const QString &text) {
        const DbError e(DbError::Connect, text);
        db.close();
        throw e;
    };
    const QString aborted = QStringLiteral("The connection was ended by the program");
    if (m_abort.aborted())
        fail(aborted);
    if (!db.open())
        fail(textOf(db.lastError()));
    // An abort may also come while open() runs, so a refusal here is reported as one.
    if (!m_abort.publish(db))
        fail(aborted);
    try {
        setUpSession();
    } catch (const DbError &) {
        // Without this, isOpen() would stay true and open() would accept a session that was not
        // set up.
        closeLink();
        throw;
    }
    m_idle.restart();
}

void Connection::open() {
    if (!isOpen())
        openLink();
}

void Connection::ensureOpen() {
    open();
}

void Connection::close() {
    if (m_closing)
        return;
    m_closing = true;
    // Copy: a query's closed() handler may create or destroy queries.
    const QList<Query *> queries = m_queries;
    // An earlier handler may have destroyed a query in the copy, so membership is tested before
    // the pointer is used.
    for (Query *q : queries)
        if (m_queries.contains(q) && !q->keptOnDisconnect() && !q->keepsRows())
            q->close();
    const bool wasOpen = isOpen();
    if (wasOpen)
        closeLink();
    m_closing = false;
    if (wasOpen)
        emit afterDisconnect();
}

bool Connection::noteStatementError(const QSqlError &err) {
    if (!isLinkLost(err))
        return false;
    // A transaction's earlier statements are lost with the link, so another link could not carry
    // it on.
    const bool inTransaction = m_inTransaction;
    closeLink();
    m_inTransaction = false;
    // Outside a transaction another server may take the link over; then
    // nobody needs to hear of the loss, and a read may be sent again.
    if (!inTransaction && takeOver()) {
        m_tookOver = true;
        return true;
    }
    emit error(DbError(DbError::Connect, textOf(err)));
    emit lost();
    return true;
}

void Connection::transaction() {
    ensureOpen();
    QSqlDatabase db = database();
    if (!db.transaction()) {
        // Copied first, because noteStatementError() may close the link and change the last error.
        const QSqlError err = db.lastError();
        noteStatementError(err);
        throw DbError(DbError::Execute, textOf(err), err.nativeErrorCode().toInt());
    }
    m_inTransaction = true;
    m_idle.restart();
}

void Connection::commit() {
    QSqlDatabase db = database();
    if (!db.isOpen())
        throw DbError(DbError::Execute, QStringLiteral("Connection is closed"));
    // Cleared first, so a link lost during the commit may be taken over; the caller still gets the
    // exception.
    m_inTransaction = false;
    if (!db.commit()) {
        const QSqlError err = db.lastError();
        noteStatementError(err);
        throw DbError(DbError::Execute, textOf(err), err.nativeErrorCode().toInt());
    }
    m_idle.restart();
}

void Connection::rollback() {
    m_inTransaction = false;
    QSqlDatabase db = database();
    // A failure is not thrown: a lost link ends the transaction anyway.
    if (db.isOpen() && !db.rollback())
        noteStatementError(db.lastError());
}

void Connection::attach(Query *query) {
    if (!m_queries.contains(query))
        m_queries.append(query);
}

void Connection::detach(Query *query) {
    m_queries.removeAll(query);
}

} // namespace tovirel::db
