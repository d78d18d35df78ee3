// The SQLite and ODBC kinds of connection with the one query class: real
// SQLite files, and the real unixODBC driver manager with the SQLite ODBC
// driver standing in for the accounting server.
#include "OdbcFilePath.h"
#include "database/OdbcConnection.h"
#include "database/Query.h"
#include "database/SqliteConnection.h"
#include "settings/AccountingSettings.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace tovirel;
using namespace tovirel::db;

namespace {

// Starts a fresh statement each time: tests run several statements through one Query, and without
// clearSql the new lines would be added after the old ones.
void setLines(Query &q, const QStringList &lines) {
    q.clearSql();
    for (const QString &l : lines)
        q.addSql(l);
}

// Uses a Query of its own, so a query the caller holds on the same connection keeps its rows. It
// also serves as the "next use" that opens a closed connection. The table name is joined into the
// SQL as it is, so pass fixed names only.
int countRows(Connection &c, const QString &table) {
    Query q(&c);
    setLines(q, {QStringLiteral("select count(*) as n from ") + table});
    q.open();
    return q.value(QStringLiteral("n")).toInt();
}

// The SQLite ODBC driver as the driver manager knows it (odbcinst.ini).
const QString kOdbcDriver = QStringLiteral("SQLite3");

// Fills the separate parts and leaves `connection` alone, so the connection string is put together
// from these parts until a test sets `connection` itself.
AccountingSettings odbcSettings(const QString &file) {
    AccountingSettings s;
    s.driver = kOdbcDriver;
    s.server = QStringLiteral("127.0.0.1");
    s.database = file;
    s.user = QStringLiteral("tovirel");
    s.password = QStringLiteral("tuqvex");
    return s;
}

} // namespace

// Qt Test runs initTestCase first, then the other slots in the order declared; a slot ending in
// _data only feeds the test of the same name. The tests share the goods table in m_till and expect
// two rows in it, so a test that adds a row must take it out again.
class TestConnections : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_till; // a file another program owns and writes

private slots:
    void initTestCase();
    void sqliteReadWrite();
    void sqliteBatchInsert();
    void sqliteReadOnlyRefusesWrites();
    void sqliteReadOnlyNeverCreatesAFile();
    void sqliteReadOnlyLeavesTheFileToItsOwner();
    void odbcConnectionString_data();
    void odbcConnectionString();
    void odbcReadsThroughTheDriverManager();
    void odbcConnectionOverridesTheOtherSettings();
    void odbcConnectFailure();
    void connectionsWaitForTheDriversPreload();
};

void TestConnections::initTestCase() {
    // A failure in initTestCase makes Qt Test skip all the other tests, which could not work
    // without the directory and the file.
    QVERIFY(m_dir.isValid());
    m_till = m_dir.filePath(QStringLiteral("till.sqlite"));
    SqliteConnection writer;
    writer.setFile(m_till);
    Query q(&writer);
    setLines(q, {QStringLiteral("create table goods (code varchar(6), name varchar(50), "
                                "qty integer)")});
    q.execSql();
    setLines(q, {QStringLiteral("insert into goods values (:code, :name, :qty)")});
    // The blanks matter: codes are right-aligned to six places and the first name ends in three
    // blanks, which SQLite stores as given. The ODBC test later checks which of them survive. The
    // quantities 3 and 0 give a definite order when sorted by qty.
    q.execBatch({{QStringLiteral("   101"), QStringLiteral("Парацетамол   "), 3},
                 {QStringLiteral("  2002"), QStringLiteral("Аспирин"), 0}});
}

