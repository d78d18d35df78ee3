// The reference schema of the central database on a real MariaDB server: the
// tables the program inserts into by position, the value conversions it
// relies on, and the rights of the application's own account.
#include "CentralStatements.h"
#include "TestMysql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using tovirel::test::TestMysql;
namespace st = tovirel::test::statements;

// Compares the tables, the text-to-number conversions and the grants of one test database with
// what the program's statements rely on. initTestCase() makes the database and a second account,
// and the test functions then share them, Qt Test running them in the order they are declared
// here. The schema and data tests work through m_db's own connection, while the two tests of
// rights open another one as the application's account. Tests that insert rows also remove them,
// because later ones count rows and expect to find only their own.
class TestCentralSchema : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before the first test function and runs none of them if it fails.
    void initTestCase();
    void tablesAndColumns_data();
    void tablesAndColumns();
    void positionalInsertsTakeExactlyTheirColumns();
    void loaderCodesResolveAcrossCharacterSets();
    void textParametersMatchNumericColumns();
    void wishListInsertNamesThreeColumns();
    void appUserMayDoWhatTheProgramDoes();
    void appUserMayNotChangeTheChain_data();
    void appUserMayNotChangeTheChain();

private:
    // Shared by the test functions. A failed QVERIFY or QCOMPARE returns from its function at
    // once, so the deletes at the end are then not reached and later counts can fail as a
    // consequence; look at the first failure first.
    TestMysql m_db;
    // Filled by createAppUser() through pointers in initTestCase(), then used to open a connection
    // of its own in each test of rights.
    QString m_appUser, m_appPassword;
};

void TestCentralSchema::initTestCase() {
    QVERIFY2(m_db.create(QStringLiteral("central_schema")), qPrintable(m_db.errorString()));
    QVERIFY2(m_db.createAppUser(&m_appUser, &m_appPassword), qPrintable(m_db.errorString()));
}

// The columns text is split at single spaces, so no entry may contain one: a column type "bigint
// unsigned" has to be written bigint(unsigned), and an invisible column ends in /invisible.
// tablesAndColumns() turns the server's answer into the same notation.
void TestCentralSchema::tablesAndColumns_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("columns"); // name:type, in table order; "*" = any further
    // The two cheque tables are inserted into by position: no visible
    // column may be added, removed or moved. Their row key (which a cluster
    // needs) is invisible, and last, so the positions stay as they were.
    QTest::newRow("cheques") << "cheques"
                             << "TrunsuctionNum:bigint Code:varchar(15) Price:float "
                                "positionCount:int ChequeNum:bigint apt:varchar(15) "
                                "Code_nomenklatura:varchar(15) DateTimeTrun:datetime "
                                "kassa_num:int id:bigint(unsigned)/invisible";
    QTest::newRow("ChequeList") << "ChequeList"
                                << "num:bigint DateTimeCheque:datetime sum:double "
                                   "apt:varchar(15) kassa_num:int id:bigint(unsigned)/invisible";
    // The others: the columns the program names must be there.
    QTest::newRow("products") << "products"
                              << "code:varchar(15) name:* recipe:* devide:* category:* "
                                 "marketing:* promoAction:* code_mnn:varchar(15)";
    QTest::newRow("stock") << "stock"
                           << "apt_number:int code_part:varchar(15) code:varchar(15) price:* "
                              "balance:* dosage:* expirationDate:date noncondition:* "
                              "Manufacturer:* adress:*";
    QTest::newRow("mnn") << "mnn"
                         << "code:varchar(15) name:*";
    QTest::newRow("analog") << "analog"
                            << "code:varchar(15) AnalogType:int code_analog:varchar(15)";
    QTest::newRow("apteki") << "apteki"
                            << "code:int name:* nearest:* phone:*";
    QTest::newRow("rejection") << "rejection"
                               << "id:bigint code:varchar(15) apt:varchar(15) add_date:date";
}

