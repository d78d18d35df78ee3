// One load cycle against the real MariaDB server: what reaches ChequeList and
// cheques, from which logs; what is held back and reported. The central
// database has a chain's own name for the till column of cheques.

#include "LoaderFixture.h"
#include "ServerLog.h"
#include "TestMysql.h"
#include "database/Query.h"

#include <QFile>
#include <QTest>
#include <QThread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <thread>

using namespace tovirel::test;
using namespace tovirel::test::loader;
using tovirel::loader::CycleOutcome;

namespace {

// The day is fixed and run() is handed its time as an argument, so the results don't depend on the
// clock of the machine. The loader's name for this day's log is 20240515.log, which the expected
// reports spell out.
const QDate kToday(2024, 5, 15);
const QDate kYesterday = kToday.addDays(-1);

// The time has to be written as hh:mm:ss. A string that doesn't parse gives an invalid QTime, and
// QDateTime then takes midnight without any error, so a typo here shows up only as a wrong stamp
// in the compared rows.
QDateTime at(const QDate &d, const char *time) {
    return QDateTime(d, QTime::fromString(QString::fromLatin1(time), QStringLiteral("hh:mm:ss")));
}
QDateTime today(const char *time) {
    return at(kToday, time);
}

// Placed inside a product code as the scanner's separator may be: the code B, GS, 2, GS is
// expected to arrive in cheques as plain B2.
const QChar GS(0x1D);

// Returns the log as bytes instead of writing it, so that a data row can put NUL bytes or a cut
// line between two pieces. Such rows go to writeLogBytes(), which adds no encoding or line ends of
// its own.
QByteArray log(const QStringList &lines, const QString &unfinished = {}) {
    return CycleFixture::cp1251Log(lines, unfinished);
}

// A cheque of one product in plain ASCII, which leaves a log's encoding as it is.
QByteArray asciiCheque(qint64 trun, const QDateTime &closed, qint64 cheque) {
    // Each arg() call fills the lowest numbered marker left, so the calls must stay in the order
    // of the numbers; the one call for %3 fills both places of the cheque number. The product line
    // is stamped a second before the closing line and takes the transaction number before it.
    return QStringLiteral("%1;%2;11;1;%3;0;'B1';x;10;1;0\r\n%4;%5;55;1;%3;0;;;0;0;10\r\n")
        .arg(trun)
        .arg(logStamp(closed.addSecs(-1)))
        .arg(cheque)
        .arg(trun + 1)
        .arg(logStamp(closed))
        .toLatin1();
}

} // namespace

// QtTest calls init() and cleanup() around each test function and each data row, so a test starts
// from a new schema and an empty log folder. A test sets the server's state with given(), writes
// the logs, runs a cycle at a chosen time, and then compares the two central tables as text
// through chequeList() and cheques(). The cycle object and its scratch database live for the whole
// test, which is what lets a second run() show what is remembered from the first.
class TestLoadCycle : public QObject {
    Q_OBJECT

    std::unique_ptr<TestMysql> m;
    // Declared after m so that it is destroyed before it: its central connection is set to the
    // database that m created. cleanup() keeps the same order.
    std::unique_ptr<CycleFixture> f;

