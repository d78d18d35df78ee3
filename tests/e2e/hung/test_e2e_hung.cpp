// The real program while its central server hangs: the server behind a
// loopback proxy of the test that stops forwarding (as a server stopped by
// SIGSTOP answers nothing, while its connections stay up). The hot key,
// Escape, typing and "Выход" must answer at once, since the statements wait
// on the program's worker thread, not on the window's.
#include "E2e.h"
#include "StallingProxy.h"

#include "TestMysql.h"
#include "settings/IniFile.h"
#include "settings/Scrambler.h"

#include <QTemporaryDir>

using namespace tovirel::e2e;
using tovirel::test::sqlString;
using tovirel::test::StallingProxy;
using tovirel::test::TestMysql;

namespace {

const QString kMainTitle = QStringLiteral("^Tovirel +v\\.1\\.50 ");

const char *kFixture = R"(
insert into products (code,name,code_mnn) values
 ('70001','Aspirin tabl.',''),('70002','Bint sterile',''),('70003','Citramon P','');
insert into stock (apt_number,code_part,code,price,balance,expirationDate) values
 (1,'p1','70001',55,3,CURDATE() + INTERVAL 400 DAY),
 (1,'p2','70002',12,5,CURDATE() + INTERVAL 400 DAY),
 (1,'p3','70003',40,7,CURDATE() + INTERVAL 400 DAY);
)";

void click(QPoint at, int button) {
    x("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click",
                  QString::number(button)});
}

} // namespace

class TestE2eHung : public QObject {
    Q_OBJECT

    TestMysql m_db;
    QString m_user, m_password;
    QVariant m_generalLog, m_logOutput;
    std::unique_ptr<QProcess> m_wm;
    std::unique_ptr<StallingProxy> m_proxy;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_program;

    QString mainWindow() { return windows(m_program->processId(), kMainTitle).value(0); }
    // Message boxes bear the program's name alone.
    QStringList boxes() { return windows(m_program->processId(), QStringLiteral("^Tovirel$")); }

    // Statements of the program's account that contain text.
    int logged(const QString &text) {
        m_db.exec("SET GLOBAL general_log = 1");
        return m_db
            .scalar(QStringLiteral("SELECT COUNT(*) FROM mysql.general_log WHERE thread_id IN "
                                   "(SELECT thread_id FROM mysql.general_log WHERE command_type "
                                   "= 'Connect' AND CAST(argument AS CHAR) LIKE %1) AND "
                                   "command_type IN ('Query', 'Execute') AND "
                                   "CAST(argument AS CHAR) LIKE %2")
                        .arg(sqlString(m_user + QStringLiteral("@%")),
                             sqlString('%' + text + '%')))
            .toInt();
    }

    // A copy of the program through the proxy, shown once by the hot key
    // with its catalog loaded and put away by Escape: what a pharmacist's
    // workstation looks like before its server hangs.
    void startShownOnce() {
        m_proxy = std::make_unique<StallingProxy>(m_db.server().host, m_db.server().port);
        QVERIFY(m_proxy->listen());
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(installProgram(m_dir->path()));
        tovirel::IniFile ini(QDir(m_dir->path()).filePath("Config.ini"));
        ini.writeString("DataBase", "dbo", "MySQL1");
        ini.writeString("DataBase", "server", "127.0.0.1");
        ini.writeString("DataBase", "port", QString::number(m_proxy->port()));
        ini.writeString("DataBase", "db", m_db.databaseName());
        ini.writeString("DataBase", "dbuser", m_user);
        ini.writeString("DataBase", "dbpass",
                        tovirel::ScramblePassword(m_password, tovirel::scramblerKey()));
        ini.writeString("Apteka", "number", "1");
        ini.writeString("Conf", "mouseHook", "0");
        const int catalogsBefore = logged("FROM `products` order by name");
        m_program = startProgram(m_dir->path());
        QVERIFY(m_program->waitForStarted(10000));
        // The settings dialog's creation has opened the window's link.
        QTRY_VERIFY_WITH_TIMEOUT(m_proxy->connections() >= 1, 20000);
        key("super+alt");
        QString w;
        QTRY_VERIFY_WITH_TIMEOUT(!(w = mainWindow()).isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), w, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(logged("FROM `products` order by name") > catalogsBefore, 10000);
        key("Escape");
        QTRY_VERIFY(mainWindow().isEmpty());
    }

    void stop() {
        if (m_program && m_program->state() != QProcess::NotRunning)
            killProgram(m_program.get());
        m_program.reset();
    }

private slots:
    void initTestCase() {
        TOVIREL_REQUIRE_DISPLAY();
        QVERIFY2(m_db.create(QStringLiteral("e2e_hung")), qPrintable(m_db.errorString()));
        QVERIFY2(m_db.runScript(QString::fromUtf8(kFixture)), qPrintable(m_db.errorString()));
        QVERIFY2(m_db.createAppUser(&m_user, &m_password), qPrintable(m_db.errorString()));
        m_generalLog = m_db.scalar("SELECT @@GLOBAL.general_log");
        m_logOutput = m_db.scalar("SELECT @@GLOBAL.log_output");
        QVERIFY(m_db.exec("SET GLOBAL log_output = 'TABLE'"));
        QVERIFY(m_db.exec("SET GLOBAL general_log = 1"));
        m_wm = startOpenbox();
        QVERIFY2(m_wm, "openbox did not start on the test display");
    }
    void cleanup() { stop(); }
    void cleanupTestCase() {
        stop();
        stopHelper(m_wm.get());
        m_db.exec(QStringLiteral("SET GLOBAL general_log = %1").arg(m_generalLog.toInt()));
        m_db.exec(QStringLiteral("SET GLOBAL log_output = %1")
                      .arg(sqlString(m_logOutput.toString())));
    }