// Rebuilds the row's notation from information_schema and compares the two lists whole, so a
// missing, additional, renamed or moved column fails in every table, including those whose types
// are left open. A table that does not exist yields an empty list and fails the same way.
void TestCentralSchema::tablesAndColumns() {
    QFETCH(QString, table);
    QFETCH(QString, columns);
    QList<QSqlRecord> rows;
    QVERIFY2(m_db.select(QStringLiteral("select column_name, column_type, "
                                        "character_set_name, extra from information_schema.columns "
                                        "where table_schema = database() and table_name = %1 "
                                        "order by ordinal_position")
                             .arg(tovirel::test::sqlString(table)),
                         &rows),
             qPrintable(m_db.errorString()));
    const QStringList expected = columns.split(QLatin1Char(' '));
    QStringList actual;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString name = rows[i].value(0).toString();
        // Integer display widths (int(11)) are the server's decoration.
        static const QRegularExpression width(
            QStringLiteral("^((?:tiny|small|medium|big)?int)\\(\\d+\\)"));
        // A bigint(20) unsigned becomes bigint unsigned here and bigint(unsigned) on the next
        // line, while varchar(15) keeps its length because the pattern matches integer types only.
        QString type = rows[i].value(1).toString().replace(width, QStringLiteral("\\1"));
        type.replace(QStringLiteral(" unsigned"), QStringLiteral("(unsigned)"));
        // Added after the unsigned rewrite, which gives the order the data rows use:
        // bigint(unsigned)/invisible.
        if (rows[i].value(3).toString().contains(QStringLiteral("INVISIBLE")))
            type += QStringLiteral("/invisible");
        // A table with more columns than the data row names gets an empty text here instead of an
        // index out of range; the surplus column still enters actual and makes the lists differ.
        const QString want = i < expected.size() ? expected[i] : QString();
        const bool anyType = want.endsWith(QStringLiteral(":*"));
        // With :* the type is replaced by a star on this side too, so recipe:* equals recipe:*
        // whatever its type, but the name and the position must still match.
        actual << name + QLatin1Char(':') + (anyType ? QStringLiteral("*") : type);
        // The character set is NULL for numbers and dates, so only text columns are held to
        // utf8mb4.
        if (!rows[i].value(2).isNull())
            QCOMPARE(rows[i].value(2).toString(), QStringLiteral("utf8mb4"));
    }
    QCOMPARE(actual, expected);
    // The engine matters to the test of allowed statements below: its rollback undoes the inserts
    // only in a transactional table.
    QCOMPARE(m_db.scalar(QStringLiteral("select engine from information_schema.tables where "
                                        "table_schema = database() and table_name = %1")
                             .arg(tovirel::test::sqlString(table)))
                 .toString(),
             QStringLiteral("InnoDB"));
}

