// Faults in the middle of a cycle on a MariaDB server of the test's own, which
// it can kill: afterwards, with the server back, every cheque of the log is in
// ChequeList exactly once with all of its positions in cheques.

#include "LoaderFixture.h"
#include "TestMysql.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QTest>

#include <atomic>
#include <csignal>
#include <thread>

using namespace tovirel::test;
using namespace tovirel::test::loader;
using tovirel::loader::CycleOutcome;

namespace {

const QDate kToday(2024, 5, 15);
const QString kDatabase = QStringLiteral("loader_faults");

// A server in its own folder, started and stopped by scripts/lib/mariadb.sh;
// killed only by the process id that the script reported.
struct PrivateServer {
    QTemporaryDir dir;
    int port = 0;
    qint64 pid = 0;

    bool start(QString *error) {
        QProcess p;
        p.start(QStringLiteral("bash"),
                {QStringLiteral(TOVIREL_MARIADB_SH), QStringLiteral("start"),
                 dir.filePath(QStringLiteral("server"))});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            *error = QString::fromLocal8Bit(p.readAllStandardError());
            return false;
        }
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        port =
            QRegularExpression(QStringLiteral("MYSQL_PORT=(\\d+)")).match(out).captured(1).toInt();
        pid = QRegularExpression(QStringLiteral("MYSQL_PID=(\\d+)"))
                  .match(out)
                  .captured(1)
                  .toLongLong();
        return port > 0 && pid > 0;
    }
    void stop() {
        QProcess::execute(QStringLiteral("bash"),
                          {QStringLiteral(TOVIREL_MARIADB_SH), QStringLiteral("stop"),
                           dir.filePath(QStringLiteral("server"))});
    }
    void kill() {
        ::kill(pid_t(pid), SIGKILL);
        for (int i = 0; i < 200 && ::kill(pid_t(pid), 0) == 0; ++i)
            QThread::msleep(10);
    }
};

