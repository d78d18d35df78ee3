// The real program while its central server hangs: the server behind a
// loopback proxy of the test that stops forwarding (as a server stopped by
// SIGSTOP answers nothing, while its connections stay up). The hot key,
// Escape, typing and "Выход" must answer at once, since the statements wait
// on the program's worker thread, not on the window's; so must moving
// through the products while the analogs or the other pharmacies wait.
#include "E2eProgram.h"
#include "StallingProxy.h"

#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>

using namespace tovirel::e2e;
using tovirel::test::ServerLog;
using tovirel::test::StallingProxy;

namespace {

const char *kFixture = R"(
insert into products (code,name,code_mnn) values
 ('70001','Aspirin tabl.',''),('70002','Bint sterile',''),('70003','Citramon P','');
insert into stock (apt_number,code_part,code,price,balance,expirationDate) values
 (1,'p1','70001',55,3,CURDATE() + INTERVAL 400 DAY),
 (1,'p2','70002',12,5,CURDATE() + INTERVAL 400 DAY),
 (1,'p3','70003',40,7,CURDATE() + INTERVAL 400 DAY),
 (2,'q1','70001',56,1,CURDATE() + INTERVAL 400 DAY),
 (2,'q3','70003',41,2,CURDATE() + INTERVAL 400 DAY);
insert into analog (code,AnalogType,code_analog) values
 ('70001',1,'70003'),('70002',1,'70001'),('70003',1,'70001');
)";

} // namespace

class TestE2eHung : public QObject {
    Q_OBJECT

    E2eDesktop m_desktop;
    E2eCentral m_central;
    std::unique_ptr<StallingProxy> m_proxy;
    std::unique_ptr<E2eProgram> m_prog;

    QString mainWindow() { return m_prog->mainWindow(); }
    QStringList boxes() { return m_prog->boxes(); }

    // Statements of the program's account that ran and contain text.
    int logged(const QString &text) {
        return m_central.log.count(ServerLog::containing(text), ServerLog::kAllSessions,
                                   ServerLog::Kind::Ran);
    }

    // A copy of the program through the proxy, shown once by the hot key
    // with its catalog loaded and put away by Escape: what a pharmacist's
    // workstation looks like before its server hangs. timeoutS, when given,
    // is how long one read or write on the central link waits.
    void startShownOnce(int timeoutS = 0) {
        m_proxy = std::make_unique<StallingProxy>(m_central.db.server().host,
                                                  m_central.db.server().port);
        QVERIFY(m_proxy->listen());
        m_prog = std::make_unique<E2eProgram>();
        tovirel::CentralSettings proxied = m_central.settings();
        proxied.server = QStringLiteral("127.0.0.1");
        proxied.port = m_proxy->port();
        tovirel::test::ConfigKeys keys = tovirel::test::counterKeys(proxied, QStringLiteral("1"));
        if (timeoutS > 0)
            keys.append({QStringLiteral("DataBase"), QStringLiteral("timeout"),
                         QString::number(timeoutS)});
        m_prog->writeConfig(keys);
        const int catalogsBefore = logged("FROM `products` order by name");
        QVERIFY2(m_prog->start(), m_prog->why());
        // The settings dialog's creation has had the worker open its link.
        QTRY_VERIFY_WITH_TIMEOUT(m_proxy->connections() >= 1, 20000);
        QVERIFY2(!m_prog->showByHotKey().isEmpty(), m_prog->why());
        QTRY_VERIFY_WITH_TIMEOUT(logged("FROM `products` order by name") > catalogsBefore, 10000);
        key("Escape");
        QTRY_VERIFY(mainWindow().isEmpty());
    }

