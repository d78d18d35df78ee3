// The test support's two ways of running a script (TestMysql::runScript):
// the command-line client, and statement by statement over a connection of
// its own, which the Windows build uses. Both must leave the same database
// behind, stop at the same error and keep the script's session to itself.
#include "DemoChain.h"
#include "TestMysql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using tovirel::test::TestMysql;
using Runner = TestMysql::ScriptRunner;

// Lets the enum be stored in a QVariant, which the "runner" data column and QFETCH need.
Q_DECLARE_METATYPE(TestMysql::ScriptRunner)

class TestScriptRunner : public QObject {
    Q_OBJECT

private slots:
    void splitting_data();
    void splitting();
    void values_data();
    void values();
    void stopsAtTheFirstError_data();
    void stopsAtTheFirstError();
    void demoChainAndGrants();

private:
    // Not a slot, so Qt Test does not take it for a test of its own.
    static void addRunners();
};

// Each row gives a script and the exact statements expected from it: without the closing
// semicolon, without blanks at either end, and in the script's order.
void TestScriptRunner::splitting_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("statements");
    QTest::newRow("two, blanks trimmed")
        << "  select 1 ;\n\nselect 2;\n" << QStringList{"select 1", "select 2"};
    QTest::newRow("last without a semicolon, empty ones left out")
        << ";;select 1;;  ;select 2" << QStringList{"select 1", "select 2"};
    QTest::newRow("semicolon in a string") << "insert into t values ('a;b');select 1"
                                           << QStringList{"insert into t values ('a;b')", "select 1"};
    // A raw literal, so the backslashes reach the splitter as typed. In 'it\'s;' the backslash
    // keeps the quote from ending the string; in 'c:\\' the two backslashes form a pair and the
    // quote after them does end it.
    QTest::newRow("escaped quote and backslash in a string")
        << R"(select 'it\'s;', 'c:\\';select 2)"
        << QStringList{R"(select 'it\'s;', 'c:\\')", "select 2"};
    QTest::newRow("doubled quote") << "select 'it''s;x';select 2"
                                   << QStringList{"select 'it''s;x'", "select 2"};
    QTest::newRow("double quotes") << R"(select "a;\"b";select 2)"
                                   << QStringList{R"(select "a;\"b")", "select 2"};
    QTest::newRow("back-quoted name, no escapes")
        << "select 1 as `a;\\`;select 2" << QStringList{"select 1 as `a;\\`", "select 2"};
    QTest::newRow("line comments dropped")
        << "-- first; not a statement\nselect 1; # second;\nselect 2 -- third;\n"
        << QStringList{"select 1", "select 2"};
    // The server takes two dashes as a comment only when a blank or control character follows.
    // This is 1 minus -1, and cutting it at the dashes would change the result.
    QTest::newRow("two dashes without a blank are no comment")
        << "select 1--1;select 2" << QStringList{"select 1--1", "select 2"};
    QTest::newRow("comment signs inside a string")
        << "select '-- x; # y; /* z */';select 2"
        << QStringList{"select '-- x; # y; /* z */'", "select 2"};
    QTest::newRow("block comment dropped, executable kept")
        << "select /* a; b */ 1;/*!40101 SET @x = 1 */;/*M!100100 select 3 */"
        << QStringList{"select   1", "/*!40101 SET @x = 1 */", "/*M!100100 select 3 */"};
    QTest::newRow("LOAD at the statement's start after a comment")
        << "-- the products\nLOAD DATA LOCAL INFILE 'p.tsv' INTO TABLE products;"
        << QStringList{"LOAD DATA LOCAL INFILE 'p.tsv' INTO TABLE products"};
    // The result is an empty list, not a list with one empty statement, which the server would
    // reject.
    QTest::newRow("only comments") << "-- nothing\n/* at all; */\n" << QStringList{};
}

void TestScriptRunner::splitting() {
    QFETCH(QString, script);
    QFETCH(QStringList, statements);
    QCOMPARE(tovirel::test::splitSqlScript(script), statements);
}

// Gives the calling _data slot one row per way of running a script, so the same test body checks
// both against the same expectations.
void TestScriptRunner::addRunners() {
    QTest::addColumn<Runner>("runner");
#ifndef Q_OS_WIN
    // A Windows program cannot drive the command-line client (see TestMysql.h).
    QTest::newRow("client") << Runner::Client;
#endif
    QTest::newRow("connection") << Runner::Connection;
}

void TestScriptRunner::values_data() {
    addRunners();
}