void TestConnections::sqliteReadWrite() {
    // The loader's scratch file: made when missing, written, read back.
    SqliteConnection c;
    // Only names the file. Nothing here calls open(): the first execSql opens the connection and
    // so creates the file.
    c.setFile(m_dir.filePath(QStringLiteral("temp.sqlite")));
    QVERIFY(!c.isReadOnly());
    Query q(&c);
    setLines(q, {QStringLiteral("create table temp (ChequeNum integer, code varchar)")});
    q.execSql();
    setLines(q, {QStringLiteral("insert into temp values (:n, :code)")});
    // The number goes in typed and the code as text. The name CODE is bound to the placeholder
    // :code, so letter case does not matter in parameter names.
    q.setParamValue(QStringLiteral("n"), 7);
    q.setParam(QStringLiteral("CODE"), QStringLiteral("771  "));
    QCOMPARE(q.execSql(), 1);
    setLines(q, {QStringLiteral("select ChequeNum, code from temp")});
    q.open();
    QCOMPARE(q.recordCount(), 1);
    // SQLite keeps blanks: only the accounting connection mends texts.
    QCOMPARE(q.text(QStringLiteral("code")), QStringLiteral("771  "));
    // The spy has to be in place before close(): closing the connection closes the query on it,
    // and that must be signalled exactly once.
    QSignalSpy closed(&q, &Query::closed);
    c.close();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!q.isOpen());
}

void TestConnections::sqliteBatchInsert() {
    // The batch insert over SQLite: 40,000 values go as multi-row inserts of
    // at most 999 placeholders (the older libraries' limit), every row once.
    SqliteConnection c;
    c.setFile(m_dir.filePath(QStringLiteral("batch.sqlite")));
    Query q(&c);
    // Eight columns a row allow at most 124 rows a statement (124 x 8 = 992 placeholders, 125
    // would need 1000), so the 5000 rows need at least 41 statements although the call below asks
    // for batches of 5000.
    setLines(q, {QStringLiteral("create table t (a,b,c,d,e,f,g,h)")});
    q.execSql();
    std::vector<QVariantList> rows;
    for (int i = 0; i < 5000; ++i)
        rows.push_back({i, i, i, i, i, i, i, QStringLiteral("x%1").arg(i)});
    setLines(q, {QStringLiteral("insert into t values (:a,:b,:c,:d,:e,:f,:g,:h)")});
    // One transaction spans all the statements of the batch, so SQLite commits once rather than
    // after each insert.
    c.transaction();
    QCOMPARE(q.execBatch(rows, 5000), qint64(5000));
    c.commit();
    QCOMPARE(countRows(c, QStringLiteral("t")), 5000);
    Query check(&c);
    // The condition keeps only rows whose first and last values still belong together, such as 17
    // and x17. With 5000 rows in the table, 5000 distinct numbers among the matches rule out lost,
    // doubled and mixed-up rows.
    setLines(check, {QStringLiteral("select count(distinct a) as n, sum(a) as s "
                                    "from t where 'x' || a = h")});
    check.open();
    QCOMPARE(check.value(QStringLiteral("n")).toInt(), 5000);
    // The numbers 0 to 4999 add up to 4999 x 5000 / 2 = 12,497,500.
    QCOMPARE(check.value(QStringLiteral("s")).toLongLong(), qint64(4999) * 5000 / 2);
}

void TestConnections::sqliteReadOnlyRefusesWrites() {
    SqliteConnection c;
    c.setFile(m_till);
    // Set before the first use, since the connection is opened by the first query.
    c.setReadOnly(true);
    Query q(&c);
    setLines(q, {QStringLiteral("select code, name, qty from goods order by qty desc")});
    q.open();
    QCOMPARE(q.recordCount(), 2);
    QCOMPARE(q.value(0, QStringLiteral("code")).toString(), QStringLiteral("   101"));

    // Three changes of rows and one of the schema; each must be refused by itself, so each gets a
    // new Query.
    const QStringList writes = {
        QStringLiteral("insert into goods values ('9', 'x', 1)"),
        QStringLiteral("update goods set qty = 0"),
        QStringLiteral("delete from goods"),
        QStringLiteral("create table other (a)"),
    };
    for (const QString &sql : writes) {
        Query w(&c);
        setLines(w, {sql});
        try {
            w.execSql();
            // QFAIL records the failure and leaves the test, so a write that goes through is not
            // mistaken for the expected DbError.
            QFAIL(qPrintable(QStringLiteral("written: ") + sql));
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Execute);
            // Looks for SQLite's own word in the database text, so that a failure for another
            // reason, such as a mistake in the SQL, does not pass.
            QVERIFY2(e.databaseText().contains(QLatin1String("readonly")),
                     qPrintable(e.databaseText()));
        }
    }
    // A refused write is no loss of the link: reads go on.
    QVERIFY(c.isOpen());
    QCOMPARE(countRows(c, QStringLiteral("goods")), 2);
}

