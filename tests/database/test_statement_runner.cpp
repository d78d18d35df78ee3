// The statement runner on the private MariaDB: the statements run on the
// worker's thread in the order asked, their answers come back on the
// asking thread, a newer read of a pane drops an older one, a write is not
// sent twice, and a stop does not wait for a server that hangs.
#include "CentralFixture.h"
#include "database/Query.h"
#include "database/StatementRunner.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QSqlQuery>
#include <QTcpServer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include <atomic>
#include <memory>

using namespace tovirel;
using namespace tovirel::db;
using tovirel::test::CentralFixture;

namespace {

// One value of a one-row statement, read on the worker.
QVariant scalar(Connection &link, const QString &statement) {
    Query q(&link);
    q.addSql(statement);
    q.open();
    return q.value(0, 0);
}

#ifdef Q_OS_WIN
bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}
#endif

} // namespace

class TestStatementRunner : public QObject {
    Q_OBJECT
    CentralFixture f;

    std::unique_ptr<StatementRunner> runner(int timeoutS = 5) {
        CentralSettings s = f.settings();
        s.timeoutS = timeoutS;
        return std::make_unique<StatementRunner>([s]() -> std::unique_ptr<Connection> {
            auto link = std::make_unique<CentralConnection>();
            link->setSettings(s);
            return link;
        });
    }

private slots:
    void initTestCase() {
        QVERIFY2(f.create(QStringLiteral("runner")), qPrintable(f.mysql.errorString()));
    }