void TestCentralSchema::positionalInsertsTakeExactlyTheirColumns() {
    // The loader's inserts name no columns and bind every value by position,
    // texts as texts, as it does.
    QSqlQuery q(m_db.db());
    // Five values for a table of six columns: the invisible id takes no part in an insert without
    // a column list, so it is left to its default.
    QVERIFY(q.prepare(QStringLiteral("insert into ChequeList values (?, ?, ?,?,?)")));
    q.addBindValue(4711);
    q.addBindValue(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 12)));
    q.addBindValue(1234.5);
    q.addBindValue(QStringLiteral("12"));
    q.addBindValue(QStringLiteral("2"));
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));

    // Nine values for ten columns, the invisible id again being left out. The order is that of the
    // cheques data row above, from TrunsuctionNum to kassa_num.
    QVERIFY(q.prepare(QStringLiteral("insert into cheques values (?, ?, ?,?, ?,?,?,?,?)")));
    // The cheque number goes in as the text 4711 and has to land in a bigint equal to the number
    // 4711 bound for ChequeList, or the join below finds nothing. QString("") is empty but not
    // null; a null QString would be bound as NULL.
    const QVariantList values = {qint64(900001),
                                 QStringLiteral("123451"),
                                 617.25,
                                 2,
                                 QStringLiteral("4711"),
                                 QStringLiteral("12"),
                                 QString(""),
                                 QDateTime(QDate(2024, 3, 5), QTime(14, 30, 12)),
                                 QStringLiteral("2")};
    for (const QVariant &v : values)
        q.addBindValue(v);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));

    QList<QSqlRecord> rows;
    QVERIFY2(m_db.select(QStringLiteral("select c.TrunsuctionNum, c.Code, c.Price, "
                                        "c.positionCount, c.Code_nomenklatura, c.DateTimeTrun, "
                                        "c.kassa_num, l.sum, l.kassa_num from cheques c join "
                                        "ChequeList l on l.num = c.ChequeNum and l.apt = c.apt"),
                         &rows),
             qPrintable(m_db.errorString()));
    // Both tables held nothing else, so one row shows that the number and the pharmacy met in the
    // join.
    QCOMPARE(rows.size(), 1);
    const QSqlRecord &r = rows[0];
    QCOMPARE(r.value(0).toLongLong(), 900001);
    QCOMPARE(r.value(1).toString(), QStringLiteral("123451"));
    QCOMPARE(r.value(2).toDouble(), 617.25); // exact in a float
    QCOMPARE(r.value(3).toInt(), 2);
    QVERIFY(!r.value(4).isNull()); // empty text stays empty text, not NULL
    QCOMPARE(r.value(4).toString(), QString());
    QCOMPARE(r.value(5).toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(14, 30, 12)));
    QCOMPARE(r.value(6).toInt(), 2);
    QCOMPARE(r.value(7).toDouble(), 1234.5);
    QCOMPARE(r.value(8).toInt(), 2);

    // One value more or less is an error, not a silently shifted row.
    QVERIFY(!m_db.exec(QStringLiteral("insert into ChequeList values (1, now(), 1, '1', 1, 1)")));
    QVERIFY(!m_db.exec(QStringLiteral("insert into ChequeList values (1, now(), 1, '1')")));
    // Ten values would fit if the invisible id were counted, so the refusal shows that it cannot
    // be filled by position.
    QVERIFY(
        !m_db.exec(QStringLiteral("insert into cheques values (1,'1',1,1,1,'1','',now(),1,1)")));
    QVERIFY(!m_db.exec(QStringLiteral("insert into cheques values (1,'1',1,1,1,'1','',now())")));
    // Leaves cheques empty for appUserMayDoWhatTheProgramDoes(), which expects a count of 0.
    QVERIFY2(m_db.exec(QStringLiteral("delete from cheques")), qPrintable(m_db.errorString()));
    QVERIFY2(m_db.exec(QStringLiteral("delete from ChequeList")), qPrintable(m_db.errorString()));
}

void TestCentralSchema::loaderCodesResolveAcrossCharacterSets() {
    // The loader's table of till codes (utf8, on its own connection) is
    // joined to stock, whose character set is another: the join has to work
    // across the two, for a batch of a product, a batch whose product is not
    // in the catalogue, and another pharmacy's batch.
    QVERIFY2(m_db.exec(QStringLiteral(
                 "insert into products (code, name) values ('00000077', 'Анальгин таб. 500мг "
                 "№10'), ('00000078', 'Анальгин таб. 500мг №20')")),
             qPrintable(m_db.errorString()));
    // Batch 771 has its product in the catalogue, 772 points to 00000099, which was not inserted,
    // and 999 belongs to pharmacy 13 although its product exists.
    QVERIFY2(m_db.exec(QStringLiteral("insert into stock (apt_number, code_part, code, price, "
                                      "balance) values (12, '771', '00000077', 30.5, 4), (12, "
                                      "'772', '00000099', 30.5, 1), (13, '999', '00000078', 31, "
                                      "1)")),
             qPrintable(m_db.errorString()));
    QVERIFY2(m_db.exec(st::createTmpCodes()), qPrintable(m_db.errorString()));
    QVERIFY2(m_db.exec(QStringLiteral("insert into tmp_codes values ('771'), ('772'), ('999')")),
             qPrintable(m_db.errorString()));
    QList<QSqlRecord> rows;
    // The order by is appended to the loader's own text, so it depends on the alias c and the
    // column name code_nomeklatura, spelled just so, in that statement. It fixes the row order for
    // the list comparison below.
    QVERIFY2(m_db.select(st::bind(st::resolvedCodes() +
                                      QStringLiteral(" order by c.Code, code_nomeklatura"),
                                  {{QStringLiteral("apt"), QStringLiteral("12")}}),
                         &rows),
             qPrintable(m_db.errorString()));
    // NULL is written out as a word, so that a missing product cannot pass for an empty code.
    QStringList got;
    for (const QSqlRecord &r : rows)
        got << r.value(0).toString() + QLatin1Char('=') +
                   (r.value(1).isNull() ? QStringLiteral("NULL") : r.value(1).toString());
    // 999 is another pharmacy's batch.
    QCOMPARE(got, (QStringList{"771=00000077", "772=NULL", "999=NULL"}));
    QVERIFY2(m_db.exec(tovirel::loader::sql::joined(tovirel::loader::sql::dropTmpCodes())),
             qPrintable(m_db.errorString()));
    QVERIFY2(m_db.exec(QStringLiteral("delete from stock")), qPrintable(m_db.errorString()));
    QVERIFY2(m_db.exec(QStringLiteral("delete from products")), qPrintable(m_db.errorString()));
}

