#include "database/SqliteConnection.h"

#include <QSqlError>
#include <QSqlQuery>

namespace tovirel::db {
namespace {

// Placeholders in one statement: the limit of every SQLite library (newer
// ones take up to 32766). More would not pay either: the driver looks every
// parameter's name up among all of them, so a statement's binding costs the
// square of its placeholders.
constexpr int kMaxPlaceholders = 999;

} // namespace

SqliteConnection::SqliteConnection(QObject *parent)
    : Connection(QStringLiteral("QSQLITE"), QStringLiteral("sqlite"), parent) {
    setMaxPlaceholders(kMaxPlaceholders);
    applyOptions();
}

void SqliteConnection::setFile(const QString &path) {
    database().setDatabaseName(path);
}

QString SqliteConnection::file() const {
    return database().databaseName();
}

void SqliteConnection::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    applyOptions();
}

void SqliteConnection::setBusyTimeoutMs(int ms) {
    m_busyTimeoutMs = ms;
    applyOptions();
}

void SqliteConnection::applyOptions() {
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs);
    if (m_readOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    database().setConnectOptions(options);
}

void SqliteConnection::setUpSession() {
    if (!m_readOnly)
        return;
    // Said outright rather than left to the library's build: in exclusive
    // mode the first read would keep the file locked against its owner.
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("PRAGMA locking_mode = NORMAL"))) {
        const DbError e(DbError::Connect, textOf(q.lastError()));
        q.finish();
        throw e;
    }
}

} // namespace tovirel::db