// Texts with quotes, backslashes, semicolons, comment signs and Cyrillic
// arrive as written; the script's session variables stay in its session.
void TestScriptRunner::values() {
    QFETCH(Runner, runner);
    TestMysql m;
    QVERIFY2(m.create(QStringLiteral("script_values"), false), qPrintable(m.errorString()));
    m.setScriptRunner(runner);
    // The text is unescaped twice, first by C++ and then by SQL: four backslashes here are two in
    // the script and one in the table. The comments contain semicolons on purpose, as a split
    // there would cut a statement in two.
    QVERIFY2(m.runScript(QStringLiteral(
                 "create table t (id int primary key, s varchar(100)) character set utf8mb4;\n"
                 "set @kept = 'no';\n"
                 "-- the rows; one per case\n"
                 "insert into t values (1, 'it\\'s; fine'), (2, 'c:\\\\temp\\\\'),\n"
                 "  (3, 'a -- b # c /* d */'), (4, 'Аптека №1;'), (5, \"dq 'x'\");\n"
                 "insert into t values (6, 'it''s') /* a comment; with a semicolon */;\n")),
             qPrintable(m.errorString()));
    const QStringList expected = {"it's; fine", "c:\\temp\\", "a -- b # c /* d */",
                                  "Аптека №1;", "dq 'x'", "it's"};
    QList<QSqlRecord> rows;
    // The ids follow the order of the expected list, so sorting by them lines up the cases.
    QVERIFY2(m.select(QStringLiteral("select s from t order by id"), &rows),
             qPrintable(m.errorString()));
    QStringList got;
    for (const QSqlRecord &r : rows)
        got << r.value(0).toString();
    QCOMPARE(got, expected);
    // The script set @kept in its session. Read through the object's own connection it must be
    // NULL, which shows that the script ran in another session.
    QVERIFY(m.scalar(QStringLiteral("select @kept")).isNull());
}

void TestScriptRunner::stopsAtTheFirstError_data() {
    addRunners();
}

void TestScriptRunner::stopsAtTheFirstError() {
    QFETCH(Runner, runner);
    TestMysql m;
    QVERIFY2(m.create(QStringLiteral("script_error"), false), qPrintable(m.errorString()));
    m.setScriptRunner(runner);
    QVERIFY(!m.runScript(QStringLiteral("create table t (id int);\n"
                                        "insert into t values (1);\n"
                                        "insert into no_such_table values (2);\n"
                                        "insert into t values (3);\n")));
    // The message must name the missing table, so that the failure is known to come from the third
    // statement and not from something earlier.
    QVERIFY2(m.errorString().contains(QStringLiteral("no_such_table")), qPrintable(m.errorString()));
    // The row inserted before the error stays and the one after it is not reached. A runner that
    // carried on would give "1,3", one that undid its work would give NULL.
    QCOMPARE(m.scalar(QStringLiteral("select group_concat(id) from t")).toString(),
             QStringLiteral("1"));
}

// The demo chain (LOAD DATA LOCAL from its own folder) and the grants script
// (prepared statements on session variables) through the connection; on
// Linux the result is compared with the client's, table by table.
void TestScriptRunner::demoChainAndGrants() {
    constexpr int kProducts = 300;
    TestMysql byConnection;
    QVERIFY2(byConnection.create(QStringLiteral("script_demo_conn")),
             qPrintable(byConnection.errorString()));
    byConnection.setScriptRunner(Runner::Connection);
    QVERIFY2(byConnection.loadDemo(kProducts), qPrintable(byConnection.errorString()));
    QCOMPARE(byConnection.scalar(QStringLiteral("select count(*) from products")).toInt(),
             kProducts);
    QVERIFY(byConnection.scalar(QStringLiteral("select count(*) from ChequeList")).toInt() > 0);

    QString user, password;
    // The account comes from the grants script, so this also runs that script through the
    // connection runner.
    QVERIFY2(byConnection.createAppUser(&user, &password), qPrintable(byConnection.errorString()));
    QSqlDatabase app = byConnection.connect(user, password);
    QVERIFY2(app.isOpen(), qPrintable(byConnection.errorString()));
    {
        QSqlQuery q(app);
        QVERIFY2(q.exec(QStringLiteral("select count(*) from apteki")), qPrintable(q.lastError().text()));
        // The account may read this table but not delete from it. If the statement went through,
        // it would also empty a table that is compared below.
        QVERIFY(!q.exec(QStringLiteral("delete from apteki")));
    }

#ifndef Q_OS_WIN
    TestMysql byClient;
    QVERIFY2(byClient.create(QStringLiteral("script_demo_client")), qPrintable(byClient.errorString()));
    byClient.setScriptRunner(Runner::Client);
    QVERIFY2(byClient.loadDemo(kProducts), qPrintable(byClient.errorString()));
    QList<QSqlRecord> tables;
    QVERIFY2(byClient.select(QStringLiteral("select table_name from information_schema.tables "
                                            "where table_schema = database() order by 1"),
                             &tables),
             qPrintable(byClient.errorString()));
    // Guards the loop below, which would pass without checking anything if the list were empty.
    // The chain is loaded from seven table files.
    QVERIFY(tables.size() >= 7);
    for (const QSqlRecord &t : std::as_const(tables)) {
        const QString table = t.value(0).toString();
        // CHECKSUM TABLE returns the table's name and then its checksum, so column 1 is the one
        // wanted. A failed statement gives an invalid value.
        const auto sum = [&](TestMysql &m) {
            QList<QSqlRecord> r;
            if (!m.select(QStringLiteral("checksum table `%1`").arg(table), &r) || r.isEmpty())
                return QVariant();
            return r.first().value(1);
        };
        const QVariant expected = sum(byClient);
        // Checked before the comparison, since two missing checksums would be equal and pass as a
        // match.
        QVERIFY2(expected.isValid() && !expected.isNull(), qPrintable(table));
        QCOMPARE(sum(byConnection), expected);
    }
#endif
}

QTEST_GUILESS_MAIN(TestScriptRunner)
#include "test_script_runner.moc"
