// The central database on a three-node Galera cluster of the test run's own
// (scripts/lib/galera.sh, started by the cluster's CTest fixture): the
// reference schema replicates, a loader cycle stays exactly once when its
// node is killed in the middle or its commit loses a certification conflict,
// a read in progress when its node is killed is answered by another node,
// and a killed node started again catches up and is used again.
//
// The slots run in order and share the cluster: each leaves every node up.

#include "LoaderFixture.h"
#include "TestMysql.h"
#include "database/CentralConnection.h"
#include "database/Query.h"

#include <QAtomicInteger>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlError>
#include <QTest>

#include <atomic>
#include <thread>

using namespace tovirel;
using namespace tovirel::test;
using namespace tovirel::test::loader;
using tovirel::loader::CycleOutcome;

namespace {

const QDate kToday(2024, 5, 15);
const QString kDatabase = QStringLiteral("cluster_central");

struct Node {
    QString host;
    int port = 0;
};

QString galeraDir() {
    return qEnvironmentVariable("TOVIREL_TEST_GALERA_DIR");
}

// The nodes as the cluster's start wrote them: "host:port,host:port,host:port".
QList<Node> clusterNodes(QString *error) {
    QFile f(QDir(galeraDir()).filePath(QStringLiteral("ports")));
    if (galeraDir().isEmpty() || !f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no cluster: TOVIREL_TEST_GALERA_DIR=%1 has no ports file "
                                "(the cluster_start fixture starts it)")
                     .arg(galeraDir());
        return {};
    }
    QList<Node> nodes;
    for (const QString &entry : QString::fromLatin1(f.readAll()).trimmed().split(QLatin1Char(',')))
        nodes.append({entry.section(QLatin1Char(':'), 0, 0),
                      entry.section(QLatin1Char(':'), 1).toInt()});
    return nodes;
}

// galera.sh kill|restart for node n (0-based).
bool galera(const QString &command, int n, QString *error) {
    QProcess p;
    p.start(QStringLiteral("bash"), {QStringLiteral(TOVIREL_GALERA_SH), command, galeraDir(),
                                     QString::number(n + 1)});
    if (!p.waitForFinished(180000) || p.exitCode() != 0) {
        *error = command + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}

// Whatever a test's checks say, the next test finds the node it killed up.
struct RestartIfDown {
    int node;
    std::atomic<bool> *killed;
    ~RestartIfDown() {
        QString e;
        if (*killed && !galera(QStringLiteral("wait"), node, &e))
            galera(QStringLiteral("restart"), node, &e);
    }
};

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
    out << chainTillColumnStatement();
    return out;
}