void TestConnections::sqliteReadOnlyNeverCreatesAFile() {
    const QString missing = m_dir.filePath(QStringLiteral("missing.sqlite"));
    SqliteConnection c;
    c.setFile(missing);
    c.setReadOnly(true);
    QSignalSpy errors(&c, &Connection::error);
    Query q(&c);
    setLines(q, {QStringLiteral("select 1")});
    // Opening the query opens the connection, and that is where it fails. SQLite would by default
    // create a missing file at this point, hence the check for the file at the end.
    QVERIFY_THROWS_EXCEPTION(DbError, q.open());
    // The failure is told twice over, as an exception to the caller and as one error signal to
    // whoever listens to the connection.
    QCOMPARE(errors.count(), 1);
    QVERIFY(!c.isOpen());
    QVERIFY(!QFile::exists(missing));
}

void TestConnections::sqliteReadOnlyLeavesTheFileToItsOwner() {
    // Between our reads the owner writes at once, and we see its rows.
    SqliteConnection reader;
    reader.setFile(m_till);
    reader.setReadOnly(true);
    // With no waiting on either side, a lock still held after a read makes the owner's write fail
    // at once instead of being hidden by a retry.
    reader.setBusyTimeoutMs(0);
    SqliteConnection owner;
    owner.setFile(m_till);
    owner.setBusyTimeoutMs(0);
    QCOMPARE(countRows(reader, QStringLiteral("goods")), 2);
    Query w(&owner);
    setLines(w, {QStringLiteral("insert into goods values ('  3003', 'Бинт', 5)")});
    QCOMPARE(w.execSql(), 1);
    QCOMPARE(countRows(reader, QStringLiteral("goods")), 3);
    // Puts the table back to its two rows, which the tests after this one count on.
    setLines(w, {QStringLiteral("delete from goods where code = '  3003'")});
    QCOMPARE(w.execSql(), 1);
    QCOMPARE(countRows(reader, QStringLiteral("goods")), 2);
}

void TestConnections::odbcConnectionString_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("driver always braced") << "driver" << "SQL Server" << "DRIVER={SQL Server};";
    QTest::newRow("plain value") << "server" << "127.0.0.4" << ";SERVER=127.0.0.4;";
    QTest::newRow("separator braced") << "password" << "a;b" << ";PWD={a;b}";
    // Inside braces a closing brace ends the value unless doubled, so a}b is written as {a}}b}.
    QTest::newRow("closing brace doubled") << "password" << "a}b" << ";PWD={a}}b}";
    QTest::newRow("blanks at the ends kept") << "user" << " u " << ";UID={ u };";
}

void TestConnections::odbcConnectionString() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    AccountingSettings s = odbcSettings(QStringLiteral("db"));
    if (field == QLatin1String("driver"))
        s.driver = value;
    else if (field == QLatin1String("server"))
        s.server = value;
    else if (field == QLatin1String("user"))
        s.user = value;
    else
        s.password = value;
    // Called on the class, so the string is checked without a connection or a driver.
    const QString text = OdbcConnection::connectionString(s);
    QVERIFY2(text.contains(expected), qPrintable(text));
    // Set, `connection` stands in for all of it, as it is.
    s.connection = QStringLiteral("DSN=acc;UID=x");
    QCOMPARE(OdbcConnection::connectionString(s), QStringLiteral("DSN=acc;UID=x"));
}

