// The demo chain loaded into the private MariaDB: believable enough to show
// every case the windows tell apart, consistent across tables, and served by
// indexes for the look-ups that run on every key press.
#include "CentralStatements.h"
#include "DemoChain.h"
#include "TestMysql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using tovirel::test::TestMysql;
namespace st = tovirel::test::statements;
namespace demo = tovirel::demochain;

// Loads the demo chain once into a private MariaDB database, then checks the data purely through
// SQL. Qt Test calls initTestCase() first and feeds each row of a _data slot to the slot of the
// same name, so a new case is usually just a new row. The checks build on one another: first
// counts within bounds, then counts of broken rules that must be zero, then exact results for
// fixed showcase products, and last the indexes the server picks for the statements built by st.
// All of them read the same database through m_db.
class TestDemoChain : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void believable_data();
    void believable();
    void consistent_data();
    void consistent();
    void showcaseThroughTheProgramsStatements();
    void lookUpsUseIndexes_data();
    void lookUpsUseIndexes();

private:
    // Shared by all the slots: initTestCase() fills it, and when that fails Qt Test runs none of
    // the tests, so they may take a loaded database for granted.
    TestMysql m_db;
};

void TestDemoChain::initTestCase() {
    // QVERIFY2 returns from the slot on failure, so the load below is not tried without a
    // database.
    QVERIFY2(m_db.create(QStringLiteral("demo_chain")), qPrintable(m_db.errorString()));
    // The size given here is the constant that the "products" row of believable_data() demands
    // exactly; change the two together.
    QVERIFY2(m_db.loadDemo(demo::kDefaultProducts), qPrintable(m_db.errorString()));
}

