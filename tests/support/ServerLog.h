// The private server's general log, kept in its table (mysql.general_log)
// while the object lives: the statements a program under test sent, read
// back by the test. The log is left on at the end: the server is the run's
// own, and putting the setting back would switch it off under another test
// of the run that is reading it.
//
//   ServerLog log(m_db);
//   QVERIFY2(log.start(), qPrintable(log.errorString()));
//   ...
//   QTRY_VERIFY(log.count(ServerLog::containing("'70003'"), session) > 0);
//
// The table keeps what earlier runs against the same server logged; only
// what came since start() (or the last mark()) counts, and never the log's
// own questions. The log is the server's, not this object's: whoever
// switches it off, the next start(), mark() or question switches it on again.
#pragma once

#include "TestMysql.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace tovirel::test {

class ServerLog {
public:
    explicit ServerLog(TestMysql &db) : m_db(db) {}
    ServerLog(const ServerLog &) = delete;
    ServerLog &operator=(const ServerLog &) = delete;

    // Turns the log on into its table and marks now; false, with
    // errorString(), when the server refuses.
    bool start();
    // From now on: what was logged before no longer counts. False when the
    // server's clock cannot be read.
    bool mark();
    const QString &errorString() const { return m_error; }
    // For a program that talks over several links of one account (the
    // window's and a worker's): with the account set, a session given to
    // count() and last() stands for that account's sessions from that one on.
    void setAccount(const QString &user) { m_account = user; }
    // With the account set, the session that stands for all of its sessions.
    static constexpr qint64 kAllSessions = 1;

    // Which statements a question is about.
    enum class Kind {
        Any,
        // Statements that ran: a prepare that only learns a result's
        // columns runs nothing.
        Ran,
    };

    // How many statements match the LIKE pattern (and every one of also,
    // when given); session > 0: that session's alone. -1 on error.
    int count(const QString &like, qint64 session = 0, Kind kind = Kind::Any,
              const QStringList &also = {}) const;
    // When the last of them was logged; invalid when none.
    QDateTime last(const QString &like, qint64 session = 0, Kind kind = Kind::Any,
                   const QStringList &also = {}) const;

    // A LIKE pattern for a statement holding text anywhere.
    static QString containing(const QString &text) { return '%' + text + '%'; }

    // The ids of user's sessions on the server, the oldest first; on error
    // {-1}, which is neither none nor any session.
    QList<qint64> sessions(const QString &user) const;
    // The oldest of them; 0 when there is none.
    qint64 firstSession(const QString &user) const;

private:
    // The log on again, should another test have switched it off.
    void keepOn() const;
    QString where(const QString &like, qint64 session, Kind kind, const QStringList &also) const;

    TestMysql &m_db;
    QString m_since;
    QString m_account;
    QString m_error;
    bool m_started = false;
};

} // namespace tovirel::test
