// How a cycle's rows reach the server: the client library's array binding,
// its multi-row statements and Qt's driver land the same rows, prices as the
// log wrote them, across the statements' row limits.

#include "LoaderFixture.h"
#include "TestMysql.h"
#include "database/DbError.h"
#include "workers/loader/RowBatch.h"

#include <QTest>

using namespace tovirel::test;
using namespace tovirel::test::loader;
using tovirel::loader::CycleOutcome;
using tovirel::loader::InsertPath;
using tovirel::loader::RowBatch;
using tovirel::loader::RowSender;

namespace {

const QDate kToday(2024, 5, 15);

// Cheques of two products each, one second apart from 08:00: a product of
// the catalogue under a Cyrillic till code, and one the pharmacy does not
// stock; cheque 7 sells at a price with more digits than a float keeps
// through six, and cheque 9 sells one product twice over two lines.
QStringList busyDay(int cheques) {
    QStringList lines;
    qint64 trun = 1;
    for (int c = 1; c <= cheques; ++c) {
        const QDateTime t(kToday, QTime(8, 0).addSecs(c));
        const QString price = c == 7 ? QStringLiteral("12345.67") : QStringLiteral("10.5");
        lines << productLine(trun++, t, c, QStringLiteral("Б1"), price, QStringLiteral("1"));
        lines << productLine(trun++, t, c, QStringLiteral("NOSTOCK"), QStringLiteral("0.01"),
                             QStringLiteral("2"));
        if (c == 9)
            lines << productLine(trun++, t, c, QStringLiteral("Б1"), price, QStringLiteral("2"));
        lines << closingLine(trun++, t, c,
                             c == 7 ? QStringLiteral("12345.69") : QStringLiteral("10.52"));
    }
    return lines;
}

} // namespace

class TestLoaderUpload : public QObject {
    Q_OBJECT

    std::unique_ptr<TestMysql> m;