// One cheque every ten seconds from midnight, each with `positions` lines,
// all closed before the cycles run; the first line of markedCheque has
// markedCode.
QStringList busyLog(int first, int cheques, int positions, int markedCheque,
                    const QString &markedCode) {
    QStringList lines;
    qint64 trun = qint64(first) * 100;
    for (int c = first; c < first + cheques; ++c) {
        const QDateTime t = QDateTime(kToday, QTime(0, 0)).addSecs(c * 10);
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

class TestCluster : public QObject {
    Q_OBJECT

    QList<Node> nodes;
    QString error;

    // A session of its own on node n (any thread), reads and writes waiting
    // for what the cluster committed (a write on a node that has not yet
    // applied another node's CREATE TABLE finds no table); the statements in
    // turn, the last one's first column of its rows back.
    QVariantList sql(int n, const QStringList &statements, bool *ok = nullptr) {
        static QAtomicInteger<int> counter;
        const QString name = QStringLiteral("cluster-admin-%1").arg(counter.fetchAndAddRelaxed(1));
        QVariantList rows;
        bool good = true;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
            db.setHostName(nodes[n].host);
            db.setPort(nodes[n].port);
            db.setUserName(QStringLiteral("root"));
            db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5"));
            good = db.open();
            if (!good)
                qWarning("node %d: %s", n + 1, qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            if (good && !q.exec(QStringLiteral("SET SESSION wsrep_sync_wait = 15")))
                good = false;
            for (const QString &s : statements) {
                if (!good)
                    break;
                rows.clear();
                if (!q.exec(s)) {
                    qWarning("node %d: %s: %s", n + 1, qPrintable(s),
                             qPrintable(q.lastError().text()));
                    good = false;
                    break;
                }
                while (q.isSelect() && q.next())
                    rows << q.value(0);
            }
        }
        QSqlDatabase::removeDatabase(name);
        if (ok)
            *ok = good;
        return rows;
    }
    bool admin(int n, const QStringList &statements) {
        bool ok = false;
        sql(n, statements, &ok);
        return ok;
    }
    qint64 scalar(int n, const QString &statement) {
        const QVariantList rows = sql(n, {QStringLiteral("USE ") + kDatabase, statement});
        return rows.isEmpty() ? -1 : rows.first().toLongLong();
    }
    // CHECKSUM TABLE's second column, after the node has applied what the
    // cluster committed.
    QString checksums(int n) {
        static QAtomicInteger<int> counter;
        const QString name = QStringLiteral("cluster-sum-%1").arg(counter.fetchAndAddRelaxed(1));
        QString out;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
            db.setHostName(nodes[n].host);
            db.setPort(nodes[n].port);
            db.setUserName(QStringLiteral("root"));
            db.setDatabaseName(kDatabase);
            QSqlQuery q(db);
            if (db.open() && q.exec(QStringLiteral("SET SESSION wsrep_sync_wait = 1")) &&
                q.exec(QStringLiteral("select count(*) from ChequeList")) &&
                q.exec(QStringLiteral("CHECKSUM TABLE ChequeList, cheques")))
                while (q.next())
                    out += q.value(1).toString() + QLatin1Char(' ');
        }
        QSqlDatabase::removeDatabase(name);
        return out;
    }
    // Every node holds the same cheques.
    void verifySameOnEveryNode() {
        const QString first = checksums(0);
        QVERIFY(!first.isEmpty());
        for (int n = 1; n < nodes.size(); ++n)
            QCOMPARE(checksums(n), first);
    }
    // Every cheque once, each with exactly its positions, on node n.
    void verifyEveryChequeOnce(int n, int cheques, int positions) {
        QCOMPARE(scalar(n, "select count(*) from ChequeList"), cheques);
        QCOMPARE(scalar(n, "select count(distinct num, DateTimeCheque) from ChequeList"), cheques);
        QCOMPARE(scalar(n, "select count(*) from cheques"), cheques * positions);
        QCOMPARE(scalar(n, "select count(*) from (select ChequeNum from cheques group by ChequeNum "
                           "having count(*) <> " +
                               QString::number(positions) + ") x"),
                 0);
        QCOMPARE(scalar(n, "select count(*) from ChequeList l left join cheques c on "
                           "c.ChequeNum = l.num where c.ChequeNum is null"),
                 0);
    }
    // Kills node n once a statement sleeps in it (a trigger's stall), or
    // once a statement starting so runs there.
    std::thread killWhenStalled(int n, std::atomic<bool> &killed, const QString &statement = {}) {
        const QString watch =
            statement.isEmpty()
                ? QStringLiteral("select count(*) from information_schema.processlist where "
                                 "state = 'User sleep'")
                : QStringLiteral("select count(*) from information_schema.processlist where "
                                 "info like '%1%'")
                      .arg(statement);
        return std::thread([this, n, &killed, watch] {
            for (int i = 0; i < 3000 && !killed; ++i) {
                const QVariantList rows = sql(n, {watch});
                if (!rows.isEmpty() && rows.first().toInt() > 0) {
                    QString e;
                    killed = galera(QStringLiteral("kill"), n, &e);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    void useNodes(db::CentralConnection &c, const QList<int> &order) {
        QList<db::CentralConnection::Node> list;
        for (int i : order)
            list.append({nodes[i].host, nodes[i].port});
        c.setNodes(list);
    }

private slots:
    void initTestCase() {
        nodes = clusterNodes(&error);
        QVERIFY2(nodes.size() == 3, qPrintable(error));
        QVERIFY(admin(0, {"DROP DATABASE IF EXISTS " + kDatabase, "CREATE DATABASE " + kDatabase}));
        QStringList schema = schemaStatements();
        schema.prepend(QStringLiteral("USE ") + kDatabase);
        QVERIFY(admin(0, schema));
    }
    void init() {
        QVERIFY(admin(0, {"USE " + kDatabase, "delete from ChequeList", "delete from cheques"}));
    }

    void schemaReplicatesWithKeysAndNineColumns() {
        // Every table has a primary key, seen on another node than the one
        // that made it; the cheque tables still take their rows by position
        // and show them in their columns alone.
        QCOMPARE(scalar(2, "select count(*) from information_schema.TABLES t where "
                           "t.TABLE_SCHEMA = database() and not exists (select 1 from "
                           "information_schema.TABLE_CONSTRAINTS k where k.TABLE_SCHEMA = "
                           "t.TABLE_SCHEMA and k.TABLE_NAME = t.TABLE_NAME and "
                           "k.CONSTRAINT_TYPE = 'PRIMARY KEY')"),
                 0);
        QCOMPARE(scalar(2, "select count(*) from information_schema.TABLES where "
                           "TABLE_SCHEMA = database()"),
                 8);
        QVERIFY(admin(1, {"USE " + kDatabase,
                          "insert into cheques values (1,'B1',10,1,7,'12','',"
                          "'2024-05-15 10:00:00',3)",
                          "insert into ChequeList values (7,'2024-05-15 10:00:00',10,'12',3)"}));
        bool ok = false;
        sql(2, {"USE " + kDatabase, "select * from cheques"}, &ok);
        QVERIFY(ok);
        QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), "columns");
        {
            probe.setHostName(nodes[2].host);
            probe.setPort(nodes[2].port);
            probe.setUserName(QStringLiteral("root"));
            probe.setDatabaseName(kDatabase);
            QVERIFY(probe.open());
            QSqlQuery q(probe);
            QVERIFY(q.exec("SET SESSION wsrep_sync_wait = 1"));
            QVERIFY(q.exec("select * from cheques"));
            QCOMPARE(q.record().count(), 9);
            QVERIFY(q.next());
            QCOMPARE(q.value(1).toString(), QStringLiteral("B1"));
            QVERIFY(q.exec("select * from ChequeList"));
            QCOMPARE(q.record().count(), 5);
        }
        probe = QSqlDatabase();
        QSqlDatabase::removeDatabase("columns");
        verifySameOnEveryNode();
    }

    void loaderCycleSurvivesItsNodeKilled() {
        constexpr int kCheques = 3000;
        constexpr int kPositions = 3;
        // The cycle's cheques insert stalls on node 1 alone at a marked row,
        // after ChequeList's rows went in the same transaction.
        QVERIFY(admin(0, {"USE " + kDatabase,
                          "create trigger stall before insert on cheques for each row "
                          "if NEW.Code = 'SLOW' and @@wsrep_node_name = 'node1' then "
                          "do sleep(60); end if"}));
        CycleFixture f;
        QVERIFY(f.init(nodes[0].host, nodes[0].port, kDatabase, "root", "", "12", "3"));
        useNodes(f.central(), {0, 1, 2});
        f.central().setCausalReads(true);
        QVERIFY(f.writeLog(kToday, busyLog(1, kCheques, kPositions, 2900, "SLOW")));

        std::atomic<bool> killed = false;
        const RestartIfDown restart{0, &killed};
        std::thread killer = killWhenStalled(0, killed);
        CycleOutcome out = f.run(QDateTime(kToday, QTime(12, 0)));
        killer.join();
        QVERIFY(killed);
        // The same cycle, once more, on the next node: all of it, once.
        QVERIFY2(out.status == CycleOutcome::Uploaded, qPrintable(out.errorText));
        QCOMPARE(out.cheques, kCheques);
        QCOMPARE(out.positions, kCheques * kPositions);
        QCOMPARE(f.central().currentNode(), 1);
        for (int n : {1, 2})
            verifyEveryChequeOnce(n, kCheques, kPositions);
        QCOMPARE(checksums(1), checksums(2));
        // A cycle on another node finds nothing new.
        out = f.run(QDateTime(kToday, QTime(12, 10)));
        QCOMPARE(out.status, CycleOutcome::Uploaded);
        QCOMPARE(out.cheques, 0);

        // Started again, the killed node catches up, and the loader goes back
        // to it (the first in its list) at its next cycle.
        QVERIFY2(galera(QStringLiteral("restart"), 0, &error), qPrintable(error));
        verifyEveryChequeOnce(0, kCheques, kPositions);
        verifySameOnEveryNode();
        QVERIFY(admin(0, {"USE " + kDatabase, "drop trigger stall"}));
        f.central().setReturnCheckMs(0);
        QVERIFY(f.appendLog(kToday, CycleFixture::cp1251Log(busyLog(kCheques + 1, 20, kPositions,
                                                                    0, {}))));
        out = f.run(QDateTime(kToday, QTime(23, 59)));
        QVERIFY2(out.status == CycleOutcome::Uploaded, qPrintable(out.errorText));
        QCOMPARE(out.cheques, 20);
        QCOMPARE(f.central().currentNode(), 0);
        verifyEveryChequeOnce(2, kCheques + 20, kPositions);
        verifySameOnEveryNode();
    }

    void loaderCycleRetriedAfterCertificationConflict() {
        constexpr int kCheques = 400;
        // In the cycle's transaction on node 1, a trigger takes a row that a
        // commit on node 2 then changes: the cluster aborts the cycle's
        // transaction (a deadlock to the client). The row is armed once.
        QVERIFY(admin(0, {"USE " + kDatabase,
                          "create table clash (id int primary key, armed int, hits int)",
                          "insert into clash values (1, 1, 0)",
                          "create trigger clash before insert on ChequeList for each row "
                          "if NEW.num = 200 and @@wsrep_node_name = 'node1' and "
                          "(select armed from clash where id = 1) = 1 then "
                          "update clash set hits = hits + 1 where id = 1; do sleep(20); end if"}));
        const qint64 abortsBefore =
            sql(0, {"select VARIABLE_VALUE from information_schema.GLOBAL_STATUS where "
                    "VARIABLE_NAME = 'WSREP_LOCAL_BF_ABORTS'"})
                .value(0)
                .toLongLong();
        CycleFixture f;
        QVERIFY(f.init(nodes[0].host, nodes[0].port, kDatabase, "root", "", "12", "3"));
        useNodes(f.central(), {0, 1, 2});
        f.central().setCausalReads(true);
        QVERIFY(f.writeLog(kToday, busyLog(1, kCheques, 2, 0, {})));

        std::atomic<bool> done = false;
        std::thread other([&] {
            for (int i = 0; i < 3000 && !done; ++i) {
                const QVariantList rows =
                    sql(0, {QStringLiteral("select count(*) from information_schema.processlist "
                                           "where state = 'User sleep'")});
                if (!rows.isEmpty() && rows.first().toInt() > 0) {
                    done = admin(1, {"USE " + kDatabase,
                                     "update clash set armed = 0, hits = hits + 100 where id = 1"});
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        const CycleOutcome out = f.run(QDateTime(kToday, QTime(12, 0)));
        other.join();
        QVERIFY(done);
        QVERIFY2(out.status == CycleOutcome::Uploaded, qPrintable(out.errorText));
        QCOMPARE(out.cheques, kCheques);
        // The cycle's own change of the row went with its aborted attempt.
        QCOMPARE(scalar(2, "select hits from clash"), 100);
        const qint64 abortsAfter =
            sql(0, {"select VARIABLE_VALUE from information_schema.GLOBAL_STATUS where "
                    "VARIABLE_NAME = 'WSREP_LOCAL_BF_ABORTS'"})
                .value(0)
                .toLongLong();
        QVERIFY2(abortsAfter > abortsBefore,
                 qPrintable(QStringLiteral("%1 -> %2").arg(abortsBefore).arg(abortsAfter)));
        QCOMPARE(f.central().currentNode(), 0);
        for (int n : {0, 1, 2})
            verifyEveryChequeOnce(n, kCheques, 2);
        verifySameOnEveryNode();
        QVERIFY(admin(0, {"USE " + kDatabase, "drop trigger clash", "drop table clash"}));
    }

    void readAnsweredByAnotherNodeWhenItsNodeIsKilled() {
        // A workstation whose nearest node is the second; a showing's read
        // (slowed down on that node) is in progress when the node is killed.
        QVERIFY(admin(1, {"USE " + kDatabase, "delete from products",
                          "insert into products (code, name) with recursive s(n) as (select 1 "
                          "union all select n + 1 from s where n < 1000) select concat('P', n), "
                          "concat('Товар ', n) from s"}));
        // Applied everywhere before the read (the reads here are not causal).
        for (int n : {0, 2})
            QCOMPARE(scalar(n, "select count(*) from products"), 1000);
        db::CentralConnection c;
        useNodes(c, {1, 2, 0});
        c.setDatabaseName(kDatabase);
        c.setCredentials(QStringLiteral("root"), QString());
        QSignalSpy errors(&c, &db::Connection::error);
        QSignalSpy losses(&c, &db::Connection::lost);
        db::Query q(&c);
        q.addSql(QStringLiteral("select p.code, p.name from products p "));
        q.addSql(QStringLiteral("where @@wsrep_node_name <> 'node2' or sleep(0.003) = 0 "));
        q.addSql(QStringLiteral("order by p.name"));
        std::atomic<bool> killed = false;
        const RestartIfDown restart{1, &killed};
        std::thread killer = killWhenStalled(1, killed, QStringLiteral("select p.code, p.name%"));
        try {
            q.open();
        } catch (const db::DbError &e) {
            killer.join();
            QFAIL(qPrintable(e.userText()));
        }
        killer.join();
        QVERIFY(killed);
        QCOMPARE(q.recordCount(), 1000);
        QCOMPARE(c.currentNode(), 1); // the third node, next in the list
        QCOMPARE(errors.count(), 0);
        QCOMPARE(losses.count(), 0);

        // Back, caught up, and used again for the next read.
        QVERIFY2(galera(QStringLiteral("restart"), 1, &error), qPrintable(error));
        c.setIdleCheckMs(0);
        c.setReturnCheckMs(0);
        q.clearSql();
        q.addSql(QStringLiteral("select @@wsrep_node_name, count(*) from products"));
        q.open();
        QCOMPARE(c.currentNode(), 0);
        QCOMPARE(q.value(0, 0).toString(), QStringLiteral("node2"));
        QCOMPARE(q.value(0, 1).toInt(), 1000);
        QCOMPARE(errors.count(), 0);
    }

    void noNodeAnswering() {
        // Only when no node answers does the connection report an error, once,
        // naming each node.
        db::CentralConnection c;
        c.setNodes({{QStringLiteral("127.0.0.1"), 1}, {QStringLiteral("127.0.0.1"), 2}});
        c.setCredentials(QStringLiteral("root"), QString());
        QSignalSpy errors(&c, &db::Connection::error);
        db::Query q(&c);
        q.addSql(QStringLiteral("select 1"));
        try {
            q.open();
            QFAIL("opened without a node");
        } catch (const db::DbError &e) {
            QCOMPARE(e.kind(), db::DbError::Connect);
            QVERIFY2(e.databaseText().contains(QStringLiteral("127.0.0.1:1: ")) &&
                         e.databaseText().contains(QStringLiteral("127.0.0.1:2: ")),
                     qPrintable(e.databaseText()));
        }
        QCOMPARE(errors.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCluster)
#include "test_cluster.moc"
