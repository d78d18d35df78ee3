/*
 * Reads back, from the server's general log table, what a program under test sent. start() turns
 * the log on and mark() takes the server's time as the lower bound; count() and last() then put
 * the condition built by where() behind an aggregate query. Both switch the log on again first,
 * once start() has been called.
 */
#include "ServerLog.h"

#include <QSqlRecord>

namespace tovirel::test {

bool ServerLog::start() {
    m_started = true;
    // The output is set first, so that logging goes to the table from the moment it is on.
    if (!m_db.exec(QStringLiteral("SET GLOBAL log_output = 'TABLE'")) ||
        !m_db.exec(QStringLiteral("SET GLOBAL general_log = 1"))) {
        m_error = m_db.errorString();
        return false;
    }
    return mark();
}

bool ServerLog::mark() {
    if (m_started && !m_db.exec(QStringLiteral("SET GLOBAL general_log = 1"))) {
        m_error = m_db.errorString();
        return false;
    }
    // The server's own clock, to the microsecond and as text, so it compares with event_time
    // whatever the test's clock says.
    m_since = m_db.scalar(QStringLiteral("SELECT CAST(NOW(6) AS CHAR)")).toString();
    if (m_since.isEmpty()) {
        m_error = QStringLiteral("the server's clock cannot be read: ") + m_db.errorString();
        return false;
    }
    return true;
}

QString ServerLog::where(const QString &like, qint64 session, Kind kind,
                         const QStringList &also) const {
    // Both values go in with one arg() call, so a %1 or %2 inside the pattern is not taken for a
    // placeholder.
    QString w = QStringLiteral("event_time >= %1 AND CAST(argument AS CHAR) LIKE %2 AND "
                               "CAST(argument AS CHAR) NOT LIKE '%general_log%'")
                    .arg(sqlString(m_since), sqlString(like));
    for (const QString &pattern : also)
        w += QStringLiteral(" AND CAST(argument AS CHAR) LIKE %1").arg(sqlString(pattern));
    // With session 40, threads 40 and 43 count if each has a Connect entry for the account. The
    // subquery has no time bound, so connections logged before mark() still qualify.
    if (session > 0 && !m_account.isEmpty())
        w += QStringLiteral(" AND thread_id >= %1 AND thread_id IN (SELECT thread_id FROM "
                            "mysql.general_log WHERE command_type = 'Connect' AND "
                            "CAST(argument AS CHAR) LIKE %2)")
                 .arg(session)
                 .arg(sqlString(m_account + QStringLiteral("@%")));
    else if (session > 0)
        w += QStringLiteral(" AND thread_id = %1").arg(session);
    if (kind == Kind::Ran)
        w += QStringLiteral(" AND command_type IN ('Query', 'Execute')");
    return w;
}

void ServerLog::keepOn() const {
    if (m_started)
        m_db.exec(QStringLiteral("SET GLOBAL general_log = 1"));
}

int ServerLog::count(const QString &like, qint64 session, Kind kind,
                     const QStringList &also) const {
    keepOn();
    const QVariant n = m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM mysql.general_log WHERE ") +
                                   where(like, session, kind, also));
    // COUNT(*) yields a row even for no match, so an invalid value means the query failed.
    return n.isValid() ? n.toInt() : -1;
}

QDateTime ServerLog::last(const QString &like, qint64 session, Kind kind,
                          const QStringList &also) const {
    keepOn();
    // MAX over no rows is NULL, which becomes an invalid QDateTime, as does an error.
    return m_db
        .scalar(QStringLiteral("SELECT MAX(event_time) FROM mysql.general_log WHERE ") +
                where(like, session, kind, also))
        .toDateTime();
}

QList<qint64> ServerLog::sessions(const QString &user) const {
    QList<QSqlRecord> rows;
    if (!m_db.select(QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST "
                                    "WHERE USER = %1 ORDER BY ID")
                         .arg(sqlString(user)),
                     &rows))
        return {-1};
    QList<qint64> ids;
    for (const QSqlRecord &r : rows)
        ids << r.value(0).toLongLong();
    return ids;
}

qint64 ServerLog::firstSession(const QString &user) const {
    // An empty list and the error's -1 both end as 0, which count() and last() take as no session
    // limit.
    const qint64 id = sessions(user).value(0, 0);
    return id > 0 ? id : 0;
}

} // namespace tovirel::test