    // Answers in the order asked, on this thread, from one other thread
    // and one session; this thread keeps turning meanwhile.
    void answersInOrderOnTheAskingThread() {
        auto r = runner();
        QThread *const here = QThread::currentThread();
        struct Seen {
            QList<int> order;
            QList<qint64> sessions;
            QSet<QThread *> workers;
            bool answeredHere = true;
        };
        auto seen = std::make_shared<Seen>();
        auto workerThreads = std::make_shared<QSet<QThread *>>();
        // A slow first statement: the ticks below show that the wait is not ours.
        int ticks = 0;
        QTimer tick;
        tick.setInterval(20);
        connect(&tick, &QTimer::timeout, this, [&] { ++ticks; });
        tick.start();
        const QStringList panes{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        for (int i = 0; i < 3; ++i) {
            auto session = std::make_shared<qint64>(0);
            r->read(
                panes[i],
                [i, session, workerThreads](Connection &link) {
                    workerThreads->insert(QThread::currentThread());
                    scalar(link, i == 0 ? QStringLiteral("select sleep(0.6)")
                                        : QStringLiteral("select 1"));
                    *session = scalar(link, QStringLiteral("select connection_id()")).toLongLong();
                },
                [i, seen, session, here](const std::optional<DbError> &error) {
                    QVERIFY(!error);
                    seen->order << i;
                    seen->sessions << *session;
                    seen->answeredHere = seen->answeredHere && QThread::currentThread() == here;
                });
        }
        QVERIFY(r->pending(QStringLiteral("a")));
        QTRY_COMPARE(seen->order.size(), 3);
        QCOMPARE(seen->order, (QList<int>{0, 1, 2}));
        QVERIFY(seen->answeredHere);
        QCOMPARE(workerThreads->size(), 1);
        QVERIFY(!workerThreads->contains(here));
        QVERIFY(seen->sessions[0] > 0);
        QCOMPARE(seen->sessions[1], seen->sessions[0]);
        QCOMPARE(seen->sessions[2], seen->sessions[0]);
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QVERIFY(!r->pending(QStringLiteral("a")));
    }

    // A newer read of a pane drops the one still queued (it never runs)
    // and the answer of the one running; other panes are not touched.
    // cancel() drops a pane's answer altogether.
    void aNewerReadSupersedesTheOlder() {
        auto r = runner();
        auto ran = std::make_shared<QList<QString>>();
        QList<QString> answered;
        const auto ask = [&](const QString &pane, const QString &name, const QString &sql) {
            r->read(
                pane,
                [ran, name, sql](Connection &link) {
                    scalar(link, sql);
                    ran->append(name); // the worker's list, read after the answers
                },
                [&answered, name](const std::optional<DbError> &error) {
                    QVERIFY(!error);
                    answered << name;
                });
        };
        const QString slow = QStringLiteral("select sleep(0.5)");
        const QString quick = QStringLiteral("select 1");
        ask(QStringLiteral("batches"), QStringLiteral("first move"), slow);
        // The first has been taken by the worker before the moves go on.
        QTest::qWait(150);
        ask(QStringLiteral("batches"), QStringLiteral("second move"), quick);
        ask(QStringLiteral("other"), QStringLiteral("other pane"), quick);
        ask(QStringLiteral("batches"), QStringLiteral("third move"), quick);
        ask(QStringLiteral("dropped"), QStringLiteral("cancelled"), quick);
        r->cancel(QStringLiteral("dropped"));
        QVERIFY(!r->pending(QStringLiteral("dropped")));
        QTRY_VERIFY(!r->pending(QStringLiteral("batches")) && !r->pending(QStringLiteral("other")));
        // A last read shows that everything before it has been through.
        ask(QStringLiteral("end"), QStringLiteral("end"), quick);
        QTRY_VERIFY(answered.contains(QStringLiteral("end")));
        QCOMPARE(answered, (QList<QString>{QStringLiteral("other pane"),
                                           QStringLiteral("third move"), QStringLiteral("end")}));
        QCOMPARE(*ran, (QList<QString>{QStringLiteral("first move"), QStringLiteral("other pane"),
                                       QStringLiteral("third move"), QStringLiteral("end")}));
    }

    // A write asked again while the first waits is refused and reaches the
    // server once; once answered, the next one goes.
    void aWriteAskedTwiceGoesOnce() {
        auto r = runner();
        QVERIFY(f.mysql.exec(QStringLiteral("delete from rejection")));
        int answers = 0;
        const auto insert = [&] {
            return r->write(
                QStringLiteral("wish"),
                [](Connection &link) {
                    // The server is slow to take it: the second press comes meanwhile.
                    scalar(link, QStringLiteral("select sleep(0.3)"));
                    Query q(&link);
                    q.addSql(QStringLiteral("insert into rejection(code,apt,add_date) "
                                            "values ('00000001','12',current_date)"));
                    q.execSql();
                },
                [&answers](const std::optional<DbError> &error) {
                    QVERIFY(!error);
                    ++answers;
                });
        };
        QVERIFY(insert());
        QVERIFY(!insert());
        QVERIFY(r->pending(QStringLiteral("wish")));
        QTRY_COMPARE(answers, 1);
        QVERIFY(insert());
        QTRY_COMPARE(answers, 2);
        QSqlQuery count(f.mysql.db());
        QVERIFY(count.exec(QStringLiteral("select count(*) from rejection")) && count.next());
        QCOMPARE(count.value(0).toInt(), 2);
    }

    // A statement's failure and a link that cannot be made reach the done
    // call with the kind the windows show; the next job goes on.
    void failuresComeBackWithTheirKind() {
        struct Case {
            const char *name;
            bool noServer;
            QString sql;
            DbError::Kind kind;
        };
        const QList<Case> cases{
            {"statement", false, QStringLiteral("select nothing from nowhere"), DbError::Execute},
            {"no server", true, QStringLiteral("select 1"), DbError::Connect},
        };
        for (const Case &c : cases) {
            CentralSettings s = f.settings();
            if (c.noServer) {
                // Nobody listens on a port of the loopback that was just freed.
                QTcpServer probe;
                QVERIFY(probe.listen(QHostAddress::LocalHost));
                s.server = QStringLiteral("127.0.0.1");
                s.port = probe.serverPort();
                s.nodes.clear();
                probe.close();
            }
            StatementRunner r([s]() -> std::unique_ptr<Connection> {
                auto link = std::make_unique<CentralConnection>();
                link->setSettings(s);
                return link;
            });
            std::optional<DbError> got;
            bool answered = false;
            r.read(QStringLiteral("p"), [sql = c.sql](Connection &link) { scalar(link, sql); },
                   [&](const std::optional<DbError> &error) {
                       got = error;
                       answered = true;
                   });
            QTRY_VERIFY2_WITH_TIMEOUT(answered, c.name, 15000);
            QVERIFY2(got.has_value(), c.name);
            QCOMPARE(got->kind(), c.kind);
            QVERIFY2(!got->databaseText().isEmpty(), c.name);
        }
    }

    // closeLink() ends the worker's session after the jobs before it; the
    // next job opens a new one.
    void closeLinkStartsANewSession() {
        auto r = runner();
        QList<qint64> sessions;
        const auto ask = [&] {
            auto id = std::make_shared<qint64>(0);
            r->read(
                QStringLiteral("s"),
                [id](Connection &link) {
                    *id = scalar(link, QStringLiteral("select connection_id()")).toLongLong();
                },
                [&sessions, id](const std::optional<DbError> &) { sessions << *id; });
        };
        ask();
        QTRY_COMPARE(sessions.size(), 1);
        r->closeLink();
        ask();
        QTRY_COMPARE(sessions.size(), 2);
        QVERIFY(sessions[0] > 0 && sessions[1] > 0);
        QVERIFY(sessions[0] != sessions[1]);
        // The closed session is gone from the server, not left behind.
        QSqlQuery q(f.mysql.db());
        QVERIFY(q.exec(QStringLiteral("select count(*) from information_schema.processlist "
                                      "where id = %1").arg(sessions[0])) && q.next());
        QTRY_COMPARE(q.exec() && q.next() ? q.value(0).toInt() : -1, 0);
    }

    // A stop while a statement waits for the server ends the worker at
    // once: the statement is cut short, its answer never comes, and nothing
    // asked afterwards runs.
    void aStopDoesNotWaitForAHungStatement() {
        auto r = runner(60);
        auto started = std::make_shared<std::atomic<bool>>(false);
        bool answered = false;
        r->read(
            QStringLiteral("hung"),
            [started](Connection &link) {
                scalar(link, QStringLiteral("select 1")); // connected
                *started = true;
                scalar(link, QStringLiteral("select sleep(60)"));
            },
            [&answered](const std::optional<DbError> &) { answered = true; });
        QTRY_VERIFY(started->load());
        // The server is running it: the worker waits for its answer.
        QTRY_COMPARE(f.mysql
                         .scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                                "WHERE USER = %1 AND INFO LIKE 'select sleep(60)%'")
                                     .arg(test::sqlString(f.user)))
                         .toInt(),
                     1);
#ifdef Q_OS_WIN
        // Wine's sockets do not end a read that another thread waits in when
        // the socket is shut down: the worker is then left to end with the
        // process, as a connect that has not reached the server is. To be
        // seen on Windows itself.
        if (underWine())
            QEXPECT_FAIL("", "Wine: a socket's shutdown does not end a read waiting in it", Continue);
#endif
        QVERIFY(r->stopWithin(StatementRunner::stopMs()));
        QCoreApplication::processEvents();
        QVERIFY(!answered);
        r->read(QStringLiteral("after"), [&answered](Connection &) { answered = true; }, {});
        QTest::qWait(100);
        QVERIFY(!answered);
        QVERIFY(!r->pending(QStringLiteral("after")));
    }
};

QTEST_GUILESS_MAIN(TestStatementRunner)
#include "test_statement_runner.moc"
