// A scratch central database on the private MariaDB server of the test run.
//
// The server comes from the environment that scripts/test sets:
// TOVIREL_TEST_MYSQL_HOST, _PORT, _USER (required), _PASSWORD (may be empty),
// _SOCKET (optional). Without them create() fails with a message that says
// so; a database test never passes by skipping.
//
//   TestMysql m;
//   QVERIFY2(m.create(), qPrintable(m.errorString()));   // schema applied
//   QVERIFY2(m.runScript("insert into apteki values (1,'Самара, ул. Ленина 12','','')"),
//            qPrintable(m.errorString()));
//   QSqlQuery q(m.db());
//
// Each object owns one uniquely named database, its connections and the
// accounts it created; the destructor drops them all.
#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace tovirel::test {

struct MysqlServer {
    QString host;
    int port = 0;
    QString socket;
    QString user;
    QString password;

    // Reads the TOVIREL_TEST_MYSQL_* variables; false with *error when the
    // required ones are missing.
    static bool fromEnvironment(MysqlServer *server, QString *error);
};

class TestMysql {
public:
    TestMysql();
    ~TestMysql();
    TestMysql(const TestMysql &) = delete;
    TestMysql &operator=(const TestMysql &) = delete;

    // Creates the database, named after tag (e.g. the test class) plus a
    // unique suffix, and applies db/central.sql unless withSchema is false.
    bool create(const QString &tag = {}, bool withSchema = true);

    const QString &errorString() const { return m_error; }
    const QString &databaseName() const { return m_database; }
    const MysqlServer &server() const { return m_server; }

    // The administrator's QMYSQL connection to the scratch database.
    QSqlDatabase db() const;

    // A further QMYSQL connection to the scratch database under its own
    // unique name, e.g. as the application's user. Invalid (and errorString()
    // set) when it cannot be opened. Removed by the destructor.
    QSqlDatabase connect(const QString &user, const QString &password,
                         const QString &connectOptions = {});

    // One statement on db().
    bool exec(const QString &statement);
    // The rows of one statement on db(); false on error.
    bool select(const QString &statement, QList<QSqlRecord> *rows);
    // The first column of the first row; invalid on error or no row.
    QVariant scalar(const QString &statement);

    // Several statements in the scratch database, from workingDir (for LOAD
    // DATA LOCAL with relative paths), in a session of their own, stopping at
    // the first error.
    bool runScript(const QString &sql, const QString &workingDir = {});
    bool runScriptFile(const QString &path, const QString &workingDir = {});

    // How runScript() runs a script: through the command-line client, as an
    // administrator runs it; or statement by statement over a QMYSQL
    // connection of its own, where a Windows program cannot drive the
    // client (under Wine it starts a Unix program, but without its standard
    // input, output or exit code). The default is the client, except on
    // Windows.
    enum class ScriptRunner { Client, Connection };
    static ScriptRunner defaultScriptRunner();
    void setScriptRunner(ScriptRunner runner) { m_runner = runner; }

    // Generates the demo chain (once per size, seed and day, kept in the
    // temporary folder and shared between tests) and loads it.
    bool loadDemo(int products, quint64 seed = 1);

    // Creates an account with the application's rights (db/grants.sql) on
    // the scratch database; its name and password come back.
    bool createAppUser(QString *user, QString *password);

    static QString centralSchemaPath();
    static QString grantsPath();

private:
    bool fail(const QString &message);
    QStringList clientArguments() const;
    bool runScriptWithClient(const QString &sql, const QString &workingDir);
    bool runScriptOnConnection(const QString &sql, const QString &workingDir);
    QSqlDatabase addConnection(const QString &database, const QString &user,
                               const QString &password, const QString &options);

    MysqlServer m_server;
    QString m_database;
    QString m_adminConnection; // to the server, no database: creates and drops
    QString m_connection;      // to the scratch database
    QStringList m_extraConnections;
    QStringList m_accounts; // 'user'@'%' literals to drop
    QString m_error;
    ScriptRunner m_runner = defaultScriptRunner();
};

// A script's statements as the command-line client sends them: split at
// semicolons outside quotes, back-quoted names and comments; comments
// dropped (but the executable /*! ... */ kind), blanks around a statement
// trimmed, empty statements left out.
QStringList splitSqlScript(const QString &script);

// Puts a value into SQL text as a string literal (the server's default mode:
// backslash escapes).
QString sqlString(const QString &value);

} // namespace tovirel::test