// Each row is a query yielding one number, with inclusive bounds. Equal bounds ask for an exact
// count, 0 and 0 forbid a case, and any as the upper bound leaves only a minimum.
void TestDemoChain::believable_data() {
    QTest::addColumn<QString>("sql"); // returns a count
    QTest::addColumn<int>("atLeast");
    QTest::addColumn<int>("atMost");
    const int any = std::numeric_limits<int>::max();
    QTest::newRow("products") << "select count(*) from products" << demo::kDefaultProducts
                              << demo::kDefaultProducts;
    QTest::newRow("pharmacies") << "select count(*) from apteki" << 30 << any;
    // The inner query gives one row for each non-empty nearest shared by at least two pharmacies,
    // and the outer one counts those rows. A pharmacy alone in its group adds nothing.
    QTest::newRow("groups of two or more")
        << "select count(*) from (select nearest from apteki where nearest <> '' group by "
           "nearest having count(*) >= 2) g"
        << 5 << any;
    QTest::newRow("pharmacies without a group")
        << "select count(*) from apteki where nearest = ''" << 4 << any;
    QTest::newRow("names with a city before a comma")
        << "select count(*) from apteki where name like '%, %'" << 30 << any;
    // count(distinct) takes an empty nearest for a value too, so a minimum of 3 still leaves at
    // least two named groups within the one city.
    QTest::newRow("same city in several groups")
        << "select count(distinct nearest) from apteki where name like 'Самара,%'" << 3 << any;
    QTest::newRow("name without a comma")
        << "select count(*) from apteki where locate(',', name) = 0" << 1 << any;
    QTest::newRow("phones") << "select count(*) from apteki where phone like '+7 (%'" << 30 << any;
    QTest::newRow("analogs by INN")
        << "select count(*) from analog where AnalogType = 1" << 1000 << any;
    QTest::newRow("analogs for choice")
        << "select count(*) from analog where AnalogType = 2" << 1000 << any;
    QTest::newRow("companions") << "select count(*) from analog where AnalogType = 3" << 1000
                                << any;
    QTest::newRow("no other kinds") << "select count(*) from analog where AnalogType not in "
                                       "(1,2,3)"
                                    << 0 << 0;
    QTest::newRow("no link to itself")
        << "select count(*) from analog where code = code_analog" << 0 << 0;
    QTest::newRow("zero prices") << "select count(*) from stock where price = 0" << 100 << any;
    QTest::newRow("negative balances")
        << "select count(*) from stock where balance < 0" << 100 << any;
    QTest::newRow("zero balances") << "select count(*) from stock where balance = 0" << 100 << any;
    // An expiry date of today is not expired yet, and a NULL date fails the comparison, so batches
    // without one are counted only by the "no expiry" row.
    QTest::newRow("expired") << "select count(*) from stock where expirationDate < curdate()" << 100
                             << any;
    // DATEDIFF compares calendar days and ignores the time: a batch expiring tomorrow gives 1 and
    // is counted, one expiring today gives 0 and is not. The upper end, 179, is the last day below
    // the 180 passed as srok to the analogs statement further down.
    QTest::newRow("short-dated")
        << "select count(*) from stock where DATEDIFF(expirationDate, now()) between 1 and 179"
        << 100 << any;
    QTest::newRow("far expiry")
        << "select count(*) from stock where DATEDIFF(expirationDate, now()) > 365" << 1000 << any;
    QTest::newRow("no expiry") << "select count(*) from stock where expirationDate is null" << 10
                               << any;
    // The anchors keep this row and the next apart: '12-3;4-2' matches only here and '12-3' only
    // there.
    QTest::newRow("two storage places")
        << "select count(*) from stock where adress regexp '^[0-9]+-[0-9]+;[0-9]+-[0-9]+$'" << 1000
        << any;
    QTest::newRow("one storage place")
        << "select count(*) from stock where adress regexp '^[0-9]+-[0-9]+$'" << 1000 << any;
    QTest::newRow("no storage place")
        << "select count(*) from stock where adress = '' or adress is null" << 100 << any;
    // Counts pairs of pharmacy and product, not batches: three batches of one product in one
    // pharmacy add 1.
    QTest::newRow("several batches in one pharmacy")
        << "select count(*) from (select 1 from stock group by apt_number, code having count(*) "
           "> 1) b"
        << 1000 << any;
    QTest::newRow("marketing notes")
        << "select count(*) from products where marketing is not null and trim(marketing) <> ''"
        << 1000 << any;
    // No note is written three ways; the blank must survive the load as one
    // character (the collation alone would call it equal to '').
    QTest::newRow("marketing NULL")
        << "select count(*) from products where marketing is null" << 1000 << any;
    // length() counts bytes, so it gives 0 for '' and 1 for a single blank, and for NULL it gives
    // NULL, which matches neither row.
    QTest::newRow("marketing empty")
        << "select count(*) from products where marketing is not null and length(marketing) = 0"
        << 1000 << any;
    // Both conditions are needed: the comparison alone may also accept '', and the length alone
    // would accept any one-byte note.
    QTest::newRow("marketing one blank")
        << "select count(*) from products where marketing = ' ' and length(marketing) = 1" << 1000
        << any;
    QTest::newRow("promotion one blank")
        << "select count(*) from products where promoAction = ' ' and length(promoAction) = 1"
        << 1000 << any;
    QTest::newRow("promotions")
        << "select count(*) from products where promoAction is not null and trim(promoAction) <> "
           "''"
        << 1000 << any;
    QTest::newRow("goods without an INN")
        << "select count(*) from products where code_mnn = ''" << 1000 << any;
    // The alternatives are joined by "or", so a name that fits two of them is still counted once.
    QTest::newRow("drug forms")
        << "select count(*) from products where name like '%таб.%№%' or name like '%р-р д/ин.%' "
           "or name like '%капс.%'"
        << 10000 << any;
    // count(distinct) skips NULL, so two real values must occur; the same holds for the two rows
    // below.
    QTest::newRow("prescription values")
        << "select count(distinct recipe) from products" << 2 << any;
    QTest::newRow("divisible values") << "select count(distinct devide) from products" << 2 << any;
    QTest::newRow("categories") << "select count(distinct category) from products" << 4 << any;
    QTest::newRow("INN dictionary")
        << "select count(*) from mnn where name = 'парацетамол'" << 1 << 1;
    // date() drops the time, so this is the number of calendar days on which at least one pharmacy
    // has a cheque.
    QTest::newRow("sales days") << "select count(distinct date(DateTimeCheque)) from ChequeList"
                                << demo::kHistoryDays << demo::kHistoryDays;
    // Counts pairs, because a till number means something only within its pharmacy: till 1 of two
    // pharmacies makes two.
    QTest::newRow("sales tills") << "select count(distinct apt, kassa_num) from ChequeList"
                                 << demo::kHistoryPharmacies * demo::kHistoryTills
                                 << demo::kHistoryPharmacies * demo::kHistoryTills;
    // curdate() stands for midnight at the start of today, so even a sale at 00:00:00 today would
    // be counted.
    QTest::newRow("no sales today or later")
        << "select count(*) from cheques where DateTimeTrun >= curdate()" << 0 << 0;
    // These lines are wanted: the row "sold lines resolved without a batch" in consistent_data()
    // lets a line have no batch as long as this code is empty.
    QTest::newRow("lines of unknown batches")
        << "select count(*) from cheques where Code_nomenklatura = ''" << 10 << any;
}

