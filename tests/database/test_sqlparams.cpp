// Named parameters, the batch tuple and the name order, without a server.
#include "database/NameOrder.h"
#include "database/SqlParams.h"

#include <QTest>

using namespace tovirel::db;

// Feeds SQL texts and names to the parser, the tuple splitter and the collation key and compares
// what comes back. The parse and valuesTuple slots run once for each row their _data slot adds and
// fetch its columns by name, so a new case is a new row. The slots share no state and can run in
// any order.
class TestSqlParams : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void valuesTuple_data();
    void valuesTuple();
    void nameOrder();
};

void TestSqlParams::parse_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("placeholders");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("one") << "where p.code = :code"
                         << "where p.code = ?" << QStringList{"code"} << QStringList{"code"};
    // There is one lower-case placeholder for each question mark, but one name for each distinct
    // parameter, in the spelling first met: three uses of apt leave the single name Apt.
    QTest::newRow("case and repeat")
        << "a = :Apt and b = :apt or c = :APT"
        << "a = ? and b = ? or c = ?" << QStringList{"apt", "apt", "apt"} << QStringList{"Apt"};
    QTest::newRow("order of first use")
        << "(:p1,:p2,:P1)"
        << "(?,?,?)" << QStringList{"p1", "p2", "p1"} << QStringList{"p1", "p2"};
    // A backslash-escaped quote and a doubled one both leave the literal open, so :y and :z are
    // still text and :w is the one parameter.
    QTest::newRow("single-quoted literal")
        << "select ':x', 'it\\'s :y', 'a''b :z', :w"
        << "select ':x', 'it\\'s :y', 'a''b :z', ?" << QStringList{"w"} << QStringList{"w"};
    QTest::newRow("double quotes and backticks")
        << "select \"a:b\" as \"Наименование:x\", `t:u`, :v"
        << "select \"a:b\" as \"Наименование:x\", `t:u`, ?" << QStringList{"v"} << QStringList{"v"};
    QTest::newRow("comments") << "select 1 -- :a\n, :b # :c\n/* :d */ :e"
                              << "select 1 -- :a\n, ? # :c\n/* :d */ ?" << QStringList{"b", "e"}
                              << QStringList{"b", "e"};
    // MySQL takes two dashes as a comment only when a blank or control character follows; here
    // they are two minus signs, and :a is a parameter.
    QTest::newRow("not a comment") << "select 2--:a"
                                   << "select 2--?" << QStringList{"a"} << QStringList{"a"};
    QTest::newRow("casts and assignment")
        << "select x::int, @a:=1, :b"
        << "select x::int, @a:=1, ?" << QStringList{"b"} << QStringList{"b"};
    QTest::newRow("time in a literal")
        << "where t > '10:30' and n = :n"
        << "where t > '10:30' and n = ?" << QStringList{"n"} << QStringList{"n"};
    QTest::newRow("trailing blanks kept")
        << "SELECT a, \nFROM t \nwhere a = :a"
        << "SELECT a, \nFROM t \nwhere a = ?" << QStringList{"a"} << QStringList{"a"};
}

void TestSqlParams::parse() {
    QFETCH(QString, sql);
    QFETCH(QString, text);
    QFETCH(QStringList, placeholders);
    QFETCH(QStringList, names);
    const ParsedSql p = parseSql(sql);
    QCOMPARE(p.text, text);
    QCOMPARE(p.placeholders, placeholders);
    QCOMPARE(p.names, names);
    // The look-up ignores case and gives the position in names, not in placeholders: APT finds Apt
    // at 0.
    for (const QString &n : names)
        QCOMPARE(p.indexOf(n.toUpper()), int(names.indexOf(n)));
    QCOMPARE(p.indexOf(QStringLiteral("missing")), -1);
}

void TestSqlParams::valuesTuple_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("tuple");

    QTest::newRow("by position") << "insert into ChequeList values (?,?,?,?,?)" << true
                                 << "(?,?,?,?,?)";
    QTest::newRow("columns and a call")
        << "INSERT INTO rejection (code, apt, add_date) VALUES (?, ?, DATE(?));" << true
        << "(?, ?, DATE(?))";
    QTest::newRow("parenthesis in a literal")
        << "insert into t values (?, ')', ?)" << true << "(?, ')', ?)";
    QTest::newRow("insert select") << "insert into t select ? from dual" << false << "";
    QTest::newRow("update") << "update t set a = ? where b = ?" << false << "";
    // The second placeholder stands outside the tuple, so the split is refused.
    QTest::newRow("on duplicate key")
        << "insert into t values (?) on duplicate key update a = ?" << false << "";
    QTest::newRow("no placeholder") << "insert into t values (1)" << false << "";
}

void TestSqlParams::valuesTuple() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, tuple);
    QString head, t, tail;
    QCOMPARE(splitValuesTuple(text, &head, &t, &tail), ok);
    if (ok) {
        QCOMPARE(t, tuple);
        // The three pieces must rebuild the statement exactly; in the row with DATE(?) the closing
        // semicolon has to end up in the tail.
        QCOMPARE(head + t + tail, text);
    }
}

void TestSqlParams::nameOrder() {
    // As the server's collation weighs them: case and Latin accents fold,
    // Ё weighs as Е, Й keeps its own weight.
    QCOMPARE(collationKey(u"пАраЦетамол"), collationKey(u"ПАРАЦЕТАМОЛ"));
    QCOMPARE(collationKey(u"Éclair"), collationKey(u"eclair"));
    QCOMPARE(collationKey(u"ёжик"), collationKey(u"ЕЖИК"));
    QCOMPARE(collationKey(u"Straße"), collationKey(u"STRASE"));
    QVERIFY(collationKey(u"Йод") > collationKey(u"Иод"));
    // By code point Ё (U+0401) comes before Д (U+0414), so comparing the raw texts would fail
    // here.
    QVERIFY(collationKey(u"Ёж") > collationKey(u"Дом"));
    QVERIFY(collationKey(u"Ёж") < collationKey(u"Жук"));
    QVERIFY(collationKey(u"аспирин") < collationKey(u"Бинт"));
    // With case folded the first name is a prefix of the second, and the shorter one sorts first.
    QVERIFY(collationKey(u"Бинт") < collationKey(u"бинт стерильный"));
}

QTEST_GUILESS_MAIN(TestSqlParams)
#include "test_sqlparams.moc"
