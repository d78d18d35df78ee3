#pragma once

#include "logic/TillWatch.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace tovirel::db {
class Query;
class SqliteConnection;
} // namespace tovirel::db

namespace tovirel::watcher {

// The till's table of temporary transactions as the watcher reads it: at
// each read only its first product line and its newest one, two rows by the
// key, however long the table has grown. The file is opened read-only for
// the read and closed after it, so that the till writes freely between reads.
//
// Belongs to the thread that creates it.
class TillTable {
public:
    // busyTimeoutMs: how long a read waits for the till's lock.
    TillTable(const QString &file, int busyTimeoutMs);
    ~TillTable();
    TillTable(const TillTable &) = delete;
    TillTable &operator=(const TillTable &) = delete;

    struct Ends {
        std::optional<logic::TillLine> first;  // the product line with the smallest key
        std::optional<logic::TillLine> newest; // the one with the largest
    };
    // Throws db::DbError (the file missing, locked, without the table).
    Ends read();

    // Whether the file under the name is another one than at the last call
    // (the till made its file anew between two reads, its keys starting
    // again); false at the first call, and when the file is not there.
    bool replaced();

private:
    std::unique_ptr<db::SqliteConnection> m_db;
    std::unique_ptr<db::Query> m_first;
    std::unique_ptr<db::Query> m_newest;
    QString m_file;
    QByteArray m_identity; // of the file at the last call; empty: none seen
    struct Held;
    std::unique_ptr<Held> m_held;
};

} // namespace tovirel::watcher