// Several statements in one session of the private server.
bool sql(int port, const QString &database, const QStringList &statements, QString *error) {
    static int n = 0;
    const QString name = QStringLiteral("faults-admin-%1").arg(++n);
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(port);
        db.setUserName(QStringLiteral("root"));
        db.setDatabaseName(database);
        ok = db.open();
        if (!ok)
            *error = db.lastError().text();
        QSqlQuery q(db);
        for (const QString &s : statements) {
            if (ok && !q.exec(s)) {
                *error = s + QStringLiteral(": ") + q.lastError().text();
                ok = false;
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

QStringList schemaStatements() {
    QFile f(TestMysql::centralSchemaPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    text.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    QStringList out;
    for (const QString &s : text.split(QLatin1Char(';')))
        if (!s.trimmed().isEmpty())
            out << s.trimmed();
    out << chainTillColumnStatement(); // the loader tests' schema, as the others have it
    return out;
}

// One cheque every three seconds from midnight, each with `positions`
// lines: all of them closed before the cycles run (from 12:00), since a
// cheque stamped later than the present is held back.
QStringList busyLog(int cheques, int positions, int markedCheque, const QString &markedCode) {
    QStringList lines;
    qint64 trun = 1;
    for (int c = 1; c <= cheques; ++c) {
        const QDateTime t = QDateTime(kToday, QTime(0, 0)).addSecs(c * 3);
        for (int p = 0; p < positions; ++p)
            lines << productLine(trun++, t, c,
                                 c == markedCheque && p == 0 ? markedCode
                                                             : QStringLiteral("B%1").arg(p),
                                 QStringLiteral("10"), QStringLiteral("1"));
        lines << closingLine(trun++, t.addSecs(1), c, QString::number(10 * positions));
    }
    return lines;
}

} // namespace

class TestLoaderFaults : public QObject {
    Q_OBJECT

    PrivateServer server;
    QString error;

    bool admin(const QStringList &statements) {
        if (sql(server.port, kDatabase, statements, &error))
            return true;
        qWarning("%s", qPrintable(error));
        return false;
    }
    int scalar(const QString &statement) {
        static int n = 0;
        const QString name = QStringLiteral("faults-scalar-%1").arg(++n);
        int v = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
            db.setHostName(QStringLiteral("127.0.0.1"));
            db.setPort(server.port);
            db.setUserName(QStringLiteral("root"));
            db.setDatabaseName(kDatabase);
            QSqlQuery q(db);
            if (db.open() && q.exec(statement) && q.next())
                v = q.value(0).toInt();
        }
        QSqlDatabase::removeDatabase(name);
        return v;
    }

    // Every cheque once, each with exactly its positions, nothing else.
    void verifyEveryChequeOnce(int cheques, int positions) {
        QCOMPARE(scalar("select count(*) from ChequeList"), cheques);
        QCOMPARE(scalar("select count(distinct num) from ChequeList"), cheques);
        QCOMPARE(scalar("select count(*) from cheques"), cheques * positions);
        QCOMPARE(scalar("select count(*) from (select ChequeNum from cheques group by ChequeNum "
                        "having count(*) <> " +
                        QString::number(positions).toLatin1() + ") x"),
                 0);
        QCOMPARE(
            scalar("select count(*) from ChequeList l left join cheques c on c.ChequeNum = l.num "
                   "where c.ChequeNum is null"),
            0);
    }

private slots:
    void initTestCase() {
        QVERIFY(server.dir.isValid());
        QVERIFY2(server.start(&error), qPrintable(error));
        QVERIFY(sql(server.port, QString(), {"create database " + kDatabase}, &error));
        QVERIFY2(admin(schemaStatements()), qPrintable(error));
    }
    void cleanupTestCase() { server.stop(); }
    void init() { QVERIFY(admin({"delete from ChequeList", "delete from cheques"})); }

    // Where the failing row lies: in the first batch of positions sent, or
    // in a later one, after batches that went in while the rest were built.
    void serverKilledInTheMiddleOfACycle_data() {
        QTest::addColumn<int>("chequeCount");
        QTest::addColumn<int>("marked");
        QTest::newRow("first batch") << 1200 << 1100;
        QTest::newRow("third batch") << 6000 << 5500;
    }
    void serverKilledInTheMiddleOfACycle() {
        QFETCH(int, chequeCount);
        QFETCH(int, marked);
        // The cheques insert of the cycle stalls at a marked row, other
        // positions of the cycle having gone to the server in the same
        // transaction.
        QVERIFY(admin({"create trigger stall before insert on cheques for each row "
                       "if NEW.Code = 'SLOW' then do sleep(60); end if"}));
        CycleFixture f;
        QVERIFY(f.init("127.0.0.1", server.port, kDatabase, "root", "", "12", "3"));
        QVERIFY(f.writeLog(kToday, busyLog(chequeCount, 2, marked, QStringLiteral("SLOW"))));

        std::atomic<bool> killed = false;
        std::thread killer([&] {
            // Its own connection: watch for the stalled statement, then kill.
            for (int i = 0; i < 3000 && !killed; ++i) {
                if (scalarOnThread("select count(*) from information_schema.processlist where "
                                   "state = 'User sleep'") > 0) {
                    server.kill();
                    killed = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        CycleOutcome out = f.run(QDateTime(kToday, QTime(12, 0)));
        killer.join();
        QVERIFY(killed);
        QCOMPARE(out.status, CycleOutcome::Failed);
        QVERIFY2(out.errorText.startsWith(QStringLiteral("Ошибка выполнения запроса\n\r")),
                 qPrintable(out.errorText));

        // While the server is down the cycles fail and keep failing.
        out = f.run(QDateTime(kToday, QTime(12, 10)));
        QCOMPARE(out.status, CycleOutcome::Failed);
        QVERIFY2(out.errorText.startsWith(QStringLiteral("Ошибка подключения к серверу\n\r")),
                 qPrintable(out.errorText));

        // Back (on a port of its own choosing): nothing of the killed cycle
        // was kept, and the next cycle sends it all.
        QVERIFY2(server.start(&error), qPrintable(error));
        QCOMPARE(scalar("select count(*) from ChequeList"), 0);
        QVERIFY(admin({"drop trigger stall"}));
        f.central().setServer(QStringLiteral("127.0.0.1"), server.port);
        out = f.run(QDateTime(kToday, QTime(12, 20)));
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        QCOMPARE(out.cheques, chequeCount);
        verifyEveryChequeOnce(chequeCount, 2);
        out = f.run(QDateTime(kToday, QTime(12, 30)));
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        QCOMPARE(out.cheques, 0);
        verifyEveryChequeOnce(chequeCount, 2);
    }

    void statementFailsAfterSomeChequesWereSent_data() {
        QTest::addColumn<int>("chequeCount");
        QTest::addColumn<int>("marked");
        QTest::newRow("first batch") << 2500 << 1700;
        QTest::newRow("third batch") << 12000 << 11000;
    }
    void statementFailsAfterSomeChequesWereSent() {
        QFETCH(int, chequeCount);
        QFETCH(int, marked);
        // Fails inside the cheques insert, after other positions of the
        // cycle are in (in the third batch: two whole batches). While
        // refuse_all has a row every position is refused, otherwise only the
        // marked cheque's.
        QVERIFY(admin({"drop table if exists refuse_all", "create table refuse_all (x int)",
                       "insert into refuse_all values (1)",
                       "create trigger refuse before insert on cheques for each row "
                       "if NEW.Code = 'BAD' or exists (select 1 from refuse_all) then signal "
                       "sqlstate '45000' set message_text = 'refused'; end if"}));
        CycleFixture f;
        QVERIFY(f.init("127.0.0.1", server.port, kDatabase, "root", "", "12", "3"));
        QVERIFY(f.writeLog(kToday, busyLog(chequeCount, 1, marked, QStringLiteral("BAD"))));
        CycleOutcome out = f.run(QDateTime(kToday, QTime(12, 0)));
        QCOMPARE(out.status, CycleOutcome::Failed);
        QVERIFY2(out.errorText.startsWith(QStringLiteral("Ошибка выполнения запроса\n\r")),
                 qPrintable(out.errorText));
        QVERIFY(out.errorText.contains(QStringLiteral("refused")));
        QCOMPARE(scalar("select count(*) from ChequeList"), 0);
        QCOMPARE(scalar("select count(*) from cheques"), 0);

        // The same failure again leaves the tables as they were.
        QCOMPARE(f.run(QDateTime(kToday, QTime(12, 10))).status, CycleOutcome::Failed);
        QCOMPARE(scalar("select count(*) from ChequeList"), 0);

        // One cheque refused: it waits with a report, the others go on, and
        // nothing of it is left behind.
        QVERIFY(admin({"delete from refuse_all"}));
        out = f.run(QDateTime(kToday, QTime(12, 15)));
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        QCOMPARE(out.cheques, chequeCount - 1);
        QCOMPARE(out.reports.size(), 1);
        QVERIFY2(out.reports[0].contains(QStringLiteral("чек № %1 ").arg(marked)) &&
                     out.reports[0].endsWith(QStringLiteral("сервер не принял: refused")),
                 qPrintable(out.reports[0]));
        QCOMPARE(scalar("select count(*) from ChequeList"), chequeCount - 1);
        QCOMPARE(scalar("select count(*) from cheques"), chequeCount - 1);
        QCOMPARE(
            scalar("select count(*) from ChequeList where num = " + QByteArray::number(marked)), 0);
        out = f.run(QDateTime(kToday, QTime(12, 16)));
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        QCOMPARE(out.cheques, 0);
        QCOMPARE(out.reports, QStringList());

        QVERIFY(admin({"drop trigger refuse"}));
        out = f.run(QDateTime(kToday, QTime(12, 20)));
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        QCOMPARE(out.cheques, 1);
        verifyEveryChequeOnce(chequeCount, 1);
    }

private:
    int scalarOnThread(const char *statement) { return scalar(QString::fromLatin1(statement)); }
};

QTEST_GUILESS_MAIN(TestLoaderFaults)
#include "test_loader_faults.moc"
