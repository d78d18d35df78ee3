// Shared pieces of the loader's database tests: till log lines, a log folder
// with its scratch database, and one load cycle on a central connection.
#pragma once

#include "TestMysql.h"
#include "database/CentralConnection.h"
#include "database/SqliteConnection.h"
#include "settings/AnsiCodec.h"
#include "workers/loader/LoadCycle.h"
#include "workers/loader/LogFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace tovirel::test::loader {

// The loader tests' central database: the reference schema with the ninth
// column of cheques under another name, as a chain's own table may have it.
// No statement of the loader names that column, so none may depend on its
// name; one that does fails every test here.
inline const QString kChainTillColumn = QStringLiteral("KassaNumber");
inline QString chainTillColumnStatement() {
    return QStringLiteral("ALTER TABLE cheques RENAME COLUMN kassa_num TO ") + kChainTillColumn;
}
inline bool createChainSchema(TestMysql &m, const QString &tag) {
    return m.create(tag) && m.exec(chainTillColumnStatement());
}

// Log lines as the till writes them; the fields the loader ignores hold
// whatever the till puts there.
inline QString logStamp(const QDateTime &t) {
    return t.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}
inline QString productLine(qint64 trun, const QDateTime &t, qint64 cheque, const QString &code,
                           const QString &price, const QString &quantity, int type = 11) {
    return QStringLiteral("%1;%2;%3;1;%4;0;'%5';Товар;%6;%7;0")
        .arg(trun)
        .arg(logStamp(t))
        .arg(type)
        .arg(cheque)
        .arg(QString(code).replace(QLatin1Char('\''), QStringLiteral("''")), price, quantity);
}
inline QString closingLine(qint64 trun, const QDateTime &t, qint64 cheque, const QString &sum) {
    return QStringLiteral("%1;%2;55;1;%3;0;;;0;0;%4")
        .arg(trun)
        .arg(logStamp(t))
        .arg(cheque)
        .arg(sum);
}

// A log folder and scratch database in a temporary folder, and a cycle for
// one pharmacy and till on its own central connection.
class CycleFixture {
public:
    ~CycleFixture() {
        m_cycle.reset();
        m_central.reset();
        m_scratch.reset();
    }

    bool init(const QString &host, int port, const QString &database, const QString &user,
              const QString &password, const QString &apt, const QString &kassa) {
        if (!m_dir.isValid() || !QDir(m_dir.path()).mkdir(QStringLiteral("logs")))
            return false;
        m_scratch = std::make_unique<db::SqliteConnection>();
        m_scratch->setFile(m_dir.filePath(QStringLiteral("temp.sqlite")));
        m_central = std::make_unique<db::CentralConnection>();
        m_central->setServer(host, port);
        m_central->setDatabaseName(database);
        m_central->setCredentials(user, password);
        m_apt = apt;
        m_kassa = kassa;
        configure(logFolder());
        return true;
    }
    // A cycle with another log folder setting, relative ones taken from
    // programFolder().
    void configure(const QString &folder) {
        m_cycle = std::make_unique<tovirel::loader::LoadCycle>(
            tovirel::loader::LoaderConfig{m_apt, m_kassa, folder, programFolder()}, *m_scratch,
            *m_central);
    }

    QString programFolder() const { return m_dir.path(); }
    QString logFolder() const { return m_dir.filePath(QStringLiteral("logs")); }
    QString logPath(const QDate &day) const {
        return QDir(logFolder()).filePath(tovirel::loader::logFileName(day));
    }
    db::CentralConnection &central() { return *m_central; }
    tovirel::loader::LoadCycle &cycle() { return *m_cycle; }

    // Writes the day's log in the till's code page, CR LF after every line;
    // `unfinished` is appended without a line end, as the till leaves a line
    // it is still writing.
    bool writeLog(const QDate &day, const QStringList &lines, const QString &unfinished = {}) {
        return writeLogBytes(day, cp1251Log(lines, unfinished));
    }
    bool writeLogBytes(const QDate &day, const QByteArray &bytes) {
        QFile f(logPath(day));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    static QByteArray cp1251Log(const QStringList &lines, const QString &unfinished = {}) {
        QByteArray bytes;
        for (const QString &l : lines)
            bytes += toCp1251(l) + "\r\n";
        return bytes + toCp1251(unfinished);
    }
    bool appendLog(const QDate &day, const QByteArray &bytes) {
        QFile f(logPath(day));
        return f.open(QIODevice::WriteOnly | QIODevice::Append) && f.write(bytes) == bytes.size();
    }

    tovirel::loader::CycleOutcome run(const QDateTime &now,
                                      const std::function<bool()> &stop = {}) {
        return m_cycle->run(now, stop);
    }

    static QByteArray toCp1251(const QString &s) { return tovirel::toAnsi(s); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<db::SqliteConnection> m_scratch;
    QString m_apt;
    QString m_kassa;
    std::unique_ptr<db::CentralConnection> m_central;
    std::unique_ptr<tovirel::loader::LoadCycle> m_cycle;
};

} // namespace tovirel::test::loader
