// The real program on the test display against the three-node cluster of
// the cluster fixture, its nearest node the second: the node stops answering
// and is then killed while a showing waits for it; the window shows from the
// next node of the list without an error box, and the program's session is
// there.

#include "E2eProgram.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <csignal>

using namespace tovirel::e2e;

namespace {

// The same name serves the set-up, the program's configuration and the filter in sessions(), so a
// session counts there only while this is its current database.
const QString kDatabase = QStringLiteral("cluster_e2e");

struct Node {
    QString host;
    int port = 0;
};

QString galeraDir() {
    return qEnvironmentVariable("TOVIREL_TEST_GALERA_DIR");
}

QList<Node> clusterNodes() {
    QFile f(QDir(galeraDir()).filePath(QStringLiteral("ports")));
    if (galeraDir().isEmpty() || !f.open(QIODevice::ReadOnly))
        return {};
    QList<Node> nodes;
    for (const QString &entry : QString::fromLatin1(f.readAll()).trimmed().split(QLatin1Char(',')))
        nodes.append({entry.section(QLatin1Char(':'), 0, 0),
                      entry.section(QLatin1Char(':'), 1).toInt()});
    return nodes;
}

// n counts from 0 and the directories from 1, so nodePid(1) reads node2/launch.pid. Returns 0 when
// there is no readable number, and callers must check that before signalling.
qint64 nodePid(int n) {
    QFile f(QDir(galeraDir()).filePath(QStringLiteral("node%1/launch.pid").arg(n + 1)));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

// Blocks for up to three minutes; only an exit code of 0 within that time counts as success.
bool galera(const QString &command, int n) {
    QProcess p;
    p.start(QStringLiteral("bash"), {QStringLiteral(TOVIREL_GALERA_SH), command, galeraDir(),
                                     QString::number(n + 1)});
    return p.waitForFinished(180000) && p.exitCode() == 0;
}

// Comments go before the split, so a semicolon inside one does not cut a statement in two. The
// split knows nothing of quotes: the schema must keep ";" and "--" out of its string literals.
QStringList schemaStatements() {
    QFile f(QStringLiteral(TOVIREL_CENTRAL_SQL));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    text.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    QStringList out;
    for (const QString &s : text.split(QLatin1Char(';')))
        if (!s.trimmed().isEmpty())
            out << s.trimmed();
    return out;
}

} // namespace

class TestE2eCluster : public QObject {
    Q_OBJECT
    E2eDesktop m_desktop;
    QList<Node> nodes;

    // Runs the statements in order on one new connection, so a USE holds for those after it, and
    // stops at the first failure. The result is the first column of the last statement run, since
    // rows are cleared before each.
    QVariantList sql(int n, const QStringList &statements, bool *ok = nullptr) {
        static int counter = 0;
        const QString name = QStringLiteral("e2e-cluster-%1").arg(++counter);
        QVariantList rows;
        bool good;
        {
            // The inner block destroys the query and the handle before removeDatabase(), which
            // needs the connection to be out of use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
            db.setHostName(nodes[n].host);
            db.setPort(nodes[n].port);
            db.setUserName(QStringLiteral("root"));
            db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5"));
            good = db.open();
            QSqlQuery q(db);
            for (const QString &s : statements) {
                if (!good)
                    break;
                rows.clear();
                good = q.exec(s);
                if (!good)
                    qWarning("node %d: %s: %s", n + 1, qPrintable(s),
                             qPrintable(q.lastError().text()));
                while (good && q.isSelect() && q.next())
                    rows << q.value(0);
            }
        }
        QSqlDatabase::removeDatabase(name);
        if (ok)
            *ok = good;
        return rows;
    }
    // The program's sessions on node n.
    int sessions(int n) {
        const QVariantList rows =
            sql(n, {"select count(*) from information_schema.processlist where db = '" +
                    kDatabase + "'"});
        // With no answer the count is -1, which fails a ">= 1" check, so the polling callers
        // simply ask again.
        return rows.isEmpty() ? -1 : rows.first().toInt();
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_desktop.start(), m_desktop.why());
        nodes = clusterNodes();
        QVERIFY2(nodes.size() == 3, "no cluster: the cluster_start fixture starts it");
        QStringList setUp{"DROP DATABASE IF EXISTS " + kDatabase, "CREATE DATABASE " + kDatabase,
                          "USE " + kDatabase};
        setUp << schemaStatements();
        // The recursion yields P1 to P900, and the stock takes its part code from the same number:
        // P17 gets B17. Pharmacy 12 is the number the program is configured with.
        setUp << "insert into apteki values (12,'Самара, ул. Ленина 12','','')"
              << "insert into products (code, name) with recursive s(n) as (select 1 union all "
                 "select n + 1 from s where n < 900) select concat('P', n), concat('Товар ', n) "
                 "from s"
              << "insert into stock (apt_number, code_part, code, price, balance) select 12, "
                 "concat('B', substr(code, 2)), code, 10, 5 from products";
        bool ok = false;
        sql(0, setUp, &ok);
        QVERIFY(ok);
    }

    void showingMovesToTheNextNodeWhenItsNodeIsKilled() {
        E2eProgram prog;
        QStringList list;
        // The list starts at the node to be killed, so index 2 is the one expected to take over.
        for (int n : {1, 2, 0})
            list << nodes[n].host + ':' + QString::number(nodes[n].port);
        prog.writeConfig(tovirel::test::counterKeys(nodes[1].host, nodes[1].port, kDatabase, "root",
                                                    QString(), "12") +
                         tovirel::test::ConfigKeys{{"DataBase", "servers", list.join(',')},
                                                   {"Apteka", "kassa_num", "0"}});
        QVERIFY2(prog.start(), prog.why());
        QVERIFY2(prog.waitForLock(), prog.why());
        QTest::qWait(1000);

        // The first showing, from the nearest node.
        key("super+alt");
        QVERIFY2(!prog.waitForWindow(titles::kMain, 20000).isEmpty(), prog.why());
        QTRY_VERIFY_WITH_TIMEOUT(sessions(1) >= 1, 15000);
        key("Escape");
        QVERIFY2(prog.waitForNoWindow(titles::kMain), prog.why());

        // The nearest node stops answering; the next showing waits for it,
        // and then it is killed.
        const qint64 pid = nodePid(1);
        // A pid of 0 would make kill() stop the test's own process group.
        QVERIFY(pid > 0);
        // A stopped process keeps its sockets open, so clients wait on it instead of being refused
        // at once.
        QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
        key("super+alt");
        QTest::qWait(1500);
        QVERIFY(galera("kill", 1));

        QVERIFY2(!prog.waitForWindow(titles::kMain, 20000).isEmpty(), prog.why());
        QTRY_VERIFY_WITH_TIMEOUT(sessions(2) >= 1, 20000);
        // Leaves time for a late box to appear before the boxes are counted.
        QTest::qWait(1500);
        // No box: the program's only other windows would be its boxes.
        QCOMPARE(prog.boxes(), QStringList());
        QCOMPARE(prog.process().state(), QProcess::Running);
        prog.kill();

        // The node back, caught up with the cluster.
        QVERIFY(galera("restart", 1));
        // value(0) of an empty result converts to 0, so a failed query fails the comparison too.
        QCOMPARE(sql(1, {"select count(*) from " + kDatabase + ".products"}).value(0).toInt(), 900);
    }
};

QTEST_GUILESS_MAIN(TestE2eCluster)
#include "test_e2e_cluster.moc"