void TestDemoChain::believable() {
    QFETCH(QString, sql);
    QFETCH(int, atLeast);
    QFETCH(int, atMost);
    const QVariant v = m_db.scalar(sql);
    QVERIFY2(v.isValid(), qPrintable(m_db.errorString()));
    const qlonglong n = v.toLongLong();
    // The message shows the count and both bounds, for example "99 not in [100, 2147483647]", so a
    // failing row can be judged without running its query by hand.
    QVERIFY2(n >= atLeast && n <= atMost,
             qPrintable(QStringLiteral("%1 not in [%2, %3]").arg(n).arg(atLeast).arg(atMost)));
}

// Each query counts the rows that break one rule, so the expected result is 0 throughout and no
// bounds are needed. Where something must exist elsewhere, a left join keeps the row without a
// partner and "is null" picks it out.
void TestDemoChain::consistent_data() {
    QTest::addColumn<QString>("sql"); // counts violations
    QTest::newRow("batches of unknown products")
        << "select count(*) from stock s left join products p on p.code = s.code where p.code is "
           "null";
    // One pharmacy number is left out on purpose: it has stock but no entry in apteki. The
    // showcase test needs it, as it expects a pharmacy with a NULL name among the others.
    QTest::newRow("batches of unlisted pharmacies other than the closed one")
        << QStringLiteral("select count(*) from stock s left join apteki a on a.code = "
                          "s.apt_number where a.code is null and s.apt_number <> %1")
               .arg(demo::kUnlistedPharmacy);
    QTest::newRow("links to unknown products")
        << "select count(*) from analog a left join products p on p.code = a.code_analog where "
           "p.code is null";
    // Only kind 1 must stay within one INN. The inner joins drop links whose product is missing; a
    // missing target is counted by the row above.
    QTest::newRow("INN links across INNs")
        << "select count(*) from analog a join products p1 on p1.code = a.code join products p2 "
           "on p2.code = a.code_analog where a.AnalogType = 1 and p1.code_mnn <> p2.code_mnn";
    QTest::newRow("products with an unknown INN")
        << "select count(*) from products p left join mnn m on m.code = p.code_mnn where "
           "p.code_mnn <> '' and m.code is null";
    // A batch is found by its code together with the pharmacy, so both belong in the join. This
    // row checks lines that have a batch, the next one lines that have none.
    QTest::newRow("sold lines resolved to a product other than the batch's")
        << "select count(*) from cheques c join stock s on s.code_part = c.Code and s.apt_number "
           "= c.apt where c.Code_nomenklatura <> s.code";
    QTest::newRow("sold lines resolved without a batch")
        << "select count(*) from cheques c left join stock s on s.code_part = c.Code and "
           "s.apt_number = c.apt where s.code is null and c.Code_nomenklatura <> ''";
    QTest::newRow("cheques without exactly one head and some lines")
        << "select count(*) from (select apt, kassa_num, num from (select apt, kassa_num, "
           "ChequeNum as num, 1 as line, 0 as head from cheques union all select apt, kassa_num, "
           "num, 0, 1 from ChequeList) u group by apt, kassa_num, num having sum(head) <> 1 or "
           "sum(line) = 0) g";
    // Each price is rounded to two places before it is multiplied: 2 at 12.50 and 1 at 3.10 must
    // give a head of 28.10. Cheques without lines drop out of the join here and are caught by the
    // row above.
    QTest::newRow("cheque totals that are not the sum of their lines")
        << "select count(*) from ChequeList l join (select ChequeNum, apt, kassa_num, "
           "sum(round(Price, 2) * positionCount) as total from cheques group by ChequeNum, apt, "
           "kassa_num) c on c.ChequeNum = l.num and c.apt = l.apt and c.kassa_num = l.kassa_num "
           "where abs(c.total - l.sum) > 0.01";
    // Pairs lines of one till where the lower number has the later time: number 5 at 10:02 and
    // number 6 at 10:01 count as one violation, equal times as none. Such a self-join grows with
    // the square of the lines per till, and the last condition limits it to the oldest sales of
    // one pharmacy.
    QTest::newRow("transaction numbers out of time order")
        << "select count(*) from cheques a join cheques b on a.apt = b.apt and a.kassa_num = "
           "b.kassa_num and a.TrunsuctionNum < b.TrunsuctionNum and a.DateTimeTrun > "
           "b.DateTimeTrun where a.apt = '1' and a.DateTimeTrun < curdate() - interval 19 day";
}