    // Rows as "num|time|sum|apt|kassa", ordered by time and number.
    QStringList chequeList() {
        // A failed select returns one "error: ..." row, not an empty list. Otherwise a test that
        // expects no rows would pass on a query that never ran.
        QList<QSqlRecord> rows;
        if (!m->select(QStringLiteral("select num, DateTimeCheque, sum, apt, kassa_num from "
                                      "ChequeList order by DateTimeCheque, num, apt"),
                       &rows))
            return {QStringLiteral("error: ") + m->errorString()};
        // The sum is printed with two decimals, so 33 and 33.00 compare equal whatever numeric
        // type the column comes back as. The server orders num as a number, which puts cheque 9
        // before cheque 10 when both closed in the same second.
        QStringList out;
        for (const QSqlRecord &r : rows)
            out << QStringLiteral("%1|%2|%3|%4|%5")
                       .arg(r.value(0).toString(),
                            r.value(1).toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                            QString::number(r.value(2).toDouble(), 'f', 2), r.value(3).toString(),
                            r.value(4).toString());
        return out;
    }
    // Rows as "trun|code|price|count|cheque|apt|product|time|kassa".
    QStringList cheques() {
        // Selects * because the ninth column has a chain's own name, so the cells are known by
        // position only. Rows come in the order of the cheque's closing time, then cheque number,
        // then transaction number; expected lists have to be written in that order.
        QList<QSqlRecord> rows;
        if (!m->select(QStringLiteral("select * from cheques order by DateTimeTrun, ChequeNum, "
                                      "TrunsuctionNum, apt"),
                       &rows))
            return {QStringLiteral("error: ") + m->errorString()};
        QStringList out;
        for (const QSqlRecord &r : rows) {
            QStringList cells;
            for (int i = 0; i < r.count(); ++i) {
                // NULL is tested first and printed as a word, so that it can be told from an empty
                // text: a missing catalogue code must show as "12||2024-...", not
                // "12|NULL|2024-...". Index 2 is the price, the one cell printed with two
                // decimals.
                const QVariant v = r.value(i);
                if (v.isNull())
                    cells << QStringLiteral("NULL");
                else if (v.typeId() == QMetaType::QDateTime)
                    cells << v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
                else if (i == 2)
                    cells << QString::number(v.toDouble(), 'f', 2);
                else
                    cells << v.toString();
            }
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    // Runs one or more statements separated by semicolons. The server's message is printed here
    // because QVERIFY(given(...)) would show only the expression that was false.
    bool given(const QString &sql) {
        if (m->runScript(sql))
            return true;
        qWarning("%s", qPrintable(m->errorString()));
        return false;
    }

private slots:
    void init() {
        m = std::make_unique<TestMysql>();
        QVERIFY2(createChainSchema(*m, QStringLiteral("loader")), qPrintable(m->errorString()));
        // Pharmacy 12, the one under test, has batches B1 and B2, which resolve to P1 and P2. B3
        // belongs to pharmacy 13 alone, so a lookup that forgot the pharmacy would give P3 to a
        // cheque of ours. P3 and any other code stay unresolved for pharmacy 12 until a test adds
        // stock rows.
        QVERIFY(given(QStringLiteral(
            "insert into apteki values (12,'Самара, ул. Ленина 12','',''),"
            "(13,'Тольятти, пр. Мира 3','','');"
            "insert into products (code, name) values ('P1','Анальгин'),('P2','Бинт'),"
            "('P3','Цитрамон');"
            "insert into stock (apt_number, code_part, code) values (12,'B1','P1'),"
            "(12,'B2','P2'),(13,'B3','P3');")));
        // Made after the schema, since it needs the database name that create() settled on. The
        // last two arguments of init() are the pharmacy and the till, which appear as "12|3" in
        // the expected rows.
        f = std::make_unique<CycleFixture>();
        const MysqlServer &s = m->server();
        QVERIFY(f->init(s.host, s.port, m->databaseName(), s.user, s.password, "12", "3"));
    }
    // QtTest calls this after a failed test as well. The fixture goes first, so that the loader's
    // connection is gone before the object that holds the database.
    void cleanup() {
        f.reset();
        m.reset();
    }

    // Covers how product lines become positions. Quantities are added up per product within a
    // cheque, reversals (type 12) carry negative ones, and products that come to zero are left
    // out. In cheque 2 the quantities 2.5 and 3.5 are stored as 2 and 4, the halves going to the
    // even neighbour; its sum of 44.50 fits these rounded numbers, 2 x 1.25 + 4 x 10.50.
    void uploadsClosedChequesWithTheirPositions() {
        QVERIFY(f->writeLog(
            kToday,
            {
                productLine(1, today("09:00:01"), 1, "B1", "10.50", "2"),
                productLine(2, today("09:00:02"), 1, "X9", "5", "1"), // no stock row here
                productLine(3, today("09:00:02"), 1, "B3", "7", "1"), // another pharmacy's batch
                closingLine(4, today("09:00:05"), 1, "33.00"),
                productLine(5, today("09:10:00"), 2, "B2", "1.25", "2.5"),
                productLine(6, today("09:10:00"), 2, "B1", "10.50", "3.5"),
                closingLine(7, today("09:10:09"), 2, "44.50"),
                // Every product registered and then reversed: no cheque to upload.
                productLine(8, today("09:20:00"), 3, "B1", "10.50", "1"),
                productLine(9, today("09:20:01"), 3, "B2", "1.25", "2"),
                productLine(10, today("09:20:02"), 3, "B1", "10.50", "-1", 12),
                productLine(11, today("09:20:03"), 3, "B2", "1.25", "-2", 12),
                closingLine(12, today("09:20:05"), 3, "0"),
                // Group separators inside the code field.
                productLine(13, today("09:30:00"), 4, QString("B") + GS + "2" + GS, "1.25", "1"),
                closingLine(14, today("09:30:01"), 4, "1.25"),
                // Only one of two products reversed.
                productLine(15, today("09:40:00"), 5, "B1", "10.50", "1"),
                productLine(16, today("09:40:00"), 5, "B2", "1.25", "1"),
                productLine(17, today("09:40:01"), 5, "B2", "1.25", "-1", 12),
                closingLine(18, today("09:40:02"), 5, "10.50"),
                // One product on several lines: its total is what was sold.
                productLine(19, today("09:50:00"), 6, "B1", "10.50", "3"),
                productLine(20, today("09:50:01"), 6, "B1", "10.50", "-1", 12),
                productLine(21, today("09:50:02"), 6, "B2", "1.25", "1"),
                productLine(22, today("09:50:03"), 6, "B2", "1.25", "2"),
                closingLine(23, today("09:50:04"), 6, "24.75"),
            }));

        const CycleOutcome out = f->run(today("12:00:00"));
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        QCOMPARE(out.errorText, QString());
        // Six cheques are in the log; cheque 3 came to nothing and is not counted.
        QCOMPARE(out.cheques, 5);
        // Positions are products, not log lines: 3 + 2 + 1 + 1 + 2 for cheques 1, 2, 4, 5 and 6.
        // The four product lines of cheque 6 make two positions.
        QCOMPARE(out.positions, 9);
        QCOMPARE(chequeList(), (QStringList{
                                   "1|2024-05-15 09:00:05|33.00|12|3",
                                   "2|2024-05-15 09:10:09|44.50|12|3",
                                   "4|2024-05-15 09:30:01|1.25|12|3",
                                   "5|2024-05-15 09:40:02|10.50|12|3",
                                   "6|2024-05-15 09:50:04|24.75|12|3",
                               }));
        // The first seven rows are those of cheques 1 to 5. Their time is the closing time of the
        // cheque, 09:00:05 for cheque 1, not the 09:00:01 of the product line. Cheque 6 is left to
        // the grouped check below, because its transaction numbers are not determined.
        QCOMPARE(cheques().mid(0, 7), (QStringList{
                                          "1|B1|10.50|2|1|12|P1|2024-05-15 09:00:05|3",
                                          "2|X9|5.00|1|1|12||2024-05-15 09:00:05|3",
                                          "3|B3|7.00|1|1|12||2024-05-15 09:00:05|3",
                                          "5|B2|1.25|2|2|12|P2|2024-05-15 09:10:09|3",
                                          "6|B1|10.50|4|2|12|P1|2024-05-15 09:10:09|3",
                                          "13|B2|1.25|1|4|12|P2|2024-05-15 09:30:01|3",
                                          "15|B1|10.50|1|5|12|P1|2024-05-15 09:40:02|3",
                                      }));
        // Which line of a product the grouped query picks is up to SQLite;
        // the quantity is the product's total either way.
        QCOMPARE(m->scalar("select group_concat(concat(Code, '=', positionCount) order by Code) "
                           "from cheques where ChequeNum = 6")
                     .toString(),
                 QStringLiteral("B1=2,B2=3"));
        // The empty catalogue code is text, not NULL.
        QCOMPARE(m->scalar("select count(*) from cheques where Code_nomenklatura = ''").toInt(), 2);
    }

    // The whole log is read again in the later cycles, so cheque 1 must be recognised as uploaded
    // and not sent again.
    void twoCyclesWithNothingNewBothSucceed() {
        QVERIFY(f->writeLog(kToday, {productLine(1, today("09:00:01"), 1, "B1", "10", "1"),
                                     closingLine(2, today("09:00:05"), 1, "10")}));
        QCOMPARE(f->run(today("10:00:00")).cheques, 1);
        // Two rounds differ in what went before: the first follows a cycle that uploaded
        // something, the second a cycle that uploaded nothing. Uploaded is the status of a cycle
        // that went through, even with no cheques to send.
        for (int i = 0; i < 2; ++i) {
            const CycleOutcome out = f->run(today("10:10:00"));
            QCOMPARE(out.status, CycleOutcome::Uploaded);
            QCOMPARE(out.cheques, 0);
        }
        QCOMPARE(chequeList().size(), 1);
        QCOMPARE(cheques().size(), 1);
    }

    void aChainsOwnNameForTheTillColumnOfCheques() {
        // The ninth column of cheques is named as the chain named it; the
        // loader's statements name it nowhere, whatever the rows.
        QCOMPARE(m->scalar("select column_name from information_schema.columns where "
                           "table_schema = database() and table_name = 'cheques' and "
                           "ordinal_position = 9")
                     .toString(),
                 kChainTillColumn);
        // The inserts give values by position and no column names, so this script works with the
        // renamed column too. Cheque 1 is put in as already uploaded, which makes the cycle go
        // through both the check for known cheques and the upload of a new one.
        QVERIFY(
            given("insert into ChequeList values (1,'2024-05-15 09:00:05',10,'12',3);"
                  "insert into cheques values (1,'B1',10,1,1,'12','P1','2024-05-15 09:00:05',3);"));
        QVERIFY(f->writeLog(kToday, {productLine(1, today("09:00:01"), 1, "B1", "10", "1"),
                                     closingLine(2, today("09:00:05"), 1, "10"),
                                     productLine(3, today("09:10:01"), 2, "B2", "1", "1"),
                                     closingLine(4, today("09:10:05"), 2, "1")}));
        const CycleOutcome out = f->run(today("10:00:00"));
        QCOMPARE(out.errorText, QString());
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        // Cheque 1 appears once, and the new cheque 2 has the till number 3 in the ninth column,
        // where the renamed one is.
        QCOMPARE(cheques(), (QStringList{"1|B1|10.00|1|1|12|P1|2024-05-15 09:00:05|3",
                                         "3|B2|1.00|1|2|12|P2|2024-05-15 09:10:05|3"}));
    }

    // A rule such as "newer than the last uploaded time" would lose both new cheques: 8 closed
    // before 09:00:00 and 10 closed exactly at it. A rule on transaction numbers would lose cheque
    // 8 as well, since its product line is number 47 and the table already holds 50.
    void aChequeIsNewByItsNumberAndTimeNotByATimeThreshold() {
        // Cheque 9 is uploaded; cheque 10 closed in the same second is
        // another cheque, and so is the earlier one, 8.
        QVERIFY(
            given("insert into ChequeList values (9,'2024-05-15 09:00:00',5,'12',3);"
                  "insert into cheques values (50,'B1',5,1,9,'12','P1','2024-05-15 09:00:00',3);"));
        // The product line of cheque 10 stands before the closing line of cheque 9. Lines are
        // therefore gathered by cheque number; taking everything above a closing line as its
        // cheque would give the product of cheque 10 to cheque 9.
        QVERIFY(f->writeLog(kToday, {
                                        productLine(47, today("08:30:00"), 8, "B2", "1", "1"),
                                        closingLine(48, today("08:30:01"), 8, "1"),
                                        productLine(49, today("08:59:59"), 9, "B1", "5", "1"),
                                        productLine(51, today("08:59:59"), 10, "B1", "10", "1"),
                                        closingLine(50, today("09:00:00"), 9, "5"),
                                        closingLine(52, today("09:00:00"), 10, "10"),
                                    }));
        const CycleOutcome out = f->run(today("09:05:00"));
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        // Cheques 8 and 10; cheque 9 matches its ChequeList row by number and time.
        QCOMPARE(out.cheques, 2);
        QCOMPARE(chequeList(),
                 (QStringList{"8|2024-05-15 08:30:01|1.00|12|3", "9|2024-05-15 09:00:00|5.00|12|3",
                              "10|2024-05-15 09:00:00|10.00|12|3"}));
        QCOMPARE(cheques().size(), 3);
    }

    // All these cheques stand in today's log whatever their closing times: the log to read is
    // chosen by its file name, the cheques in it by number and time. A lookup over one short time
    // range would miss rows here, and one made up of hundreds of times has to stay complete.
    void uploadedChequesAreFoundWhereverTheirTimesLie() {
        // Closing times far apart (a quiet night, a clock set back by years,
        // hundreds of glitches of one till) are asked about all the same: of
        // each pair of the log's cheques the first is uploaded already and
        // the second goes now. A ChequeList row at a time the log does not
        // name hides nothing, even with a number of the log's.
        QString uploaded =
            QStringLiteral("insert into ChequeList values (7,'2024-05-15 12:00:00',1,'12',3);");
        // Three lists grow together: the log, the script of rows already uploaded, and the rows
        // expected at the end. A cheque marked as sent goes into all three, the others only into
        // the log and the expectation.
        QStringList lines;
        QStringList expected;
        qint64 trun = 1;
        const auto cheque = [&](const QDateTime &closed, qint64 num, bool sent) {
            lines << productLine(trun, closed.addSecs(-1), num, "B1", "1", "1")
                  << closingLine(trun + 1, closed, num, "1");
            // A cheque takes two transaction numbers, one for its product line and one for its
            // closing line.
            trun += 2;
            const QString time = closed.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            if (sent)
                uploaded += QStringLiteral("insert into ChequeList values (%1,'%2',1,'12',3);")
                                .arg(num)
                                .arg(time);
            expected << QStringLiteral("%1|%2|1.00|12|3").arg(num).arg(time);
        };
        cheque(today("03:00:00"), 6, true);
        cheque(today("03:00:07"), 16, false);
        // Cheque 7 has the number of the ChequeList row inserted at the start, but closed at
        // 12:00:30 and not 12:00:00. It counts as new, and both rows must be there at the end.
        cheque(today("12:00:30"), 7, false);
        cheque(at(QDate(2001, 1, 1), "10:00:00"), 8, true);
        cheque(at(QDate(2001, 1, 1), "10:00:09"), 18, false);
        // Makes 220 pairs three hours apart, each a sent cheque and, a second later, one still to
        // send. For i = 0 and 1 the times are 23:00:00 and 23:00:01 of the day before; for i = 438
        // and 439 they are 14:00:00 and 14:00:01 on 17 April.
        for (int i = 0; i < 440; ++i)
            cheque(today("02:00:00").addSecs(-3 * 3600 * (i / 2 + 1) + i % 2), 100 + i, i % 2 == 0);
        expected << QStringLiteral("7|2024-05-15 12:00:00|1.00|12|3");
        QVERIFY(given(uploaded));
        QVERIFY(f->writeLog(kToday, lines));
        const CycleOutcome out = f->run(today("13:00:00"));
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        // The three are cheques 16, 7 and 18; the 220 are the second halves of the pairs.
        QCOMPARE(out.cheques, 3 + 220);
        QCOMPARE(out.positions, 3 + 220);
        // The expected rows were built in the order of the log and the table's come by time, so
        // both are sorted as text before the comparison.
        QStringList rows = chequeList();
        rows.sort();
        expected.sort();
        // The script filled ChequeList only, so cheques started empty and holds nothing but this
        // cycle's positions.
        QCOMPARE(rows, expected);
        // Positions only of the cheques sent now.
        QCOMPARE(cheques().size(), 3 + 220);
    }

    // Which cheques are uploaded is decided by the log they were closed in, not by their date:
    // cheque 2 closed yesterday at 23:59:59 but stands in today's log, so it goes, while cheque 1
    // in yesterday's log doesn't.
    void withoutEarlierChequesOnlyTodaysLogIsRead() {
        // Yesterday's log stays unread: this till never uploaded anything.
        QVERIFY(
            f->writeLog(kYesterday, {productLine(1, at(kYesterday, "20:00:00"), 1, "B1", "10", "1"),
                                     closingLine(2, at(kYesterday, "20:00:01"), 1, "10")}));
        QVERIFY(
            f->writeLog(kToday, {
                                    // Written into today's log before midnight.
                                    productLine(3, at(kYesterday, "23:59:58"), 2, "B1", "10", "1"),
                                    closingLine(4, at(kYesterday, "23:59:59"), 2, "10"),
                                    productLine(5, today("00:00:00"), 3, "B2", "1", "1"),
                                    closingLine(6, today("00:00:01"), 3, "1"),
                                }));
        QCOMPARE(f->run(today("08:00:00")).status, CycleOutcome::Uploaded);
        QCOMPARE(chequeList(), (QStringList{"2|2024-05-14 23:59:59|10.00|12|3",
                                            "3|2024-05-15 00:00:01|1.00|12|3"}));
        QCOMPARE(cheques(), (QStringList{"3|B1|10.00|1|2|12|P1|2024-05-14 23:59:59|3",
                                         "5|B2|1.00|1|3|12|P2|2024-05-15 00:00:01|3"}));
    }

    // Tills are numbered within a pharmacy, so the till number 3 alone doesn't tell whose row it
    // is. The foreign row is also later than the time of this cycle, so taking it for ours would
    // make everything in the log look old.
    void sameNumberedTillOfAnotherPharmacyHidesNothing() {
        // Pharmacy 13's till 3 uploaded later today, with a cheque numbered as
        // ours and far higher transaction numbers.
        QVERIFY(given(
            "insert into ChequeList values (1,'2024-05-15 23:00:00',5,'13',3);"
            "insert into cheques values (90000,'B3',5,1,1,'13','P3','2024-05-15 23:00:00',3);"));
        QVERIFY(f->writeLog(kToday, {productLine(1, today("09:00:01"), 1, "B1", "10", "1"),
                                     closingLine(2, today("09:00:05"), 1, "10")}));
        const CycleOutcome out = f->run(today("10:00:00"));
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        QCOMPARE(out.cheques, 1);
        QCOMPARE(out.positions, 1);
        // Counts by pharmacy, because the other pharmacy's cheque has the number 1 too.
        QCOMPARE(
            m->scalar("select count(*) from cheques where apt = '12' and ChequeNum = 1").toInt(),
            1);
    }

    // With yesterday's upload in ChequeList, reading starts from yesterday's log. Cheque number 1
    // then occurs in both logs, and only its closing time tells the two apart.
    void aDaysTailAfterItsLastCycleIsUploadedNextDay() {
        // Yesterday's last cycle uploaded cheque 7 of 20:00:00; the till went on
        // writing until 21:00. Cheque numbers start again today.
        QVERIFY(given(
            "insert into ChequeList values (7,'2024-05-14 20:00:00',10,'12',3);"
            "insert into cheques values (70,'B1',10,1,7,'12','P1','2024-05-14 20:00:00',3);"));
        QVERIFY(f->writeLog(kYesterday,
                            {
                                productLine(70, at(kYesterday, "19:59:59"), 7, "B1", "10", "1"),
                                closingLine(71, at(kYesterday, "20:00:00"), 7, "10"),
                                productLine(72, at(kYesterday, "20:59:59"), 1, "B1", "10", "2"),
                                closingLine(73, at(kYesterday, "21:00:00"), 1, "20"),
                            }));
        QVERIFY(f->writeLog(kToday, {productLine(74, today("08:00:00"), 1, "B2", "1", "1"),
                                     closingLine(75, today("08:00:01"), 1, "1")}));
        const CycleOutcome out = f->run(today("08:10:00"));
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        // Ordered by closing time, so yesterday's cheques 7 and 1 come before today's cheque 1.
        QCOMPARE(chequeList(), (QStringList{
                                   "7|2024-05-14 20:00:00|10.00|12|3",
                                   "1|2024-05-14 21:00:00|20.00|12|3",
                                   "1|2024-05-15 08:00:01|1.00|12|3",
                               }));
        // Each cheque 1 with its own day's positions.
        QCOMPARE(cheques(), (QStringList{
                                "70|B1|10.00|1|7|12|P1|2024-05-14 20:00:00|3",
                                "72|B1|10.00|2|1|12|P1|2024-05-14 21:00:00|3",
                                "74|B2|1.00|1|1|12|P2|2024-05-15 08:00:01|3",
                            }));
    }

    void todaysHalfWrittenLastLineWaitsAndAGarbageLineIsReportedOnce() {
        // Without its last character the line still ends in a valid number, 12.3. A loader that
        // took the line as it stands would upload a wrong sum with no error, so the missing line
        // end is the sole sign that the till is still writing.
        const QString tail = closingLine(6, today("09:10:01"), 2, "12.35");
        QVERIFY(f->writeLog(kToday,
                            {
                                productLine(1, today("09:00:01"), 1, "B1", "10", "1"),
                                closingLine(2, today("09:00:05"), 1, "10"),
                                "\x01 ;;'unterminated garbage",
                                productLine(5, today("09:10:00"), 2, "B2", "12.35", "1"),
                            },
                            tail.left(tail.size() - 1))); // the till has written "12.3" so far
        // The garbage line is the one skipped line. The unfinished last line is neither skipped
        // nor reported, and the product line of cheque 2 above it waits with it.
        CycleOutcome out = f->run(today("09:10:02"));
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        QCOMPARE(out.skippedLines, 1);
        // Between two cheques: it spoils neither.
        QCOMPARE(out.reports, QStringList{"20240515.log, строка 3: не прочитана: в строке 3 "
                                          "полей, нужно не меньше 12"});
        QCOMPARE(chequeList(), QStringList{"1|2024-05-15 09:00:05|10.00|12|3"});

        // Completes the same line in place, as the till does: 12.3 becomes 12.35 and gets its line
        // end.
        QVERIFY(f->appendLog(kToday, "5\r\n"));
        out = f->run(today("09:20:00"));
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        QCOMPARE(out.cheques, 1);
        // The garbage line is still in the log and is read past again, but has been reported
        // already.
        QCOMPARE(out.reports, QStringList());
        QCOMPARE(chequeList(), (QStringList{"1|2024-05-15 09:00:05|10.00|12|3",
                                            "2|2024-05-15 09:10:01|12.35|12|3"}));
        QCOMPARE(cheques().size(), 2);
    }

    // Irregular input from real tills: every cheque lands once with all of its
    // positions, or is held back and reported once, and later cheques go on.
    void irregularTillInput_data() {
        // The first four columns are the input: a script for the central database, the bytes of
        // the two logs, and the time of the cycle. The last three are what must come out. An empty
        // script or yesterday's log is not applied. Today's log must end with a line end, because
        // the test function appends another cheque, number 900, for its second cycle.
        QTest::addColumn<QString>("central");
        QTest::addColumn<QByteArray>("yesterdayLog");
        QTest::addColumn<QByteArray>("todayLog");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QStringList>("chequeListRows");
        QTest::addColumn<QStringList>("chequesRows");
        QTest::addColumn<QStringList>("reports");
        const auto y = [](const char *time) { return at(kYesterday, time); };
        const QDateTime future(QDate(2099, 12, 31), QTime(23, 59, 59));

        // Cheque 2 has transaction number 1 although 500 is already uploaded, so new lines can't
        // be picked by a rising transaction number.
        QTest::newRow("transaction numbers reset during the day")
            << "insert into ChequeList values (1,'2024-05-15 09:00:05',10,'12',3);"
               "insert into cheques values (500,'B1',10,1,1,'12','P1','2024-05-15 09:00:05',3);"
            << QByteArray()
            << log({productLine(500, today("09:00:01"), 1, "B1", "10", "1"),
                    closingLine(501, today("09:00:05"), 1, "10"),
                    productLine(1, today("09:30:00"), 2, "B2", "1.25", "2"),
                    closingLine(2, today("09:30:01"), 2, "2.50")})
            << "10:00:00"
            << QStringList{"1|2024-05-15 09:00:05|10.00|12|3", "2|2024-05-15 09:30:01|2.50|12|3"}
            << QStringList{"500|B1|10.00|1|1|12|P1|2024-05-15 09:00:05|3",
                           "1|B2|1.25|2|2|12|P2|2024-05-15 09:30:01|3"}
            << QStringList();
        // The same across two days: today's lines begin at 1 while the table holds 9000 from
        // yesterday.
        QTest::newRow("transaction numbers start again every day")
            << "insert into ChequeList values (7,'2024-05-14 20:00:00',10,'12',3);"
               "insert into cheques values (9000,'B1',10,1,7,'12','P1','2024-05-14 20:00:00',3);"
            << log({productLine(9000, y("19:59:59"), 7, "B1", "10", "1"),
                    closingLine(9001, y("20:00:00"), 7, "10")})
            << log({productLine(1, today("08:00:00"), 1, "B2", "1", "1"),
                    closingLine(2, today("08:00:01"), 1, "1")})
            << "08:10:00"
            << QStringList{"7|2024-05-14 20:00:00|10.00|12|3", "1|2024-05-15 08:00:01|1.00|12|3"}
            << QStringList{"9000|B1|10.00|1|7|12|P1|2024-05-14 20:00:00|3",
                           "1|B2|1.00|1|1|12|P2|2024-05-15 08:00:01|3"}
            << QStringList();
        // Cheque number 1 occurs twice in one log. The first closing line ends the first cheque,
        // so the product line written at 15:00:00 must not join the morning's cheque, nor the
        // morning's B1 the later one.
        QTest::newRow("a second shift numbers its cheques from 1 again")
            << QString() << QByteArray()
            << log({productLine(1, today("09:00:00"), 1, "B1", "10", "1"),
                    closingLine(2, today("09:00:01"), 1, "10"),
                    productLine(3, today("15:00:00"), 1, "B2", "1.25", "2"),
                    closingLine(4, today("15:00:01"), 1, "2.50")})
            << "16:00:00"
            << QStringList{"1|2024-05-15 09:00:01|10.00|12|3", "1|2024-05-15 15:00:01|2.50|12|3"}
            << QStringList{"1|B1|10.00|1|1|12|P1|2024-05-15 09:00:01|3",
                           "3|B2|1.25|2|1|12|P2|2024-05-15 15:00:01|3"}
            << QStringList();
        // The new cheque 6 closed at 09:10:01, earlier than the uploaded cheque 5. At 09:20:00
        // cheque 5 itself lies in the future, yet nothing is reported about it because it is
        // uploaded already.
        QTest::newRow("the clock set back an hour")
            << "insert into ChequeList values (5,'2024-05-15 10:00:00',10,'12',3);"
               "insert into cheques values (50,'B1',10,1,5,'12','P1','2024-05-15 10:00:00',3);"
            << QByteArray()
            << log({productLine(50, today("09:59:59"), 5, "B1", "10", "1"),
                    closingLine(51, today("10:00:00"), 5, "10"),
                    productLine(52, today("09:10:00"), 6, "B2", "1", "1"),
                    closingLine(53, today("09:10:01"), 6, "1")})
            << "09:20:00"
            << QStringList{"6|2024-05-15 09:10:01|1.00|12|3", "5|2024-05-15 10:00:00|10.00|12|3"}
            << QStringList{"52|B2|1.00|1|6|12|P2|2024-05-15 09:10:01|3",
                           "50|B1|10.00|1|5|12|P1|2024-05-15 10:00:00|3"}
            << QStringList();
        // A cheque closed later than the time of the cycle is held back and reported with the line
        // number of its closing line, here 4. The cheques on either side of it are uploaded.
        QTest::newRow("a cheque dated in the future")
            << QString() << QByteArray()
            << log({productLine(1, today("09:00:00"), 1, "B1", "10", "1"),
                    closingLine(2, today("09:00:01"), 1, "10"),
                    productLine(3, future.addSecs(-1), 2, "B2", "1", "1"),
                    closingLine(4, future, 2, "1"),
                    productLine(5, today("09:20:00"), 3, "B2", "1", "1"),
                    closingLine(6, today("09:20:01"), 3, "1")})
            << "12:00:00"
            << QStringList{"1|2024-05-15 09:00:01|10.00|12|3", "3|2024-05-15 09:20:01|1.00|12|3"}
            << QStringList{"1|B1|10.00|1|1|12|P1|2024-05-15 09:00:01|3",
                           "5|B2|1.00|1|3|12|P2|2024-05-15 09:20:01|3"}
            << QStringList{"20240515.log, строка 4: чек № 2 от 31.12.2099 23:59:59 не выгружен: "
                           "время закрытия позже текущего"};
        QTest::newRow("a price written with a comma")
            << QString() << QByteArray()
            << log({productLine(1, today("09:00:00"), 1, "B1", "10", "1"),
                    productLine(2, today("09:00:01"), 1, "B2", "260,00", "1"),
                    closingLine(3, today("09:00:05"), 1, "270"),
                    productLine(4, today("09:10:00"), 2, "B2", "1", "1"),
                    closingLine(5, today("09:10:01"), 2, "1")})
            << "12:00:00" << QStringList{"2|2024-05-15 09:10:01|1.00|12|3"}
            << QStringList{"4|B2|1.00|1|2|12|P2|2024-05-15 09:10:01|3"}
            << QStringList{"20240515.log, строка 3: чек № 1 от 15.05.2024 09:00:05 не выгружен: "
                           "строка 2: цена «260,00» не число"};
        // The bad price matters only for a cheque that is still to be sent. This one is in
        // ChequeList, so it is neither reported nor given the position it lacks.
        QTest::newRow("a cheque that an earlier version uploaded without such a line")
            << "insert into ChequeList values (1,'2024-05-15 09:00:05',270,'12',3);"
               "insert into cheques values (1,'B1',10,1,1,'12','P1','2024-05-15 09:00:05',3);"
            << QByteArray()
            << log({productLine(1, today("09:00:00"), 1, "B1", "10", "1"),
                    productLine(2, today("09:00:01"), 1, "B2", "260,00", "1"),
                    closingLine(3, today("09:00:05"), 1, "270")})
            << "12:00:00" << QStringList{"1|2024-05-15 09:00:05|270.00|12|3"}
            << QStringList{"1|B1|10.00|1|1|12|P1|2024-05-15 09:00:05|3"} << QStringList();
        // Shared by the two reports of the next row: one is about a cheque, the other about a line
        // on its own.
        const QString lost = QStringLiteral("нулевые байты: часть журнала потеряна (например, при "
                                            "отключении питания)");
        QTest::newRow("NUL bytes after a power cut")
            << QString() << QByteArray()
            << log({productLine(1, today("09:00:00"), 1, "B1", "10", "1")}) + QByteArray(16, '\0') +
                   "\r\n" +
                   log({closingLine(2, today("09:05:00"), 1, "10"),
                        productLine(3, today("09:10:00"), 2, "B2", "1", "1"),
                        closingLine(4, today("09:10:01"), 2, "1")}) +
                   QByteArray(8, '\0') +
                   log({productLine(5, today("09:20:00"), 3, "B1", "10", "2"),
                        closingLine(6, today("09:20:01"), 3, "20")})
            << "12:00:00"
            << QStringList{"2|2024-05-15 09:10:01|1.00|12|3", "3|2024-05-15 09:20:01|20.00|12|3"}
            << QStringList{"3|B2|1.00|1|2|12|P2|2024-05-15 09:10:01|3",
                           "5|B1|10.00|2|3|12|P1|2024-05-15 09:20:01|3"}
            << QStringList{"20240515.log, строка 3: чек № 1 от 15.05.2024 09:05:00 не выгружен: "
                           "строка 2: " +
                               lost,
                           "20240515.log, строка 6: не прочитана: " + lost};
        // The code has 17 characters and the column takes 15. The cheque is held back and not sent
        // with a shortened code, which could be read as another product's.
        QTest::newRow("a product code longer than its column")
            << QString() << QByteArray()
            << log({productLine(1, today("09:00:00"), 1, "46070010012345678", "10", "1"),
                    closingLine(2, today("09:00:01"), 1, "10"),
                    productLine(3, today("09:10:00"), 2, "B2", "1", "1"),
                    closingLine(4, today("09:10:01"), 2, "1")})
            << "12:00:00" << QStringList{"2|2024-05-15 09:10:01|1.00|12|3"}
            << QStringList{"3|B2|1.00|1|2|12|P2|2024-05-15 09:10:01|3"}
            << QStringList{"20240515.log, строка 2: чек № 1 от 15.05.2024 09:00:01 не выгружен: "
                           "строка 1: код товара «46070010012345678» длиннее 15 символов"};
        // Either quantity of 2000000000 fits a signed 32-bit integer, but their total of
        // 4000000000 doesn't. The range has to be checked after the lines are added up, and the
        // report names the product, not a line.
        QTest::newRow("a product's quantities adding up beyond its column")
            << QString() << QByteArray()
            << log({productLine(1, today("09:00:00"), 1, "B1", "10", "2000000000"),
                    productLine(2, today("09:00:00"), 1, "B1", "10", "2000000000"),
                    closingLine(3, today("09:00:01"), 1, "10"),
                    productLine(4, today("09:10:00"), 2, "B2", "1", "1"),
                    closingLine(5, today("09:10:01"), 2, "1")})
            << "12:00:00" << QStringList{"2|2024-05-15 09:10:01|1.00|12|3"}
            << QStringList{"4|B2|1.00|1|2|12|P2|2024-05-15 09:10:01|3"}
            << QStringList{"20240515.log, строка 3: чек № 1 от 15.05.2024 09:00:01 не выгружен: "
                           "количество товара «B1» вне допустимого диапазона"};
        // Built with toUtf8() in place of log(), which writes the till's code page. The code
        // itself is Cyrillic, so a log decoded wrongly would find no stock row and upload
        // unreadable text; P4 in the expected row shows that the decoding was right.
        QTest::newRow("a log in UTF-8 without a byte-order mark")
            << "insert into products (code, name) values ('P4','Парацетамол');"
               "insert into stock (apt_number, code_part, code) values (12,'Парацетамол','P4');"
            << QByteArray()
            << (productLine(1, today("09:00:00"), 1, "Парацетамол", "5", "1") + "\r\n" +
                closingLine(2, today("09:00:01"), 1, "5") + "\r\n")
                   .toUtf8()
            << "12:00:00" << QStringList{"1|2024-05-15 09:00:01|5.00|12|3"}
            << QStringList{"1|Парацетамол|5.00|1|1|12|P4|2024-05-15 09:00:01|3"} << QStringList();
        // The second argument of log() leaves the closing line of cheque 8 without a line end. In
        // yesterday's log it counts as complete, since the till has gone on to a new file; the
        // same line in today's log would wait.
        QTest::newRow("a finished day's last line without its line end")
            << "insert into ChequeList values (7,'2024-05-14 20:00:00',10,'12',3);"
               "insert into cheques values (70,'B1',10,1,7,'12','P1','2024-05-14 20:00:00',3);"
            << log({productLine(70, y("19:59:59"), 7, "B1", "10", "1"),
                    closingLine(71, y("20:00:00"), 7, "10"),
                    productLine(72, y("20:59:59"), 8, "B2", "1", "3")},
                   closingLine(73, y("21:00:00"), 8, "3"))
            << log({productLine(74, today("08:00:00"), 1, "B1", "10", "1"),
                    closingLine(75, today("08:00:01"), 1, "10")})
            << "08:10:00"
            << QStringList{"7|2024-05-14 20:00:00|10.00|12|3", "8|2024-05-14 21:00:00|3.00|12|3",
                           "1|2024-05-15 08:00:01|10.00|12|3"}
            << QStringList{"70|B1|10.00|1|7|12|P1|2024-05-14 20:00:00|3",
                           "72|B2|1.00|3|8|12|P2|2024-05-14 21:00:00|3",
                           "74|B1|10.00|1|1|12|P1|2024-05-15 08:00:01|3"}
            << QStringList();
        // What a real chain's till and database still throw at the loader.
        QTest::newRow("a till code outside the Basic Multilingual Plane")
            << "insert into products (code, name) values ('P4','Пластырь');"
               "insert into stock (apt_number, code_part, code) values (12,'\U0001F48A7','P4');"
            << QByteArray()
            << (productLine(1, today("09:00:00"), 1, "\U0001F48A7", "5", "1") + "\r\n" +
                closingLine(2, today("09:00:01"), 1, "5") + "\r\n")
                   .toUtf8()
            << "12:00:00" << QStringList{"1|2024-05-15 09:00:01|5.00|12|3"}
            << QStringList{"1|\U0001F48A7|5.00|1|1|12|P4|2024-05-15 09:00:01|3"} << QStringList();
        // The script narrows the columns to int, whose largest value is 2147483647, so 3000000000
        // can't be stored. The report names the column and its type, which depend on the chain's
        // own table. Only the cheque that doesn't fit is held back.
        QTest::newRow("a cheque number beyond the chain's int columns")
            << "ALTER TABLE ChequeList MODIFY num int NULL DEFAULT NULL;"
               "ALTER TABLE cheques MODIFY ChequeNum int NULL DEFAULT NULL;"
            << QByteArray()
            << log({productLine(1, today("09:00:00"), 3000000000LL, "B1", "10", "1"),
                    closingLine(2, today("09:00:01"), 3000000000LL, "10"),
                    productLine(3, today("09:10:00"), 2, "B2", "1", "1"),
                    closingLine(4, today("09:10:01"), 2, "1")})
            << "12:00:00" << QStringList{"2|2024-05-15 09:10:01|1.00|12|3"}
            << QStringList{"3|B2|1.00|1|2|12|P2|2024-05-15 09:10:01|3"}
            << QStringList{"20240515.log, строка 2: чек № 3000000000 от 15.05.2024 09:00:01 не "
                           "выгружен: «3000000000» не помещается в столбец ChequeList.num (int)"};
        // The trigger turns num into NULL for a negative sum and the column refuses NULL, so the
        // refusal can't be foreseen from the log or the column types. The server's own message
        // goes into the report. Cheque 2 must leave no positions behind, and cheques 1 and 3 must
        // not be lost with it.
        QTest::newRow("a cheque the chain's own rules refuse")
            << "ALTER TABLE ChequeList MODIFY num bigint NOT NULL;"
               "CREATE TRIGGER chequelist_no_negative BEFORE INSERT ON ChequeList FOR EACH ROW "
               "SET NEW.num = IF(NEW.sum < 0, NULL, NEW.num);"
            << QByteArray()
            << log({productLine(1, today("09:00:00"), 1, "B1", "10", "1"),
                    closingLine(2, today("09:00:01"), 1, "10"),
                    productLine(3, today("09:10:00"), 2, "B2", "1", "-1"),
                    closingLine(4, today("09:10:01"), 2, "-1"),
                    productLine(5, today("09:20:00"), 3, "B2", "1", "1"),
                    closingLine(6, today("09:20:01"), 3, "1")})
            << "12:00:00"
            << QStringList{"1|2024-05-15 09:00:01|10.00|12|3", "3|2024-05-15 09:20:01|1.00|12|3"}
            << QStringList{"1|B1|10.00|1|1|12|P1|2024-05-15 09:00:01|3",
                           "5|B2|1.00|1|3|12|P2|2024-05-15 09:20:01|3"}
            << QStringList{"20240515.log, строка 4: чек № 2 от 15.05.2024 09:10:01 не выгружен: "
                           "сервер не принял: Column 'num' cannot be null"};
        // Cheque 8 has product lines in both logs and closes in today's. B2 is added up across the
        // files, 2 + 1 = 3, and the position bears the lower transaction number, 72. A cheque left
        // open at the end of one log therefore has to be carried over to the next.
        QTest::newRow("a cheque open at midnight, yesterday's log read")
            << "insert into ChequeList values (7,'2024-05-14 20:00:00',10,'12',3);"
               "insert into cheques values (70,'B1',10,1,7,'12','P1','2024-05-14 20:00:00',3);"
            << log({productLine(70, y("19:59:59"), 7, "B1", "10", "1"),
                    closingLine(71, y("20:00:00"), 7, "10"),
                    productLine(72, y("23:59:58"), 8, "B2", "1", "2"),
                    productLine(73, y("23:59:59"), 8, "B1", "10", "1")})
            << log({productLine(74, today("00:00:01"), 8, "B2", "1", "1"),
                    closingLine(75, today("00:00:05"), 8, "13")})
            << "08:00:00"
            << QStringList{"7|2024-05-14 20:00:00|10.00|12|3", "8|2024-05-15 00:00:05|13.00|12|3"}
            << QStringList{"70|B1|10.00|1|7|12|P1|2024-05-14 20:00:00|3",
                           "72|B2|1.00|3|8|12|P2|2024-05-15 00:00:05|3",
                           "73|B1|10.00|1|8|12|P1|2024-05-15 00:00:05|3"}
            << QStringList();
        // With no earlier upload, the closed cheque 1 of yesterday stays where it is, but the
        // product line of the open cheque 2 is still taken from yesterday's log. Without it the
        // closing line at 00:00:05 would have no products.
        QTest::newRow("a cheque open at midnight, nothing uploaded before")
            << QString()
            << log({productLine(1, y("20:00:00"), 1, "B1", "10", "1"),
                    closingLine(2, y("20:00:01"), 1, "10"),
                    productLine(3, y("23:59:59"), 2, "B2", "1", "2")})
            << log({closingLine(4, today("00:00:05"), 2, "2"),
                    productLine(5, today("09:00:00"), 3, "B1", "10", "1"),
                    closingLine(6, today("09:00:01"), 3, "10")})
            << "10:00:00"
            << QStringList{"2|2024-05-15 00:00:05|2.00|12|3", "3|2024-05-15 09:00:01|10.00|12|3"}
            << QStringList{"3|B2|1.00|2|2|12|P2|2024-05-15 00:00:05|3",
                           "5|B1|10.00|1|3|12|P1|2024-05-15 09:00:01|3"}
            << QStringList();
        // Cheque 5 closes with no product line in today's log or yesterday's. It is reported and
        // not uploaded as a sum without positions.
        QTest::newRow("a closing line without a product line in the logs read")
            << QString()
            << log({productLine(1, y("20:00:00"), 1, "B1", "10", "1"),
                    closingLine(2, y("20:00:01"), 1, "10")})
            << log({closingLine(3, today("09:00:01"), 5, "10"),
                    productLine(4, today("09:10:00"), 6, "B2", "1", "1"),
                    closingLine(5, today("09:10:01"), 6, "1")})
            << "10:00:00" << QStringList{"6|2024-05-15 09:10:01|1.00|12|3"}
            << QStringList{"4|B2|1.00|1|6|12|P2|2024-05-15 09:10:01|3"}
            << QStringList{"20240515.log, строка 1: чек № 5 от 15.05.2024 09:00:01 не выгружен: "
                           "в журналах нет ни одной строки товара этого чека"};
        // Cutting five characters takes off ";1.00", the sum with its separator, and leaves a line
        // that ends in 0.
        const QString cut = closingLine(4, today("09:10:05"), 2, "1.00");
        // The cut line has no line end, so the next record, which begins with 5, follows straight
        // on as "05;". The loader must find that a second record starts there: cheque 2 is
        // reported without a closing time, and cheque 3 still gets its product line under
        // transaction number 5.
        QTest::newRow("a log cut in the middle of a line, then appended")
            << QString() << QByteArray()
            << log({productLine(1, today("09:00:00"), 1, "B1", "10", "1"),
                    closingLine(2, today("09:00:01"), 1, "10"),
                    productLine(3, today("09:10:00"), 2, "B2", "1", "1")},
                   cut.left(cut.size() - 5)) +
                   log({productLine(5, today("09:20:00"), 3, "B1", "10", "2"),
                        closingLine(6, today("09:20:01"), 3, "20")})
            << "12:00:00"
            << QStringList{"1|2024-05-15 09:00:01|10.00|12|3", "3|2024-05-15 09:20:01|20.00|12|3"}
            << QStringList{"1|B1|10.00|1|1|12|P1|2024-05-15 09:00:01|3",
                           "5|B1|10.00|2|3|12|P1|2024-05-15 09:20:01|3"}
            << QStringList{"20240515.log, строка 4: чек № 2 не выгружен: строка оборвана, в ней "
                           "же начата следующая (например, при отключении питания)"};
        QTest::newRow("the same product line written twice")
            << QString() << QByteArray()
            << log({productLine(1, today("09:00:00"), 1, "B1", "10", "2"),
                    productLine(1, today("09:00:00"), 1, "B1", "10", "2"),
                    productLine(2, today("09:00:01"), 1, "B1", "10", "1"),
                    closingLine(3, today("09:00:02"), 1, "30")})
            << "12:00:00" << QStringList{"1|2024-05-15 09:00:02|30.00|12|3"}
            << QStringList{"1|B1|10.00|3|1|12|P1|2024-05-15 09:00:02|3"} << QStringList();
        QTest::newRow("a line far longer than any real one")
            << QString() << QByteArray()
            << log({productLine(1, today("09:00:00"), 1, "B1", "10", "1"),
                    closingLine(2, today("09:00:01"), 1, "10"),
                    productLine(3, today("09:10:00"), 2, "B2", "1", "1") + QString(300000, ';'),
                    closingLine(4, today("09:10:01"), 2, "1"),
                    productLine(5, today("09:20:00"), 3, "B2", "1", "1"),
                    closingLine(6, today("09:20:01"), 3, "1")})
            << "12:00:00"
            << QStringList{"1|2024-05-15 09:00:01|10.00|12|3", "3|2024-05-15 09:20:01|1.00|12|3"}
            << QStringList{"1|B1|10.00|1|1|12|P1|2024-05-15 09:00:01|3",
                           "5|B2|1.00|1|3|12|P2|2024-05-15 09:20:01|3"}
            << QStringList{"20240515.log, строка 4: чек № 2 от 15.05.2024 09:10:01 не выгружен: "
                           "строка 3: длиннее 65536 символов"};
    }
    // Runs two cycles for a data row: the first checks the row's expectations, the second that
    // they hold when the same logs are read again with one more cheque at the end.
    void irregularTillInput() {
        QFETCH(QString, central);
        QFETCH(QByteArray, yesterdayLog);
        QFETCH(QByteArray, todayLog);
        QFETCH(QString, now);
        QFETCH(QStringList, chequeListRows);
        QFETCH(QStringList, chequesRows);
        QFETCH(QStringList, reports);
        if (!central.isEmpty())
            QVERIFY(given(central));
        if (!yesterdayLog.isEmpty())
            QVERIFY(f->writeLogBytes(kYesterday, yesterdayLog));
        // The bytes are written as given, since some rows are in UTF-8 or have NUL bytes and
        // missing line ends.
        QVERIFY(f->writeLogBytes(kToday, todayLog));
        const QDateTime first = today(qPrintable(now));

        CycleOutcome out = f->run(first);
        QCOMPARE(out.errorText, QString());
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        QCOMPARE(chequeList(), chequeListRows);
        QCOMPARE(cheques(), chequesRows);
        QCOMPARE(out.reports, reports);

        // The next cycle doubles nothing, says nothing again, and uploads
        // what the till closed since.
        QVERIFY(f->appendLog(kToday, asciiCheque(9900, first.addSecs(300), 900)));
        out = f->run(first.addSecs(600));
        QCOMPARE(out.errorText, QString());
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        // The held-back cheques are still in the log, but they were reported by the first cycle.
        QCOMPARE(out.reports, QStringList());
        QCOMPARE(out.cheques, 1);
        QCOMPARE(out.positions, 1);
        // Sorted because cheque 900 need not be the latest one. In the row with the clock set back
        // it closes at 09:25:00, before the uploaded cheque of 10:00:00.
        QStringList rows = chequeList();
        QStringList expected = chequeListRows;
        expected << QStringLiteral("900|%1|10.00|12|3")
                        .arg(first.addSecs(300).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        rows.sort();
        expected.sort();
        QCOMPARE(rows, expected);
        // One position more than before: none of the earlier ones was doubled.
        QCOMPARE(cheques().size(), chequesRows.size() + 1);
    }

    void aRelativeLogFolderIsTheProgramsAndOnlyDayLogsAreCleanedUp() {
        // The working folder has a "logs" of its own, with another cheque and
        // old logs: none of it is the till's.
        QTemporaryDir elsewhere;
        QVERIFY(QDir(elsewhere.path()).mkdir(QStringLiteral("logs")));
        // Nine days back. Every file made by oldFile gets this same age, so any difference in what
        // is deleted comes from the name.
        const QDateTime old = at(kToday.addDays(-9), "12:00:00");
        const auto oldFile = [&](const QString &path) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x\r\n");
            // The data must reach the file before its time is set, or the write made on closing
            // would set the time to now again.
            file.flush();
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        };
        const QDir theirs(elsewhere.filePath(QStringLiteral("logs")));
        const QDir ours(f->logFolder());
        // Only 20240501.log is named after a real day. 20240230.log has eight digits but February
        // has no 30th, abcdefgh.log merely has the right length, and the other two are plainly
        // other logs.
        for (const QString &name : {QStringLiteral("20240501.log"), QStringLiteral("settings.log"),
                                    QStringLiteral("kkm_0001.log"), QStringLiteral("abcdefgh.log"),
                                    QStringLiteral("20240230.log")}) {
            oldFile(theirs.filePath(name));
            oldFile(ours.filePath(name));
        }
        // Today's log in the working folder holds cheque 77. Should the relative setting be
        // resolved against the working folder, that number would turn up in ChequeList.
        QFile decoy(theirs.filePath(tovirel::loader::logFileName(kToday)));
        QVERIFY(decoy.open(QIODevice::WriteOnly));
        decoy.write(log({productLine(1, today("09:00:00"), 77, "B1", "10", "1"),
                         closingLine(2, today("09:00:01"), 77, "10")}));
        // Closing writes out the buffered text, so that the decoy is complete when the cycle runs.
        decoy.close();
        QVERIFY(f->writeLog(kToday, {productLine(1, today("09:00:00"), 1, "B2", "1", "1"),
                                     closingLine(2, today("09:00:01"), 1, "1")}));

        // The current folder belongs to the whole process, so it is put back right after the
        // cycle. This comes before the comparisons, because a failed QCOMPARE returns from the
        // function at once.
        const QString saved = QDir::currentPath();
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        // Replaces the cycle made by init() with one whose log folder is the relative "logs"; the
        // program folder it should be taken from is the fixture's temporary one.
        f->configure(QStringLiteral("logs"));
        const CycleOutcome out = f->run(today("10:00:00"));
        QDir::setCurrent(saved);
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        QCOMPARE(chequeList(), QStringList{"1|2024-05-15 09:00:01|1.00|12|3"});
        // Of the program's folder: only the old day log goes.
        QVERIFY(!ours.exists(QStringLiteral("20240501.log")));
        for (const char *name : {"settings.log", "kkm_0001.log", "abcdefgh.log", "20240230.log"})
            QVERIFY2(ours.exists(QLatin1String(name)), name);
        // The working folder is not touched.
        for (const char *name :
             {"20240501.log", "settings.log", "kkm_0001.log", "abcdefgh.log", "20240230.log"})
            QVERIFY2(theirs.exists(QLatin1String(name)), name);
    }

    // Old logs must be cleared away even on a day when the till has written nothing, so the
    // clean-up can't hang on a log being found or on the server being reachable.
    void noLogTouchesNothingAndCleansUp() {
        QFile old(f->logPath(kToday.addDays(-8)));
        QVERIFY(old.open(QIODevice::WriteOnly));
        QVERIFY(
            old.setFileTime(at(kToday.addDays(-8), "18:00:00"), QFileDevice::FileModificationTime));
        old.close();
        // A server address nobody listens on: a cycle without a log never connects.
        f->central().setServer(QStringLiteral("127.0.0.1"), 1);
        const CycleOutcome out = f->run(today("10:00:00"));
        // NoLog, not Failed: an attempt to reach the server set above would have ended in an
        // error.
        QCOMPARE(out.status, CycleOutcome::NoLog);
        QVERIFY(!QFile::exists(f->logPath(kToday.addDays(-8))));
        QVERIFY(!f->central().isOpen());
    }

    // A day's log that is not a file of the till's: a pipe nobody writes
    // into (a reader would wait for a writer without end, the loader dead for
    // the day and the exit held), a link to an endless device. The cycle is
    // refused with its report naming the log, as a log that cannot be read
    // is, and the day's cheques go once the log is the till's again.
    void aLogThatIsNoFileIsRefusedNotWaitedFor_data() {
        // daysBack chooses which of the two days has the odd log. With 1, today's log is an
        // ordinary file and would be readable by itself.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("daysBack");
        QTest::newRow("today's a pipe") << "pipe" << 0;
        QTest::newRow("yesterday's a pipe") << "pipe" << 1;
        QTest::newRow("today's a link to an endless device") << "zero" << 0;
    }
    void aLogThatIsNoFileIsRefusedNotWaitedFor() {
#ifndef Q_OS_UNIX
        QSKIP("pipes and devices in a folder are a Unix matter");
#else
        QFETCH(QString, kind);
        QFETCH(int, daysBack);
        const QDate day = kToday.addDays(-daysBack);
        // An earlier cheque: reading starts at yesterday's log.
        QVERIFY(given(QStringLiteral("insert into ChequeList (num, DateTimeCheque, sum, apt, "
                                     "kassa_num) values (1, '%1 08:00:00', 10, '12', 3)")
                          .arg(kYesterday.toString(Qt::ISODate))));
        // Today's log, a file of the till's, waits with the day before.
        if (daysBack > 0)
            QVERIFY(f->writeLog(kToday, {productLine(20, today("09:30:00"), 8, "B2", "5", "1"),
                                         closingLine(21, today("09:30:01"), 8, "5")}));
        // The path in the file system's encoding, as mkfifo and open need it.
        const QByteArray path = QFile::encodeName(f->logPath(day));
        // Frees the name first, because both mkfifo and the making of a link fail if something
        // already stands there.
        QFile::remove(f->logPath(day));
        QVERIFY(kind == "pipe" ? ::mkfifo(path.constData(), 0600) == 0
                               : QFile::link(QStringLiteral("/dev/zero"), f->logPath(day)));
        // Were the pipe waited for, a writer that comes later lets the wait end.
        std::thread writer;
        // The thread has its own copy of the path. It gives the loader three seconds, then opens
        // and closes the pipe, which a waiting reader sees as the end of the data; the test then
        // fails on its status and doesn't hang.
        if (kind == "pipe")
            writer = std::thread([path] {
                QThread::msleep(3000);
                // With O_NONBLOCK, opening a pipe that nobody reads fails at once. That is the
                // expected case, and without the flag this thread would wait for a reader and the
                // join below would never return.
                if (const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
                    ::close(fd);
            });
        const CycleOutcome out = f->run(today("10:00:00"));
        // Joined before any check, because a failed check returns from the function, and
        // destroying a thread that is still joinable ends the program.
        if (writer.joinable())
            writer.join();
        QCOMPARE(out.status, CycleOutcome::Failed);
        QVERIFY2(out.errorText.startsWith(QStringLiteral("Журнал кассы не читается\n\r")) &&
                     out.errorText.contains(tovirel::loader::logFileName(day)),
                 qPrintable(out.errorText));
        // Only the cheque inserted at the start. With yesterday's log refused, the good cheque 8
        // in today's log is not uploaded either, so the days can't get out of order.
        QVERIFY(chequeList().size() == 1);

        // Removes the pipe or the link itself. Without this the new log would be written into the
        // pipe or the device, not into a file.
        QVERIFY(QFile::remove(f->logPath(day)));
        QVERIFY(f->writeLog(day, {productLine(10, at(day, "09:00:00"), 7, "B1", "10", "1"),
                                  closingLine(11, at(day, "09:00:01"), 7, "10")}));
        // Cheque 7 from the repaired log, and with daysBack = 1 also cheque 8, which has waited in
        // today's.
        QCOMPARE(f->run(today("10:10:00")).cheques, daysBack > 0 ? 2 : 1);
#endif
    }

    void stopBetweenChequesStillUploadsTheStagedOnes() {
        QStringList lines;
        for (int c = 1; c <= 5; ++c) {
            lines << productLine(c * 10, today("09:00:00").addSecs(c * 60), c, "B1", "10", "1")
                  << closingLine(c * 10 + 1, today("09:00:01").addSecs(c * 60), c, "10");
        }
        QVERIFY(f->writeLog(kToday, lines));
        int polled = 0;
        // The callback returns true from its third call on. It is asked before a cheque is staged,
        // so two cheques get through and the third call ends the reading; being stopped still
        // gives the status Uploaded.
        const CycleOutcome out = f->run(today("10:00:00"), [&] { return ++polled > 2; });
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        QCOMPARE(out.cheques, 2);
        QCOMPARE(chequeList().size(), 2);
        QCOMPARE(cheques().size(), 2);
        // The next cycle goes on from there.
        QCOMPARE(f->run(today("10:10:00")).cheques, 3);
        QCOMPARE(cheques().size(), 5);
    }

    // Catalogue codes must be looked up anew in each cycle. If the answer "no such code" for B9
    // were kept from the first cycle, cheque 3 would be uploaded without P3.
    void everyCodeResolvesAsTheServerHasItAtTheCycle() {
        // The first cycle uploads B9 without a catalogue code: no stock row
        // has it yet.
        QStringList lines{productLine(1, today("09:00:01"), 1, "B1", "10", "1"),
                          closingLine(2, today("09:00:05"), 1, "10"),
                          productLine(3, today("09:10:01"), 2, "B9", "7", "1"),
                          closingLine(4, today("09:10:05"), 2, "7")};
        QVERIFY(f->writeLog(kToday, lines));
        QCOMPARE(f->run(today("09:15:00")).cheques, 2);
        // Stock rows come between the cycles: B9, which the first cycle has met, B7, which is new,
        // and a code with a quote, which must not break the loader's SQL.
        QVERIFY(given(QStringLiteral("insert into stock (apt_number, code_part, code) values "
                                     "(12,'B9','P3'),(12,'B7','P3'),(12,'B''Q','P2');")));
        lines << productLine(5, today("09:20:01"), 3, "B9", "7", "1")
              << closingLine(6, today("09:20:05"), 3, "7")
              // Written before the last cheque uploaded closed (the till's
              // clock set back for a while): looked up all the same.
              << productLine(7, today("09:05:00"), 4, "B7", "7", "1")
              << closingLine(8, today("09:30:05"), 4, "7")
              // A quote in the code, doubled in the log.
              << productLine(9, today("09:40:01"), 5, "B'Q", "3", "1")
              << productLine(10, today("09:40:02"), 5, "B1", "10", "1")
              << closingLine(11, today("09:40:05"), 5, "13");
        // Writes the whole log again, the first two cheques included, since writeLog() replaces
        // the file.
        QVERIFY(f->writeLog(kToday, lines));
        const CycleOutcome out = f->run(today("09:45:00"));
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        QCOMPARE(out.cheques, 3);
        // The B9 of cheque 2 keeps its empty catalogue code, because an uploaded cheque is not
        // touched again, while the B9 of cheque 3 has P3. Codes written with a doubled quote in
        // the log arrive with a single one.
        QCOMPARE(cheques(), (QStringList{
                                "1|B1|10.00|1|1|12|P1|2024-05-15 09:00:05|3",
                                "3|B9|7.00|1|2|12||2024-05-15 09:10:05|3",
                                "5|B9|7.00|1|3|12|P3|2024-05-15 09:20:05|3",
                                "7|B7|7.00|1|4|12|P3|2024-05-15 09:30:05|3",
                                "9|B'Q|3.00|1|5|12|P2|2024-05-15 09:40:05|3",
                                "10|B1|10.00|1|5|12|P1|2024-05-15 09:40:05|3",
                            }));
    }

    void codesBeyondTheServersLimitOnTablesInMemoryAreLookedUpOnDisk() {
        // seq_1_to_3000 is a virtual table of MariaDB's sequence engine; it gives codes K1 to
        // K3000, all resolving to P1.
        QVERIFY(given(QStringLiteral("insert into stock (apt_number, code_part, code) select 12, "
                                     "concat('K', seq), 'P1' from seq_1_to_3000;")));
        QStringList lines;
        // Cheque c sells codes K(2c-1) and K(2c), so the 1500 cheques name 3000 different codes,
        // the last pair being K2999 and K3000. The last cheque closes at 12:10:01, before the
        // cycle's time of 14:00.
        for (int c = 1; c <= 1500; ++c)
            lines << productLine(c * 10, today("08:00:00").addSecs(c * 10), c,
                                 QStringLiteral("K%1").arg(2 * c - 1), "10", "1")
                  << productLine(c * 10 + 1, today("08:00:00").addSecs(c * 10), c,
                                 QStringLiteral("K%1").arg(2 * c), "10", "1")
                  << closingLine(c * 10 + 2, today("08:00:01").addSecs(c * 10), c, "20");
        QVERIFY(f->writeLog(kToday, lines));
        // The smallest limit the server takes: some hundred codes.
        tovirel::db::Query limit(&f->central());
        // The limit belongs to the session, so it is set through the loader's own connection; set
        // through m it would not reach the cycle.
        limit.addSql(QStringLiteral("set session max_heap_table_size = 16384"));
        limit.execSql();
        // Started after the set-up, so that the statements counted below are those of the cycle.
        ServerLog serverLog(*m);
        QVERIFY2(serverLog.start(), qPrintable(serverLog.errorString()));
        const CycleOutcome out = f->run(today("14:00:00"));
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        QCOMPARE(out.cheques, 1500);
        // All 3000 codes have their catalogue code, so none was lost when the table in memory
        // filled up and the lookup moved to disk.
        QCOMPARE(m->scalar("select count(distinct Code) from cheques where Code_nomenklatura = "
                           "'P1'")
                     .toInt(),
                 3000);
        // Both tables have to show up: the one in memory proves that the limit was really met, the
        // one on disk that the loader went on from there. If only one were checked, a change of
        // the limit could leave the test passing without trying the switch.
        QVERIFY(serverLog.count(QStringLiteral("%tmp_codes%ENGINE=MEMORY%")) > 0);
        QVERIFY(serverLog.count(QStringLiteral("%tmp_codes%ENGINE=InnoDB%")) > 0);
    }

    void aLookUpThatFailsWhileTheLogIsReadLeavesNothing() {
        QStringList lines;
        for (int c = 1; c <= 300; ++c)
            lines << productLine(c * 10, today("08:00:00").addSecs(c * 60), c, "B1", "10", "1")
                  << productLine(c * 10 + 1, today("08:00:00").addSecs(c * 60), c, "B2", "2", "1")
                  << closingLine(c * 10 + 2, today("08:00:01").addSecs(c * 60), c, "12");
        QVERIFY(f->writeLog(kToday, lines));
        // Without the stock table the lookup fails on the server while cheques are being read,
        // after the connection itself has worked.
        QVERIFY(given(QStringLiteral("rename table stock to stock_away;")));
        CycleOutcome out = f->run(today("14:00:00"));
        QCOMPARE(out.status, CycleOutcome::Failed);
        QVERIFY2(out.errorText.startsWith(QStringLiteral("Ошибка выполнения запроса\n\r")),
                 qPrintable(out.errorText));
        // A cheque in ChequeList counts as uploaded, so a row left by the failed cycle would keep
        // that cheque from ever getting its positions. A select that fails can't pass for
        // emptiness here, as it returns an error row.
        QCOMPARE(chequeList(), QStringList());
        QCOMPARE(cheques(), QStringList());
        QVERIFY(given(QStringLiteral("rename table stock_away to stock;")));
        out = f->run(today("14:10:00"));
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        // All 300 go in the second cycle: the failed one must not have marked any as done.
        QCOMPARE(out.cheques, 300);
        // Two positions for each of the 300 cheques, and each with the catalogue code of its own
        // product, B1 with P1 and B2 with P2.
        QCOMPARE(m->scalar("select count(*) from cheques where Code_nomenklatura = "
                           "if(Code = 'B1', 'P1', 'P2')")
                     .toInt(),
                 600);
    }
};

// Makes a main() with QCoreApplication, so the tests need no display. The .moc file is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLoadCycle)
#include "test_loadcycle.moc"
