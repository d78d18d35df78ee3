#pragma once

#include "database/Connection.h"

namespace tovirel {
struct AccountingSettings;
}

namespace tovirel::db {

// A connection through the ODBC driver manager: the accounting database,
// which the program only reads.
//
// It opens on first use and stays open until close(). Texts read through it
// lose their trailing blanks and keep their leading ones (the accounting
// database keeps codes right-aligned in fixed-width columns, and every
// comparison the program makes relies on that), and a column's name is read
// up to its first NUL, where some drivers garble non-ASCII names.
class OdbcConnection : public Connection {
    Q_OBJECT
public:
    explicit OdbcConnection(QObject *parent = nullptr);

    // Takes effect at the next open.
    void setSettings(const AccountingSettings &settings);
    void setConnectionString(const QString &text);
    QString connectionString() const;

    // The connection string of the settings: `connection` as it stands when
    // set, else DRIVER, SERVER, DATABASE, UID and PWD, each value braced
    // when it holds a character that would end it.
    static QString connectionString(const AccountingSettings &settings);

    // How long opening waits for the server (seconds, 10 unless set).
    void setConnectTimeoutS(int seconds);
    // The connect time-out and how long any request on the link may wait for
    // the server (seconds; 0: the driver's own, which is none). setSettings
    // sets the settings' time-out. Take effect at the next open.
    void setTimeouts(int connectS, int requestS);

    // Statements go to the accounting server as written. Only where the
    // connection string names the SQLite ODBC driver (the test and demo
    // stand-in for that server) are the two forms SQLite cannot run
    // rewritten: the "(nolock)" table hints are dropped and
    // CAST(LEFT(x, 8) as DateTime) of a "yyyymmdd" key becomes that day's
    // date as "yyyy-mm-dd".
    QString statementText(const QString &text) const override;
    bool rewritesForSqlite() const { return m_sqliteDialect; }
    static QString sqliteDialect(const QString &text);

protected:
    bool isLinkLost(const QSqlError &error) const override;

private:
    bool m_sqliteDialect = false;
};

} // namespace tovirel::db