void TestDemoChain::consistent() {
    QFETCH(QString, sql);
    const QVariant v = m_db.scalar(sql);
    // This must come before the comparison: an invalid QVariant converts to 0, so a query that
    // failed would otherwise pass as "no violations".
    QVERIFY2(v.isValid(), qPrintable(m_db.errorString()));
    QCOMPARE(v.toLongLong(), 0);
}

// Follows fixed products through the statements in pharmacy 1 and compares exact results, so a
// change to the showcase data has to be repeated here. The one rows list serves all the selects in
// turn.
void TestDemoChain::showcaseThroughTheProgramsStatements() {
    const QString product = QString::fromLatin1(demo::kShowcaseProduct);
    QList<QSqlRecord> rows;

    // Two batches here, read back in Cyrillic as they were written.
    QVERIFY2(m_db.select(st::bind(st::nomenclature(),
                                  {{QStringLiteral("code"), product},
                                   {QStringLiteral("apt_number"), QStringLiteral("1")}}),
                         &rows),
             qPrintable(m_db.errorString()));
    // Checking the size first also guards the indexing below, since QCOMPARE leaves the slot when
    // it fails.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].value(QStringLiteral("Наименование")).toString(),
             QStringLiteral("Парацетамол таб. 500мг №10"));
    QCOMPARE(rows[0].value(QStringLiteral("mnn")).toString(), QStringLiteral("парацетамол"));

    // Every kind of analog.
    const QList<std::pair<int, int>> kinds = {{1, 5}, {2, 1}, {3, 2}};
    // Each pair is a kind and the number of rows expected for it: five of kind 1, one of kind 2,
    // two of kind 3. The first kind that fails ends the whole slot.
    for (const auto &[kind, count] : kinds) {
        QVERIFY2(m_db.select(st::bind(st::analogs(),
                                      {{QStringLiteral("code"), product},
                                       {QStringLiteral("apt"), QStringLiteral("1")},
                                       {QStringLiteral("AnalogType"), QString::number(kind)},
                                       {QStringLiteral("srok"), QStringLiteral("180")}},
                                      {QStringLiteral("AnalogType"), QStringLiteral("srok")}),
                             &rows),
                 qPrintable(m_db.errorString()));
        QCOMPARE(rows.size(), count);
    }

    // Other pharmacies: own group first, then the same city, then the rest
    // (the pharmacy missing from the list has no name and sorts first there).
    QVERIFY2(m_db.select(st::bind(st::otherPharmacies(),
                                  {{QStringLiteral("code"), product},
                                   {QStringLiteral("apt"), QStringLiteral("1")},
                                   {QStringLiteral("apt_name"), QStringLiteral("Самара,%")}}),
                         &rows),
             qPrintable(m_db.errorString()));
    QStringList pharmacies;
    // A missing name becomes the text "NULL", because toString() would turn it into an empty
    // string that looks the same as an empty name.
    for (const QSqlRecord &r : std::as_const(rows))
        pharmacies << (r.value(QStringLiteral("Аптека")).isNull()
                           ? QStringLiteral("NULL")
                           : r.value(QStringLiteral("Аптека")).toString());
    // Comparing the whole list checks the number of pharmacies, their names and their order at
    // once.
    QCOMPARE(pharmacies,
             QStringList({QStringLiteral("Самара, ул. Куйбышева 101"),
                          QStringLiteral("Самара, Московское ш. 276"), QStringLiteral("NULL"),
                          QStringLiteral("Тольятти, ул. Юбилейная 31")}));

    // The till's code of the zero-priced batch, sent as text.
    QCOMPARE(
        m_db.scalar(st::bind(st::tillCode(), {{QStringLiteral("code_part"), QStringLiteral("31")},
                                              {QStringLiteral("apt_number"), QStringLiteral("1")}}))
            .toString(),
        QString::fromLatin1(demo::kShowcaseZeroPrice));
    QVERIFY2(
        m_db.select(st::bind(st::nomenclature(),
                             {{QStringLiteral("code"), QString::fromLatin1(demo::kShowcaseNotHere)},
                              {QStringLiteral("apt_number"), QStringLiteral("1")}}),
                    &rows),
        qPrintable(m_db.errorString()));
    // A product with no batch in this pharmacy must still give one row, not an empty result.
    QCOMPARE(rows.size(), 1);
    // NULL, not 0, marks the absent batch, since a price of 0 is a real case in this data.
    QVERIFY(rows[0].value(QStringLiteral("price")).isNull());
}