// Binds the program's own statements with quoted values, as no name is passed to bind() as a
// number, and checks how many rows come back from a small stock.
void TestCentralSchema::textParametersMatchNumericColumns() {
    // Pharmacy numbers arrive as text; '12' must find pharmacy 12, and a
    // product with no batch here still comes back once (left join).
    QVERIFY2(m_db.runScript(QStringLiteral(
                 "insert into apteki values (12, 'Самара, ул. Ленина 12', '', '+7 (846) 1');\n"
                 "insert into products (code, name) values ('00000001', 'Парацетамол'), "
                 "('00000002', 'Ибупрофен');\n"
                 "insert into stock (apt_number, code_part, code, price, balance) values "
                 "(12, '11', '00000001', 45.5, 3), (12, '12', '00000001', 0, -1), "
                 "(7, '21', '00000002', 10, 1);\n")),
             qPrintable(m_db.errorString()));
    // A statement that fails gives -1, which no row count can equal, so an error is not mistaken
    // for an empty result.
    auto rowsFor = [&](const QString &code, const QString &apt) {
        QList<QSqlRecord> rows;
        if (!m_db.select(st::bind(st::nomenclature(), {{QStringLiteral("code"), code},
                                                       {QStringLiteral("apt_number"), apt}}),
                         &rows))
            return qsizetype(-1);
        return rows.size();
    };
    // Both batches of the product in pharmacy 12 count, even the one with price 0 and balance -1:
    // the statement must not filter them out.
    QCOMPARE(rowsFor(QStringLiteral("00000001"), QStringLiteral("12")), 2);
    // The only batch of this product is in pharmacy 7, so the single row is the product itself
    // without stock.
    QCOMPARE(rowsFor(QStringLiteral("00000002"), QStringLiteral("12")), 1);
    // The value 12 is used both as batch and as pharmacy here; batch 12 of pharmacy 12 belongs to
    // product 00000001.
    QCOMPARE(m_db.scalar(st::bind(st::tillCode(),
                                  {{QStringLiteral("code_part"), QStringLiteral("12")},
                                   {QStringLiteral("apt_number"), QStringLiteral("12")}}))
                 .toString(),
             QStringLiteral("00000001"));
    // A price of 0 reads back as the text "0", which the lists colour apart.
    QCOMPARE(
        m_db.scalar(QStringLiteral("select price from stock where code_part = '12'")).toString(),
        QStringLiteral("0"));
    QVERIFY2(m_db.runScript(QStringLiteral("delete from stock; delete from products; "
                                           "delete from apteki;")),
             qPrintable(m_db.errorString()));
}

void TestCentralSchema::wishListInsertNamesThreeColumns() {
    // The first row comes from the program's own statement, the second from one written out below.
    // The count of 2 needs both to match on all three columns, so a value put into the wrong
    // column would show.
    QVERIFY2(m_db.exec(st::bind(st::addRejection(),
                                {{QStringLiteral("code"), QStringLiteral("00000002")},
                                 {QStringLiteral("apt"), QStringLiteral("12")},
                                 {QStringLiteral("add_date"), QStringLiteral("2024-03-05")}})),
             qPrintable(m_db.errorString()));
    // The same entry twice is two rows.
    QVERIFY2(m_db.exec(QStringLiteral("insert into rejection(code,apt,add_date) values "
                                      "('00000002','12','2024-03-05')")),
             qPrintable(m_db.errorString()));
    QCOMPARE(m_db.scalar(QStringLiteral("select count(*) from rejection where code = '00000002' "
                                        "and apt = '12' and add_date = '2024-03-05'"))
                 .toInt(),
             2);
    // Done through m_db, since the application's account is refused this delete, as a row further
    // down checks.
    QVERIFY2(m_db.exec(QStringLiteral("delete from rejection")), qPrintable(m_db.errorString()));
}