    QStringList rows(const char *statement) {
        QList<QSqlRecord> records;
        if (!m->select(QString::fromLatin1(statement), &records))
            return {QStringLiteral("error: ") + m->errorString()};
        QStringList out;
        for (const QSqlRecord &r : records) {
            QStringList cells;
            for (int i = 0; i < r.count(); ++i)
                cells << (r.value(i).isNull() ? QStringLiteral("NULL") : r.value(i).toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

private slots:
    void init() {
        m = std::make_unique<TestMysql>();
        QVERIFY2(createChainSchema(*m, QStringLiteral("loaderupload")),
                 qPrintable(m->errorString()));
        QVERIFY2(m->runScript(QStringLiteral(
                     "insert into products (code, name) values ('P1','Анальгин');"
                     "insert into stock (apt_number, code_part, code) values (12,'Б1','P1');")),
                 qPrintable(m->errorString()));
    }
    void cleanup() { m.reset(); }

    void everyWayOfSendingLandsTheSameRows_data() {
        QTest::addColumn<InsertPath>("path");
        QTest::newRow("array binding") << InsertPath::Arrays;
        QTest::newRow("multi-row statements") << InsertPath::MultiRow;
        QTest::newRow("Qt's driver") << InsertPath::Qt;
    }
    void everyWayOfSendingLandsTheSameRows() {
        QFETCH(InsertPath, path);
        // 2,600 cheques, 5,200 positions: past one array execution and
        // through many multi-row statements, the last ones partial.
        constexpr int kCheques = 2600;
        CycleFixture f;
        const MysqlServer &s = m->server();
        QVERIFY(f.init(s.host, s.port, m->databaseName(), s.user, s.password, "12", "3"));
        QVERIFY(f.writeLog(kToday, busyDay(kCheques)));
        // The server here takes arrays, so each row really runs its own way.
        f.central().open();
        QCOMPARE(tovirel::loader::availablePath(f.central()), InsertPath::Arrays);
        f.cycle().setInsertPath(path);

        const CycleOutcome out = f.run(QDateTime(kToday, QTime(12, 0)));
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        QCOMPARE(out.cheques, kCheques);
        QCOMPARE(out.positions, 2 * kCheques);

        QCOMPARE(rows("select count(*), count(distinct ChequeNum), sum(positionCount) from "
                      "cheques"),
                 QStringList{QStringLiteral("5200|2600|7802")});
        QCOMPARE(rows("select count(*), cast(sum(sum) as decimal(12,2)) from ChequeList"),
                 QStringList{QStringLiteral("2600|39687.17")});
        // Every column of the distinguished rows, as the log has them; the
        // prices compared as the float the column holds for the log's text.
        QCOMPARE(rows("select TrunsuctionNum, Code, Price = cast(12345.67 as float), "
                      "cast(Price as decimal(12,2)), positionCount, ChequeNum, apt, "
                      "Code_nomenklatura, cast(DateTimeTrun as char), KassaNumber from cheques "
                      "where ChequeNum in (7, 9) order by ChequeNum, Code"),
                 (QStringList{
                     QStringLiteral("20|NOSTOCK|0|0.01|2|7|12||2024-05-15 08:00:07|3"),
                     QStringLiteral("19|Б1|1|12345.67|1|7|12|P1|2024-05-15 08:00:07|3"),
                     QStringLiteral("26|NOSTOCK|0|0.01|2|9|12||2024-05-15 08:00:09|3"),
                     QStringLiteral("25|Б1|0|10.5|3|9|12|P1|2024-05-15 08:00:09|3"),
                 }));
        QCOMPARE(rows("select num, cast(DateTimeCheque as char), sum, apt, kassa_num from "
                      "ChequeList where num in (7, 2600) order by num"),
                 (QStringList{QStringLiteral("7|2024-05-15 08:00:07|12345.69|12|3"),
                              QStringLiteral("2600|2024-05-15 08:43:20|10.52|12|3")}));
    }

    // Rows past one array execution and past a multi-row statement's limit,
    // then a smaller batch on the same statement: every row lands with its
    // own values, whichever part of a batch it was sent in.
    void batchesOfAnySizeOnOneStatement_data() { everyWayOfSendingLandsTheSameRows_data(); }
    void batchesOfAnySizeOnOneStatement() {
        QFETCH(InsertPath, path);
        QVERIFY2(m->runScript(QStringLiteral("create table sent (i bigint, r double, t varchar(20), "
                                             "ts datetime, u varchar(20)) character set utf8mb4")),
                 qPrintable(m->errorString()));
        CycleFixture f;
        const MysqlServer &s = m->server();
        QVERIFY(f.init(s.host, s.port, m->databaseName(), s.user, s.password, "12", "3"));
        f.central().open();
        const auto batch = [](int from, int n) {
            using K = RowBatch::Kind;
            RowBatch b({K::Int, K::Real, K::Text, K::Time, K::Text});
            for (int k = from; k < from + n; ++k)
                b.addInt(k)
                    .addReal(k / 4.0)
                    .addText((k % 3 ? QStringLiteral("к") : QStringLiteral("c")) + QString::number(k))
                    .addTime({2024, 5, 1 + k % 28, k % 24, k % 60, (k / 60) % 60})
                    .addText(QString::number(k * 7));
            return b;
        };
        const QString insert = QStringLiteral("insert into sent values (:p1, :p2, :p3, :p4, :p5)");
        RowSender sender(f.central(), path);
        sender.expect(insert);
        sender.send(insert, batch(0, 5003));
        sender.send(insert, batch(5003, 7));
        sender.finish();

        QCOMPARE(rows("select count(*), count(distinct i), min(i), max(i) from sent"),
                 QStringList{QStringLiteral("5010|5010|0|5009")});
        // Rows whose values are not their own number's (the Cyrillic letter
        // by its bytes, whatever the session's character set).
        const QStringList wrong = rows("select i, r, t, cast(ts as char), u from sent where r <> i / 4 or "
                      "t <> concat(if(i % 3, convert(unhex('D0BA') using utf8mb4), 'c'), i) or u <> cast(i * 7 as char) or "
                      "ts <> timestamp('2024-05-01') + interval (i % 28) day + interval (i % 24) "
                      "hour + interval (i % 60) minute + interval ((i div 60) % 60) second "
                      "limit 5");
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }

    // A statement made ready ahead that the server refuses: the batch sent
    // with it fails with the server's own refusal, and a sending that never
    // used it ends as if it had not been asked for.
    void aRefusedStatementAheadFailsOnlyItsBatch_data() { everyWayOfSendingLandsTheSameRows_data(); }
    void aRefusedStatementAheadFailsOnlyItsBatch() {
        QFETCH(InsertPath, path);
        CycleFixture f;
        const MysqlServer &s = m->server();
        QVERIFY(f.init(s.host, s.port, m->databaseName(), s.user, s.password, "12", "3"));
        f.central().open();
        const QString missing = QStringLiteral("insert into no_such_table values (:p1)");
        RowBatch one({RowBatch::Kind::Int});
        one.addInt(1);
        {
            RowSender unused(f.central(), path);
            unused.expect(missing);
            unused.finish();
            QVERIFY(!unused.failed());
        }
        RowSender sender(f.central(), path);
        sender.expect(missing);
        sender.send(missing, one);
        try {
            sender.finish();
            QFAIL("a batch into a table that does not exist went through");
        } catch (const tovirel::db::DbError &e) {
            QCOMPARE(e.nativeCode(), 1146);
            QVERIFY2(e.databaseText().contains(QStringLiteral("no_such_table")),
                     qPrintable(e.databaseText()));
        }
        QVERIFY(f.central().isOpen());
    }
};

QTEST_GUILESS_MAIN(TestLoaderUpload)
#include "test_loader_upload.moc"