// Each row pairs a complete statement with the indexes expected for it, written as "table=index"
// separated by blanks. The left side is the name EXPLAIN prints, the alias where the statement has
// one, so renaming an alias there means changing it here.
void TestDemoChain::lookUpsUseIndexes_data() {
    QTest::addColumn<QString>("sql");
    // The index each big table must be read through, by its name in the
    // statement; a key on the pharmacy number alone would still avoid a full
    // scan but read a whole pharmacy's stock on every key press.
    QTest::addColumn<QString>("keys");
    const QString product = QString::fromLatin1(demo::kShowcaseProduct);
    const QDate today = QDate::currentDate();
    // With the next line this spans the seven full days before today: on the 15th, the 8th to the
    // 14th. The demo sales end yesterday, so the range falls where they are.
    const QString first = today.addDays(-7).toString(Qt::ISODate);
    const QString last = today.addDays(-1).toString(Qt::ISODate);
    QTest::newRow("nomenclature") << st::bind(st::nomenclature(),
                                              {{QStringLiteral("code"), product},
                                               {QStringLiteral("apt_number"), QStringLiteral("1")}})
                                  << "p=PRIMARY s=stock_product m=PRIMARY";
    // Each kind gets a row of its own because the server may choose another plan for another
    // value.
    for (int kind = 1; kind <= 3; ++kind)
        QTest::addRow("analogs %d", kind)
            << st::bind(st::analogs(),
                        {{QStringLiteral("code"), product},
                         {QStringLiteral("apt"), QStringLiteral("1")},
                         {QStringLiteral("AnalogType"), QString::number(kind)},
                         {QStringLiteral("srok"), QStringLiteral("180")}},
                        {QStringLiteral("AnalogType"), QStringLiteral("srok")})
            << "a=PRIMARY p=PRIMARY s=stock_product";
    // apteki can be read twice under different aliases only if each has its own entry, hence
    // separate pairs for a and aa.
    QTest::newRow("other pharmacies")
        << st::bind(st::otherPharmacies(),
                    {{QStringLiteral("code"), product},
                     {QStringLiteral("apt"), QStringLiteral("1")},
                     {QStringLiteral("apt_name"), QStringLiteral("Самара,%")}})
        << "s=stock_product p=PRIMARY a=PRIMARY aa=PRIMARY";
    QTest::newRow("till code") << st::bind(st::tillCode(),
                                           {{QStringLiteral("code_part"), QStringLiteral("12")},
                                            {QStringLiteral("apt_number"), QStringLiteral("1")}})
                               << "stock=PRIMARY";
    QTest::newRow("products of an INN")
        << st::bind(st::innProducts(), {{QStringLiteral("code_mnn"), QStringLiteral("00001")}})
        << "products=products_mnn";
    // The times stretch the range from the first second of the first day to the last second of the
    // last.
    QTest::newRow("sales")
        << st::bind(st::salesByLine(),
                    {{QStringLiteral("Apt"), QStringLiteral("1")},
                     {QStringLiteral("StartDate"), first + QStringLiteral(" 00:00:00")},
                     {QStringLiteral("EndDate"), last + QStringLiteral(" 23:59:59")}})
        << "c=cheques_apt_time p=PRIMARY s=PRIMARY";
    QTest::newRow("average cheque")
        << st::bind(st::averageCheque(), {{QStringLiteral("apt"), QStringLiteral("1")},
                                          {QStringLiteral("StartDate"), first},
                                          {QStringLiteral("EndDate"), today.toString(Qt::ISODate)}})
        << "ChequeList=chequelist_apt_time";
    QTest::newRow("last cheque of a till")
        << st::bind(st::lastChequeOfTill(),
                    {{QStringLiteral("kassa_num"), QStringLiteral("1")},
                     {QStringLiteral("apt"), QStringLiteral("1")},
                     {QStringLiteral("latest"), last + QStringLiteral(" 23:59:59")}})
        << "c=chequelist_till_time";
    // Two separate spans of yesterday, five seconds and half an hour long, so the plan is checked
    // for a statement with more than one time range.
    QTest::newRow("cheques of a log already uploaded")
        << st::bind(st::uploadedChequesOfTill(),
                    {{QStringLiteral("kassa_num"), QStringLiteral("1")},
                     {QStringLiteral("apt"), QStringLiteral("1")},
                     {QStringLiteral("a1"), last + QStringLiteral(" 10:00:00")},
                     {QStringLiteral("b1"), last + QStringLiteral(" 10:00:05")},
                     {QStringLiteral("a2"), last + QStringLiteral(" 18:00:00")},
                     {QStringLiteral("b2"), last + QStringLiteral(" 18:30:00")}})
        << "ChequeList=chequelist_apt_time"; // either key reads only those times
}

