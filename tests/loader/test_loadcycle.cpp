// One load cycle against the real MariaDB server: what reaches ChequeList and
// cheques, from which logs, after which threshold.

#include "LoaderFixture.h"
#include "TestMysql.h"

#include <QTest>

using namespace tovirel::test;
using namespace tovirel::test::loader;
using tovirel::loader::CycleOutcome;

namespace {

const QDate kToday(2024, 5, 15);
const QDate kYesterday = kToday.addDays(-1);

QDateTime at(const QDate &d, const char *time) {
    return QDateTime(d, QTime::fromString(QString::fromLatin1(time), QStringLiteral("hh:mm:ss")));
}
QDateTime today(const char *time) {
    return at(kToday, time);
}

const QChar GS(0x1D);

} // namespace

class TestLoadCycle : public QObject {
    Q_OBJECT

    std::unique_ptr<TestMysql> m;
    std::unique_ptr<CycleFixture> f;

    // Rows as "num|time|sum|apt|kassa", ordered by time and number.
    QStringList chequeList() {
        QList<QSqlRecord> rows;
        if (!m->select(QStringLiteral("select num, DateTimeCheque, sum, apt, kassa_num from "
                                      "ChequeList order by DateTimeCheque, num, apt"),
                       &rows))
            return {QStringLiteral("error: ") + m->errorString()};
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
        QList<QSqlRecord> rows;
        if (!m->select(QStringLiteral("select * from cheques order by DateTimeTrun, ChequeNum, "
                                      "TrunsuctionNum, apt"),
                       &rows))
            return {QStringLiteral("error: ") + m->errorString()};
        QStringList out;
        for (const QSqlRecord &r : rows) {
            QStringList cells;
            for (int i = 0; i < r.count(); ++i) {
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

    bool given(const QString &sql) {
        if (m->runScript(sql))
            return true;
        qWarning("%s", qPrintable(m->errorString()));
        return false;
    }

private slots:
    void init() {
        m = std::make_unique<TestMysql>();
        QVERIFY2(m->create(QStringLiteral("loader")), qPrintable(m->errorString()));
        QVERIFY(given(QStringLiteral(
            "insert into apteki values (12,'Самара, ул. Ленина 12','',''),"
            "(13,'Тольятти, пр. Мира 3','','');"
            "insert into products (code, name) values ('P1','Анальгин'),('P2','Бинт'),"
            "('P3','Цитрамон');"
            "insert into stock (apt_number, code_part, code) values (12,'B1','P1'),"
            "(12,'B2','P2'),(13,'B3','P3');")));
        f = std::make_unique<CycleFixture>();
        const MysqlServer &s = m->server();
        QVERIFY(f->init(s.host, s.port, m->databaseName(), s.user, s.password, "12", "3"));
    }
    void cleanup() {
        f.reset();
        m.reset();
    }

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
        QCOMPARE(out.cheques, 5);
        QCOMPARE(out.positions, 9);
        QCOMPARE(chequeList(), (QStringList{
                                   "1|2024-05-15 09:00:05|33.00|12|3",
                                   "2|2024-05-15 09:10:09|44.50|12|3",
                                   "4|2024-05-15 09:30:01|1.25|12|3",
                                   "5|2024-05-15 09:40:02|10.50|12|3",
                                   "6|2024-05-15 09:50:04|24.75|12|3",
                               }));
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

    void twoCyclesWithNothingNewBothSucceed() {
        QVERIFY(f->writeLog(kToday, {productLine(1, today("09:00:01"), 1, "B1", "10", "1"),
                                     closingLine(2, today("09:00:05"), 1, "10")}));
        QCOMPARE(f->run(today("10:00:00")).cheques, 1);
        for (int i = 0; i < 2; ++i) {
            const CycleOutcome out = f->run(today("10:10:00"));
            QCOMPARE(out.status, CycleOutcome::Uploaded);
            QCOMPARE(out.cheques, 0);
        }
        QCOMPARE(chequeList().size(), 1);
        QCOMPARE(cheques().size(), 1);
    }

    void chequeInTheSameSecondAsTheLastUploadedIsNotUploaded() {
        QVERIFY(
            given("insert into ChequeList values (9,'2024-05-15 09:00:00',5,'12',3);"
                  "insert into cheques values (50,'B1',5,1,9,'12','P1','2024-05-15 09:00:00',3);"));
        QVERIFY(f->writeLog(kToday, {
                                        productLine(51, today("08:59:59"), 10, "B1", "10", "1"),
                                        closingLine(52, today("09:00:00"), 10, "10"),
                                        productLine(53, today("09:00:00"), 11, "B2", "1", "1"),
                                        closingLine(54, today("09:00:01"), 11, "1"),
                                    }));
        const CycleOutcome out = f->run(today("09:05:00"));
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        QCOMPARE(chequeList(), (QStringList{"9|2024-05-15 09:00:00|5.00|12|3",
                                            "11|2024-05-15 09:00:01|1.00|12|3"}));
        QCOMPARE(cheques().size(), 2);
    }

    void withoutEarlierChequesOnlyTodaysSinceMidnight() {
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
        QCOMPARE(chequeList(), QStringList{"3|2024-05-15 00:00:01|1.00|12|3"});
        QCOMPARE(cheques(), QStringList{"5|B2|1.00|1|3|12|P2|2024-05-15 00:00:01|3"});
    }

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
        QCOMPARE(
            m->scalar("select count(*) from cheques where apt = '12' and ChequeNum = 1").toInt(),
            1);
    }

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

    void halfWrittenLastLineWaitsAndAGarbageLineIsSkipped() {
        const QString tail = closingLine(6, today("09:10:01"), 2, "12.35");
        QVERIFY(f->writeLog(kToday,
                            {
                                productLine(1, today("09:00:01"), 1, "B1", "10", "1"),
                                "\x01 ;;'unterminated garbage",
                                closingLine(2, today("09:00:05"), 1, "10"),
                                productLine(5, today("09:10:00"), 2, "B2", "12.35", "1"),
                            },
                            tail.left(tail.size() - 1))); // the till has written "12.3" so far
        CycleOutcome out = f->run(today("09:10:02"));
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        QCOMPARE(out.skippedLines, 1);
        QCOMPARE(chequeList(), QStringList{"1|2024-05-15 09:00:05|10.00|12|3"});

        QVERIFY(f->appendLog(kToday, "5\r\n"));
        out = f->run(today("09:20:00"));
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        QCOMPARE(out.cheques, 1);
        QCOMPARE(chequeList(), (QStringList{"1|2024-05-15 09:00:05|10.00|12|3",
                                            "2|2024-05-15 09:10:01|12.35|12|3"}));
        QCOMPARE(cheques().size(), 2);
    }

    void noLogTouchesNothingAndCleansUp() {
        QFile old(f->logPath(kToday.addDays(-8)));
        QVERIFY(old.open(QIODevice::WriteOnly));
        QVERIFY(
            old.setFileTime(at(kToday.addDays(-8), "18:00:00"), QFileDevice::FileModificationTime));
        old.close();
        // A server address nobody listens on: a cycle without a log never connects.
        f->central().setServer(QStringLiteral("127.0.0.1"), 1);
        const CycleOutcome out = f->run(today("10:00:00"));
        QCOMPARE(out.status, CycleOutcome::NoLog);
        QVERIFY(!QFile::exists(f->logPath(kToday.addDays(-8))));
        QVERIFY(!f->central().isOpen());
    }

    void stopBetweenChequesStillUploadsTheStagedOnes() {
        QStringList lines;
        for (int c = 1; c <= 5; ++c) {
            lines << productLine(c * 10, today("09:00:00").addSecs(c * 60), c, "B1", "10", "1")
                  << closingLine(c * 10 + 1, today("09:00:01").addSecs(c * 60), c, "10");
        }
        QVERIFY(f->writeLog(kToday, lines));
        int polled = 0;
        const CycleOutcome out = f->run(today("10:00:00"), [&] { return ++polled > 2; });
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        QCOMPARE(out.cheques, 2);
        QCOMPARE(chequeList().size(), 2);
        QCOMPARE(cheques().size(), 2);
        // The next cycle goes on from there.
        QCOMPARE(f->run(today("10:10:00")).cheques, 3);
        QCOMPARE(cheques().size(), 5);
    }
};

QTEST_GUILESS_MAIN(TestLoadCycle)
#include "test_loadcycle.moc"
