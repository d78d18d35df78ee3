#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace tovirel::db {

class Connection;

// What tells whether a table has changed since its rows were read, at a
// fraction of reading them again.
//
// The server's own last-change time of the table (UPDATE_TIME) answers in
// well under a millisecond, but only to the second, and only while the
// server holds the table's definition in memory: after a restart or an
// eviction it is NULL. A stamp is therefore trusted alone only when the last
// change lies at least two seconds before the server's clock at the time the
// rows were read, so that a change in the same second as the read cannot hide
// behind an equal time. Otherwise (a recent or unknown change time) the
// table's checksum is taken as well, which reads the whole table on the server
// (about 30 ms at 100,000 rows) but sends nothing back. A stamp from another
// server, database or table definition (CREATE_TIME) never matches, and a
// server whose change times are cached (MySQL's statistics expiry) or a
// stamp that cannot be read at all always means "read again".
struct TableStamp {
    QString node;       // server host, port and database
    QVariant created;   // CREATE_TIME
    QVariant updated;   // UPDATE_TIME, invalid when NULL
    QDateTime now;      // the server's clock when the stamp was read
    QVariant checksum;  // CHECKSUM TABLE, when it was needed
    bool valid = false; // read from a server whose change times can be trusted

    // The stamp's statements, one line each; %1 is the table name.
    static QString metaStatement();
    static QString checksumStatement(const QString &table);

    // Reads the stamp of table (a plain name of the connection's database)
    // on an open connection; takes the checksum when the change time alone
    // cannot be trusted, or always when withChecksum. Throws DbError.
    static TableStamp read(Connection *connection, const QString &table, bool withChecksum = false);

    // The change time alone proves that nothing changed after these rows
    // were read.
    bool settled() const;
    // Rows read under before are still current when the table has this
    // stamp now. A stamp read without a checksum, compared with one that
    // had needed it, says false: read() is then called withChecksum.
    bool sameAs(const TableStamp &before) const;
    // Whether comparing with before needs this stamp's checksum.
    bool needsChecksumFor(const TableStamp &before) const;
};

} // namespace tovirel::db