    // The server hangs after a first showing. The hot key shows the window
    // with the rows it had, Escape puts it away, typed keys are taken, all
    // while the showing's question to the server waits (the connect alone
    // waits 10 s for an answer, every wait below gives up after 5 s) and
    // before any box. Once the server answers again the next showing goes
    // through, and the keys typed then load the batches of what they find.
    void theWindowAnswersWhileTheServerHangs() {
        startShownOnce();
        m_proxy->stall();
        const int stampsBefore = logged("SELECT UPDATE_TIME, CREATE_TIME");

        for (int round = 0; round < 2; ++round) {
            key("super+alt");
            QString w;
            QTRY_VERIFY_WITH_TIMEOUT(!(w = mainWindow()).isEmpty(), 5000);
            QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), w, 5000);
            // The catalog's kept rows take the keys; Escape after them is
            // handled after them.
            key("c");
            key("Escape");
            QTRY_VERIFY_WITH_TIMEOUT(mainWindow().isEmpty(), 5000);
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
        key("super+alt");
        QString w;
        QTRY_VERIFY_WITH_TIMEOUT(!(w = mainWindow()).isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), w, 10000);
        key("b");
        QTRY_VERIFY_WITH_TIMEOUT(logged("'70002'") > bintBefore, 10000);
        QVERIFY(boxes().isEmpty());
        QCOMPARE(m_program->state(), QProcess::Running);
    }

    // The sales report while the server hangs: its window comes from the
    // menu, "Сформировать" is taken and Escape puts the window away at once;
    // the report asked for never reaches the server (it waited behind the
    // showing's connect and was dropped with the window), and no box comes,
    // the main window put away too before its connect gives up. Once the
    // server answers, the next report goes through.
    void theReportAnswersWhileTheServerHangs() {
        startShownOnce();
        const int reportsBefore = logged("from cheques c");
        m_proxy->stall();
        key("super+alt");
        QString w;
        QTRY_VERIFY_WITH_TIMEOUT(!(w = mainWindow()).isEmpty(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), w, 5000);
        const auto openSales = [&] {
            // "Отчеты" › "Продажи": the menu bar's third entry, its first item.
            click(clientOf(w).topLeft() + QPoint(16, 10), 1);
            QTest::qWait(500);
            x("xdotool", {"key", "Right", "Right", "Return"});
            QString sales;
            [&] { QTRY_VERIFY_WITH_TIMEOUT(!(sales = windows(m_program->processId(),
                                                             "^Продажи$").value(0)).isEmpty(),
                                           5000); }();
            return sales;
        };
        QString sales = openSales();
        QVERIFY(!sales.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), sales, 5000);
        click(clientOf(sales).topLeft() + QPoint(141, 468), 1); // Сформировать
        QTest::qWait(500);
        key("Escape");
        QTRY_VERIFY_WITH_TIMEOUT(windows(m_program->processId(), "^Продажи$").isEmpty(), 3000);
        QVERIFY(!mainWindow().isEmpty());
        key("Escape");
        QTRY_VERIFY_WITH_TIMEOUT(mainWindow().isEmpty(), 3000);
        QVERIFY(boxes().isEmpty());
        // Past the showing's connect time-out: nothing is said.
        QTest::qWait(12000);
        QVERIFY(boxes().isEmpty());

        m_proxy->resume();
        QTest::qWait(1000);
        QCOMPARE(logged("from cheques c"), reportsBefore);
        key("super+alt");
        QTRY_VERIFY_WITH_TIMEOUT(!(w = mainWindow()).isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), w, 10000);
        sales = openSales();
        QVERIFY(!sales.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), sales, 5000);
        click(clientOf(sales).topLeft() + QPoint(141, 468), 1);
        QTRY_VERIFY_WITH_TIMEOUT(logged("from cheques c") > reportsBefore, 10000);
        QVERIFY(boxes().isEmpty());
        QCOMPARE(m_program->state(), QProcess::Running);
    }

    // "Выход" while the showing's statement waits on the hung server: the
    // worker's stop cuts it short, and the program ends with 0 within the
    // exit's bounds (the worker gets 2 s), long before the server's
    // time-outs would.
    void exitWhileAStatementWaitsOnTheHungServer() {
        startShownOnce();
        m_proxy->stall();
        key("super+alt");
        QString w;
        QTRY_VERIFY_WITH_TIMEOUT(!(w = mainWindow()).isEmpty(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), w, 5000);
        // "Файл" is the menu bar's first entry, "Выход" its only item.
        const QRect client = clientOf(w);
        click(client.topLeft() + QPoint(16, 10), 1);
        QTest::qWait(500);
        x("xdotool", {"key", "Down", "Return"});
        const bool ended = m_program->waitForFinished(8000);
        const QByteArray output = m_program->readAll();
        QVERIFY2(ended, output.constData());
        QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_program->exitCode(), 0);
        m_proxy->resume();
    }
};

QTEST_GUILESS_MAIN(TestE2eHung)
#include "test_e2e_hung.moc"