void TestConnections::odbcReadsThroughTheDriverManager() {
    OdbcConnection c;
    c.setSettings(odbcSettings(test::odbcFilePath(m_till)));
    Query q(&c);
    // The Cyrillic aliases have to come back through the driver manager unharmed and in the order
    // selected, since the fields are then read by these names.
    setLines(q, {QStringLiteral("select code as \"Код\", name as \"Наименование\", qty "),
                 QStringLiteral("from goods where code = :code")});
    // The parameter must reach the driver with its three leading blanks, or the comparison with
    // the stored code finds no row.
    q.setParam(QStringLiteral("CODE"), QStringLiteral("   101"));
    q.open();
    QVERIFY(c.isOpen());
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(q.fieldNames(),
             QStringList({QStringLiteral("Код"), QStringLiteral("Наименование"),
                          QStringLiteral("qty")}));
    // Leading blanks stay (codes are right-aligned), trailing ones go.
    QCOMPARE(q.text(QStringLiteral("Код")), QStringLiteral("   101"));
    QCOMPARE(q.text(QStringLiteral("Наименование")), QStringLiteral("Парацетамол"));
    QCOMPARE(q.value(QStringLiteral("qty")).toInt(), 3);

    // Texts the server pads, and blanks alone.
    setLines(q, {QStringLiteral("select '  2N1   ' as vital, '     ' as blank, "
                                "'  x' as lead")});
    q.open();
    QCOMPARE(q.text(QStringLiteral("vital")), QStringLiteral("  2N1"));
    QCOMPARE(q.text(QStringLiteral("blank")), QString());
    // A text of blanks alone is cut down to an empty text, which must stay distinct from a
    // database NULL.
    QVERIFY(!q.value(QStringLiteral("blank")).isNull());
    QCOMPARE(q.text(QStringLiteral("lead")), QStringLiteral("  x"));

    QSignalSpy closed(&q, &Query::closed);
    c.close();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!c.isOpen());
    // The next use opens it again.
    QCOMPARE(countRows(c, QStringLiteral("goods")), 2);
}

void TestConnections::odbcConnectionOverridesTheOtherSettings() {
    // Both the driver and the file named in the parts are wrong, so the two rows counted at the
    // end can only come through `connection`.
    AccountingSettings s = odbcSettings(m_dir.filePath(QStringLiteral("not-this.sqlite")));
    s.driver = QStringLiteral("No Such Driver");
    s.connection =
        QStringLiteral("DRIVER={%1};Database=%2").arg(kOdbcDriver, test::odbcFilePath(m_till));
    OdbcConnection c;
    c.setSettings(s);
    QCOMPARE(c.connectionString(), s.connection);
    QCOMPARE(countRows(c, QStringLiteral("goods")), 2);
}

void TestConnections::odbcConnectFailure() {
    AccountingSettings s = odbcSettings(m_till);
    s.driver = QStringLiteral("No Such Driver");
    OdbcConnection c;
    c.setSettings(s);
    QSignalSpy errors(&c, &Connection::error);
    Query q(&c);
    setLines(q, {QStringLiteral("select 1")});
    try {
        q.open();
        QFAIL("opened with a driver that is not there");
    } catch (const DbError &e) {
        // Connect, not Execute, although the failure comes out of Query::open: the query was what
        // opened the connection.
        QCOMPARE(e.kind(), DbError::Connect);
        QVERIFY(e.userText().startsWith(QStringLiteral("Ошибка подключения к серверу\n\r")));
        QVERIFY(!e.databaseText().isEmpty());
    }
    QCOMPARE(errors.count(), 1);
    QVERIFY(!c.isOpen());
}

void TestConnections::connectionsWaitForTheDriversPreload() {
    // Start-up loads a driver ahead on a thread of its own; connections made
    // meanwhile, here and on another thread, wait for it and then read, and
    // a second preload runs after the first has ended.
    const auto rows = [this] {
        SqliteConnection c;
        c.setFile(m_till);
        c.setReadOnly(true);
        Query q(&c);
        setLines(q, {QStringLiteral("select code from goods")});
        q.open();
        return q.recordCount();
    };
    for (int round = 0; round < 2; ++round) {
        preloadDriver(QStringLiteral("QSQLITE"));
        // Starts at -1, so a thread that never stored its count cannot look like an empty result.
        int there = -1;
        std::thread other([&] { there = rows(); });
        const int here = rows();
        // Joined before the comparisons: they may leave the function, and destroying a thread not
        // yet joined ends the program. Joining also makes the value of `there` safe to read.
        other.join();
        QCOMPARE(here, 2);
        QCOMPARE(there, 2);
        waitForDriverPreload();
    }
}

// Runs on QCoreApplication, so no display is needed. The moc include after it is required because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestConnections)
#include "test_connections.moc"
