/*
 * Reads a cheap fingerprint of one table and compares two of them to tell whether rows fetched
 * earlier are still current. read() fetches the change time first and pays for a checksum when
 * settled() rejects that time; sameAs() then tries the times before the checksums. A missing table
 * or server clock leaves valid false, which sameAs() never accepts.
 */
#include "database/TableStamp.h"

#include "database/Connection.h"
#include "database/DbError.h"

#include <QSqlError>
#include <QSqlQuery>

namespace tovirel::db {
namespace {

constexpr qint64 kSettledS = 2;

// A NULL column arrives as a valid QVariant holding a null value; folding it into an invalid one
// lets isValid() be the single test for NULL.
QVariant nullable(const QVariant &v) {
    return v.isNull() ? QVariant() : v;
}

} // namespace

QString TableStamp::metaStatement() {
    return QStringLiteral("SELECT UPDATE_TIME, CREATE_TIME, NOW(), @@hostname, @@port, DATABASE(), "
                          "@@version FROM information_schema.TABLES "
                          "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?");
}

QString TableStamp::checksumStatement(const QString &table) {
    return QStringLiteral("CHECKSUM TABLE `%1`").arg(table);
}

TableStamp TableStamp::read(Connection *connection, const QString &table, bool withChecksum) {
    connection->ensureOpen();
    QSqlQuery q(connection->database());
    q.setForwardOnly(true);
    const auto fail = [&] {
        const QSqlError e = q.lastError();
        connection->noteStatementError(e);
        throw DbError(DbError::Execute, e.databaseText().isEmpty() ? e.text() : e.databaseText());
    };
    if (!q.prepare(metaStatement()))
        fail();
    q.addBindValue(table);
    if (!q.exec())
        fail();
    TableStamp s;
    if (!q.next())
        return s; // no such table: nothing to trust
    s.updated = nullable(q.value(0));
    s.created = nullable(q.value(1));
    s.now = q.value(2).toDateTime();
    s.node = QStringLiteral("%1:%2/%3")
                 .arg(q.value(3).toString(), q.value(4).toString(), q.value(5).toString());
    // MySQL answers change times from a statistics cache that may be a day
    // old; only MariaDB's are live.
    s.valid = q.value(6).toString().contains(QLatin1String("MariaDB"), Qt::CaseInsensitive) &&
              s.now.isValid();
    q.finish();
    if (s.valid && (withChecksum || !s.settled())) {
        QSqlQuery c(connection->database());
        if (!c.exec(checksumStatement(table)))
            fail();
        if (c.next())
            s.checksum = nullable(c.value(1));
        if (!s.checksum.isValid())
            s.valid = false;
    }
    connection->noteStatementDone();
    return s;
}

bool TableStamp::settled() const {
    if (!valid || !updated.isValid())
        return false;
    // A change at 12:00:05 stamped at 12:00:06 gives 1 and is too fresh; stamped at 12:00:07 it
    // gives 2 and counts as settled.
    return updated.toDateTime().secsTo(now) >= kSettledS;
}

bool TableStamp::needsChecksumFor(const TableStamp &before) const {
    // Arises when a fresh change has aged: before took a checksum one second after it, while this
    // stamp, read a minute later, relied on the time alone.
    return before.valid && !before.settled() && !checksum.isValid();
}

bool TableStamp::sameAs(const TableStamp &before) const {
    if (!valid || !before.valid || node != before.node || created != before.created)
        return false;
    // No change committed after the earlier read can carry its change time,
    // which lay two seconds or more before that read began.
    if (before.settled() && updated.isValid() && updated == before.updated)
        return true;
    // Two missing checksums would compare equal, so both must exist.
    return before.checksum.isValid() && checksum.isValid() && checksum == before.checksum;
}

} // namespace tovirel::db
