#include "workers/watcher/TillTable.h"

#include "database/Query.h"
#include "database/SqliteConnection.h"
#include "platform/FileIdentity.h"

#include <QFile>

namespace tovirel::watcher {

namespace {

// Both by the key, so that SQLite reads one row from either end of it
// rather than the table.
const QString kFirstLine = QStringLiteral(
    "select `Код`,`НомерЧека`,`КодТовара` from Kassir5_TempTransactions where `ТипТранзакции` "
    "= 11 order by `Код` limit 1");
const QString kNewestLine = QStringLiteral(
    "select `Код`,`НомерЧека`,`КодТовара` from Kassir5_TempTransactions where `ТипТранзакции` "
    "= 11 order by `Код` desc limit 1");

std::optional<logic::TillLine> lineOf(db::Query &q) {
    q.open();
    if (q.recordCount() == 0)
        return std::nullopt;
    return logic::TillLine{q.value(0, 0).toLongLong(), q.value(0, 1).toLongLong(),
                           q.value(0, 2).toString()};
}

} // namespace

// On Linux the file of the last call is kept open: a file system may give a
// deleted file's inode to the next file made, and an open file's inode is
// not free. Windows keeps a file's index for as long as the file lives, and a
// handle kept open would stop the till from making its file anew.
struct TillTable::Held {
    QFile file;
};

TillTable::TillTable(const QString &file, int busyTimeoutMs)
    : m_db(std::make_unique<db::SqliteConnection>()), m_file(file) {
    m_db->setFile(file);
    m_db->setReadOnly(true);
    m_db->setBusyTimeoutMs(busyTimeoutMs);
    m_first = std::make_unique<db::Query>(m_db.get());
    m_first->addSql(kFirstLine);
    m_newest = std::make_unique<db::Query>(m_db.get());
    m_newest->addSql(kNewestLine);
}

TillTable::~TillTable() {
    m_first.reset();
    m_newest.reset();
    m_db.reset();
}

TillTable::Ends TillTable::read() {
    Ends ends;
    try {
        ends.first = lineOf(*m_first);
        if (ends.first)
            ends.newest = lineOf(*m_newest);
    } catch (...) {
        m_db->close();
        throw;
    }
    m_db->close();
    return ends;
}

bool TillTable::replaced() {
    const QByteArray now = fileIdentity(m_file);
    if (now.isEmpty())
        return false;
    if (now == m_identity)
        return false;
    const bool other = !m_identity.isEmpty();
    m_identity = now;
#ifndef Q_OS_WIN
    // What is held open is what is compared with next time.
    m_held = std::make_unique<Held>();
    m_held->file.setFileName(m_file);
    if (m_held->file.open(QIODevice::ReadOnly)) {
        const QByteArray held = fileIdentity(m_held->file);
        if (!held.isEmpty())
            m_identity = held;
    } else {
        m_held.reset();
    }
#endif
    return other;
}

} // namespace tovirel::watcher