// Runs the statement, then asks for its plan with EXPLAIN and reduces that to a map from table to
// index, which must equal the map parsed from keys.
void TestDemoChain::lookUpsUseIndexes() {
    QFETCH(QString, sql);
    QFETCH(QString, keys);
    // The statement itself runs: the texts are valid in the server's mode.
    QList<QSqlRecord> rows;
    QVERIFY2(m_db.select(sql, &rows), qPrintable(m_db.errorString()));
    QVERIFY2(m_db.select(QStringLiteral("EXPLAIN ") + sql, &rows), qPrintable(m_db.errorString()));
    QVERIFY(!rows.isEmpty());
    // "p=PRIMARY s=stock_product" becomes p to PRIMARY and s to stock_product.
    QMap<QString, QString> expected;
    for (const QString &pair : keys.split(QLatin1Char(' ')))
        expected.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    QMap<QString, QString> used;
    for (const QSqlRecord &r : std::as_const(rows)) {
        const QString table = r.value(QStringLiteral("table")).toString();
        // EXPLAIN names such tables like <derived2> and lists the tables they are built from in
        // rows of their own. The skip has to precede the check for ALL, as reading through a
        // derived table is often reported that way.
        if (table.startsWith(QLatin1Char('<'))) // a derived table built from an indexed read
            continue;
        const QString plan = QStringLiteral("%1: type %2, key %3, rows %4")
                                 .arg(table, r.value(QStringLiteral("type")).toString(),
                                      r.value(QStringLiteral("key")).toString(),
                                      r.value(QStringLiteral("rows")).toString());
        // ALL is a full table scan. A scan of a whole index is reported as "index" and gets past
        // this line, so the comparison of index names below is still needed.
        QVERIFY2(r.value(QStringLiteral("type")).toString() != QStringLiteral("ALL"),
                 qPrintable(plan));
        // An intersection with the clustered primary key only filters the
        // rows the first key finds (its entries carry the primary key), so
        // the first key is the one that is read.
        used.insert(table,
                    r.value(QStringLiteral("key")).toString().section(QLatin1Char(','), 0, 0));
    }
    // Comparing whole maps also fails when a table is missing from the plan or an unexpected one
    // appears.
    QCOMPARE(used, expected);
}

// The guiless main creates a QCoreApplication, so this test needs no display. The .moc include
// after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDemoChain)
#include "test_demo_chain.moc"