    // The main window by the hot key, with the keyboard, at once.
    void showMain() { QVERIFY2(!m_prog->showByHotKey(3000).isEmpty(), m_prog->why()); }
    // Escape puts the main window and the detailed window away at once.
    void putAway() {
        key("Escape");
        QVERIFY2(m_prog->waitForNoWindow(titles::kMain, 3000), m_prog->why());
        QVERIFY2(m_prog->waitForNoWindow(titles::kInfo, 3000), m_prog->why());
        QVERIFY(boxes().isEmpty());
    }
    // The showing's question whether the products changed has reached the
    // server, and the catalog, back on its first row after Escape, has had
    // its pause, its batches and its analogs: a key pressed now is not
    // overtaken by them.
    void settleAfterShowing(int stampsBefore) {
        QTRY_VERIFY_WITH_TIMEOUT(logged("SELECT UPDATE_TIME, CREATE_TIME") > stampsBefore, 15000);
        QTest::qWait(2000);
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_desktop.start(), m_desktop.why());
        QVERIFY2(m_central.create(QStringLiteral("e2e_hung"), kFixture), m_central.why());
        // The program talks over several links of this account: every one
        // of its sessions counts.
        m_central.log.setAccount(m_central.user);
    }
    void cleanup() { m_prog.reset(); }

    // The server hangs after a first showing. The hot key shows the window
    // with the rows it had, Escape puts it away, typed keys are taken, all
    // while the showing's question to the server waits (the connect alone
    // waits 10 s for an answer, every wait below gives up after 5 s) and
    // before any box. Once the server answers again the next showing goes
    // through, and the keys typed then load the batches of what they find.
    void theWindowAnswersWhileTheServerHangs() {
        startShownOnce();
        if (QTest::currentTestFailed())
            return;
        m_proxy->stall();
        const int stampsBefore = logged("SELECT UPDATE_TIME, CREATE_TIME");

        for (int round = 0; round < 2; ++round) {
            QVERIFY2(!m_prog->showByHotKey(5000).isEmpty(), m_prog->why());
            // The catalog's kept rows take the keys; Escape after them is
            // handled after them.
            key("c");
            key("Escape");
            QVERIFY2(m_prog->waitForNoWindow(titles::kMain, 5000), m_prog->why());
            QVERIFY(boxes().isEmpty());
        }
        // Nothing got through the proxy meanwhile.
        QCOMPARE(logged("SELECT UPDATE_TIME, CREATE_TIME"), stampsBefore);

        m_proxy->resume();
        // The stamp asked while hung arrives now, with the window hidden: no box.
        QTRY_VERIFY_WITH_TIMEOUT(logged("SELECT UPDATE_TIME, CREATE_TIME") > stampsBefore, 15000);
        const int bintBefore = logged("'70002'");
        // The type-ahead forgets the "c"s typed while hung 2 s after them.
        QTest::qWait(2500);
        QVERIFY2(!m_prog->showByHotKey().isEmpty(), m_prog->why());
        key("b");
        QTRY_VERIFY_WITH_TIMEOUT(logged("'70002'") > bintBefore, 10000);
        QVERIFY(boxes().isEmpty());
        QVERIFY(m_prog->isRunning());
    }

    // The sales report while the server hangs: its window comes from the
    // menu, "Сформировать" is taken and Escape puts the window away at once;
    // the report asked for never reaches the server (it waited behind the
    // showing's connect and was dropped with the window), and no box comes,
    // the main window put away too before its connect gives up. Once the
    // server answers, the next report goes through.
    void theReportAnswersWhileTheServerHangs() {
        startShownOnce();
        if (QTest::currentTestFailed())
            return;
        const int reportsBefore = logged("from cheques c");
        m_proxy->stall();
        QString w = m_prog->showByHotKey(5000);
        QVERIFY2(!w.isEmpty(), m_prog->why());
        const auto openSales = [&] {
            // "Отчеты" › "Продажи": the menu bar's third entry, its first item.
            click(clientOf(w).topLeft() + QPoint(16, 10));
            QTest::qWait(500);
            keys({"Right", "Right", "Return"});
            return m_prog->waitForWindow(titles::kSales, 5000);
        };
        QString sales = openSales();
        QVERIFY2(!sales.isEmpty(), m_prog->why());
        QVERIFY2(m_prog->waitForFocus(sales, 5000), m_prog->why());
        click(clientOf(sales).topLeft() + QPoint(141, 468)); // Сформировать
        QTest::qWait(500);
        key("Escape");
        QVERIFY2(m_prog->waitForNoWindow(titles::kSales, 3000), m_prog->why());
        QVERIFY(!mainWindow().isEmpty());
        key("Escape");
        QVERIFY2(m_prog->waitForNoWindow(titles::kMain, 3000), m_prog->why());
        QVERIFY(boxes().isEmpty());
        // Past the showing's connect time-out: nothing is said.
        QTest::qWait(12000);
        QVERIFY(boxes().isEmpty());

        m_proxy->resume();
        QTest::qWait(1000);
        QCOMPARE(logged("from cheques c"), reportsBefore);
        w = m_prog->showByHotKey();
        QVERIFY2(!w.isEmpty(), m_prog->why());
        sales = openSales();
        QVERIFY2(!sales.isEmpty(), m_prog->why());
        QVERIFY2(m_prog->waitForFocus(sales, 5000), m_prog->why());
        click(clientOf(sales).topLeft() + QPoint(141, 468));
        QTRY_VERIFY_WITH_TIMEOUT(logged("from cheques c") > reportsBefore, 10000);
        QVERIFY(boxes().isEmpty());
        QVERIFY(m_prog->isRunning());
    }

    // Moving through the products while the panes that follow them wait: the
    // analogs on a table the server keeps locked (the batches came), then the
    // other pharmacies' look-up behind the proxy that stopped forwarding.
    // Each time the keys move the catalog, Escape puts the windows away and
    // the hot key brings the main one back at once, long before the link's
    // 30 s; once the server answers, the analogs follow the keys again and a
    // product opens.
    void productsMoveWhileThePanesWait() {
        startShownOnce(30);
        if (QTest::currentTestFailed())
            return;
        tovirel::test::TestMysql &db = m_central.db;
        QSqlDatabase locker = db.connect(db.server().user, db.server().password);
        QVERIFY2(locker.isValid(), qPrintable(db.errorString()));
        auto unlock = qScopeGuard([&] { QSqlQuery(locker).exec("UNLOCK TABLES"); });
        const int analogsBefore = logged("FROM analog a");
        showMain();
        // The showing after Escape brings the panes to the first product.
        QTRY_VERIFY_WITH_TIMEOUT(logged("FROM analog a") > analogsBefore, 10000);

        QSqlQuery lock(locker);
        QVERIFY2(lock.exec("LOCK TABLES analog WRITE"), qPrintable(lock.lastError().text()));
        key("Down");
        QTRY_VERIFY_WITH_TIMEOUT(
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                     "WHERE USER = %1 AND INFO LIKE '%FROM analog a%'")
                          .arg(tovirel::test::sqlString(m_central.user)))
                    .toInt() == 1,
            10000);
        key("Down");
        putAway();
        int stamps = logged("SELECT UPDATE_TIME, CREATE_TIME");
        showMain();
        QVERIFY(QSqlQuery(locker).exec("UNLOCK TABLES"));
        settleAfterShowing(stamps);

        // The detailed window takes the keyboard; its look-up comes 1.5 s
        // after the opening and waits. Its Escape, then the main window's.
        key("Return");
        const QString details = m_prog->waitForWindow(titles::kInfo);
        QVERIFY2(!details.isEmpty(), m_prog->why());
        QVERIFY2(m_prog->waitForFocus(details, 3000), m_prog->why());
        m_proxy->stall();
        QTest::qWait(2500);
        key("Escape");
        QVERIFY2(m_prog->waitForNoWindow(titles::kInfo, 3000), m_prog->why());
        QVERIFY2(m_prog->waitForFocus(mainWindow(), 3000), m_prog->why());
        key("Down");
        putAway();
        stamps = logged("SELECT UPDATE_TIME, CREATE_TIME");
        showMain();
        key("Up");
        QTest::qWait(500);
        QVERIFY(boxes().isEmpty());

        m_proxy->resume();
        settleAfterShowing(stamps);
        const int analogsAfter = logged("FROM analog a");
        key("Down");
        QTRY_VERIFY_WITH_TIMEOUT(logged("FROM analog a") > analogsAfter, 10000);
        key("Return");
        QVERIFY2(!m_prog->waitForWindow(titles::kInfo).isEmpty(), m_prog->why());
        QVERIFY(boxes().isEmpty());
        QVERIFY(m_prog->isRunning());
    }

    // The settings dialog while the server hangs: Escape after the first
    // showing closed the pharmacy list, so the dialog asks for it again. It
    // comes from the menu at once with the keyboard, Escape closes it at
    // once, and the list asked for reaches the server once it answers again,
    // with the windows put away, and no box comes. Asked for again while the
    // server hangs, "Выход" meanwhile ends the program within the exit's
    // bounds.
    void theSettingsDialogAnswersWhileTheServerHangs() {
        startShownOnce();
        if (QTest::currentTestFailed())
            return;
        // As the server logs it: without the final ";".
        const QString list = QStringLiteral("select code,name,nearest from apteki");
        const auto openSettings = [&](const QString &main) {
            E2eProgram::openMenu(main, 1); // "Параметры", open on "Настройки"
            key("Return");
            const QString settings = m_prog->waitForWindow(titles::kSettings, 5000);
            return !settings.isEmpty() && m_prog->waitForFocus(settings, 5000);
        };
        const int listsBefore = logged(list);
        m_proxy->stall();
        QString w = m_prog->showByHotKey(5000);
        QVERIFY2(!w.isEmpty(), m_prog->why());
        QVERIFY2(openSettings(w), m_prog->why());
        key("Escape");
        QVERIFY2(m_prog->waitForNoWindow(titles::kSettings, 3000), m_prog->why());
        QVERIFY(!mainWindow().isEmpty());
        putAway();

        m_proxy->resume();
        QTRY_VERIFY_WITH_TIMEOUT(logged(list) > listsBefore, 15000);
        QTest::qWait(500);
        QVERIFY(boxes().isEmpty());

        // The list closed again by a showing's Escape, the server hung again.
        showMain();
        putAway();
        m_proxy->stall();
        w = m_prog->showByHotKey(5000);
        QVERIFY2(!w.isEmpty(), m_prog->why());
        QVERIFY2(openSettings(w), m_prog->why());
        key("Escape");
        QVERIFY2(m_prog->waitForNoWindow(titles::kSettings, 3000), m_prog->why());
        m_prog->chooseExitInMenu(w);
        QVERIFY2(m_prog->waitForExit(8000), m_prog->why());
        m_proxy->resume();
    }

    // "Выход" while the showing's statement waits on the hung server: the
    // worker's stop cuts it short, and the program ends with 0 within the
    // exit's bounds (the worker gets 2 s), long before the server's
    // time-outs would.
    void exitWhileAStatementWaitsOnTheHungServer() {
        startShownOnce();
        if (QTest::currentTestFailed())
            return;
        m_proxy->stall();
        const QString w = m_prog->showByHotKey(5000);
        QVERIFY2(!w.isEmpty(), m_prog->why());
        m_prog->chooseExitInMenu(w);
        QVERIFY2(m_prog->waitForExit(8000), m_prog->why());
        m_proxy->resume();
    }
};

QTEST_GUILESS_MAIN(TestE2eHung)
#include "test_e2e_hung.moc"