// Runs the statements in one session inside one transaction, then rolls back, because this account
// may not delete the cheques it has inserted.
void TestCentralSchema::appUserMayDoWhatTheProgramDoes() {
    QSqlDatabase app = m_db.connect(m_appUser, m_appPassword);
    QVERIFY2(app.isOpen(), qPrintable(m_db.errorString()));
    QSqlQuery q(app);
    // The order counts: tmp_codes has to be created before it is filled and joined, and dropped
    // last. A temporary table belongs to its session, so all of these go through the same
    // connection.
    const QStringList allowed = {
        QStringLiteral("select code,name,nearest from apteki;"),
        QStringLiteral("select count(*) from stock"),
        QStringLiteral("insert into rejection(code,apt,add_date) values ('1','12','2024-03-05')"),
        QStringLiteral("insert into ChequeList values (1, '2024-03-05 10:00:00', 10, '12', 1)"),
        QStringLiteral("CREATE TEMPORARY TABLE `tmp_codes` ( `Code` varchar(15) DEFAULT NULL) "
                       "ENGINE=InnoDB DEFAULT CHARSET=utf8;"),
        QStringLiteral("insert into tmp_codes values ('11')"),
        QStringLiteral("select c.Code, s.code from tmp_codes c left join stock s on "
                       "s.code_part = c.Code and s.apt_number = '12'"),
        QStringLiteral("insert into cheques values (1,'11',10,1,1,'12','',now(),1)"),
        QStringLiteral("DROP TEMPORARY TABLE tmp_codes"),
    };
    // Creating or dropping a temporary table does not commit the open transaction, provided the
    // word TEMPORARY is there. A plain CREATE or DROP TABLE would commit the rows inserted so far
    // and leave the rollback nothing to undo.
    QVERIFY2(app.transaction(), qPrintable(app.lastError().text()));
    for (const QString &sql : allowed)
        QVERIFY2(q.exec(sql), qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
    QVERIFY2(app.rollback(), qPrintable(app.lastError().text()));
    // Counted from m_db's session, which sees the application's rows only if they were committed.
    QCOMPARE(m_db.scalar(QStringLiteral("select count(*) from cheques")).toInt(), 0);
}

// Each statement has to be valid apart from the missing right: it should name existing tables and
// columns, or the server may refuse it for another reason and the check of the message fails.
void TestCentralSchema::appUserMayNotChangeTheChain_data() {
    QTest::addColumn<QString>("sql");
    QTest::newRow("update stock") << "update stock set price = 1";
    QTest::newRow("delete cheques") << "delete from cheques";
    QTest::newRow("update ChequeList") << "update ChequeList set sum = 0";
    QTest::newRow("insert products") << "insert into products (code, name) values ('x', 'y')";
    QTest::newRow("insert stock") << "insert into stock (apt_number, code_part, code) values "
                                     "(1, 'x', 'y')";
    QTest::newRow("delete rejection") << "delete from rejection";
    QTest::newRow("create table") << "create table t (a int)";
    QTest::newRow("drop table") << "drop table analog";
    QTest::newRow("alter table") << "alter table apteki add column x int";
    QTest::newRow("other database") << "select count(*) from mysql.user";
}

// Runs once for each data row, with a connection opened anew. No transaction is opened, so a
// statement that was wrongly allowed would change the shared database for the rows after it.
void TestCentralSchema::appUserMayNotChangeTheChain() {
    QFETCH(QString, sql);
    QSqlDatabase app = m_db.connect(m_appUser, m_appPassword);
    QVERIFY2(app.isOpen(), qPrintable(m_db.errorString()));
    QSqlQuery q(app);
    QVERIFY2(!q.exec(sql), "the application's account was allowed to do this");
    // A failure alone proves nothing about rights, since a misspelt column fails too. The server's
    // access errors contain the word denied, which tells the two apart.
    QVERIFY2(q.lastError().text().contains(QStringLiteral("denied")),
             qPrintable(q.lastError().text()));
}

// Builds a main() with a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCentralSchema)
#include "test_central_schema.moc"
