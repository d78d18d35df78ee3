// The till link on the real executable: our till (another process) rings
// products up into its file while the program runs; the product rung up
// opens in the detailed information window beside the main window, and the
// catalog moves to it. Read from outside: the windows through xdotool, the
// statements through the server's general log.
#include "E2e.h"

#include "ServerLog.h"
#include "TestConfig.h"
#include "TestMysql.h"

#include <QDateTime>
#include <QTemporaryDir>

using namespace tovirel::e2e;
using tovirel::test::ConfigKeys;
using tovirel::test::ServerLog;
using tovirel::test::TestMysql;

namespace {

const QString kMainTitle = QStringLiteral("^Tovirel +v\\.1\\.50 ");
const QString kInfoTitle = QStringLiteral("^Подробная информация$");

const char *kFixture = R"(
insert into apteki (code,name,nearest,phone) values (1,'Самара, ул. Ленина 12','','11-11');
insert into products (code,name,code_mnn,recipe,devide,category) values
 ('70001','Aspirin tabl.','','','',''),('70002','Bint sterile','','','',''),
 ('70003','Citramon P','','Без рецепта','Да','Анальгетики'),
 ('70004','Validol','','','','');
insert into stock (apt_number,code_part,code,price,balance,dosage,expirationDate,Manufacturer,adress) values
 (1,'p1','70001',55,3,'',CURDATE() + INTERVAL 400 DAY,'',NULL),
 (1,'p3','70003',1234.5,7,'500 мг','2027-01-31','Фармстандарт','12-3;4-2');
)";

bool screenshot(const QString &name) {
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    int code = -1;
    runOnDisplay("import", {"-window", "root", QDir(QStringLiteral(SCREENSHOT_DIR)).filePath(name)},
                 &code);
    return code == 0;
}

} // namespace

class TestE2eTill : public QObject {
    Q_OBJECT

    TestMysql m_db;
    QString m_user, m_password;
    ServerLog m_log{m_db};
    std::unique_ptr<QProcess> m_wm;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_program;
    QProcess m_till;

    QString till(const QString &command) {
        m_till.write((command + '\n').toUtf8());
        while (!m_till.canReadLine())
            if (!m_till.waitForReadyRead(10000))
                return QStringLiteral("no answer");
        return QString::fromUtf8(m_till.readLine()).trimmed();
    }
    qint64 session() { return m_log.firstSession(m_user); }
    int logged(const QString &text) { return m_log.count(ServerLog::containing(text)); }
    QString window(const QString &pattern) {
        return windows(m_program->processId(), pattern).value(0);
    }

private slots:
    void initTestCase() {
        TOVIREL_REQUIRE_DISPLAY();
        QVERIFY2(m_db.create(QStringLiteral("e2e_till")), qPrintable(m_db.errorString()));
        QVERIFY2(m_db.runScript(QString::fromUtf8(kFixture)), qPrintable(m_db.errorString()));
        QVERIFY2(m_db.createAppUser(&m_user, &m_password), qPrintable(m_db.errorString()));
        QVERIFY2(m_log.start(), qPrintable(m_log.errorString()));
        m_wm = startOpenbox();
        QVERIFY2(m_wm, "openbox did not start on the test display");
    }

    void cleanupTestCase() {
        if (m_till.state() != QProcess::NotRunning) {
            m_till.write("quit\n");
            if (!m_till.waitForFinished(5000))
                m_till.kill();
        }
        killProgram(m_program.get());
        stopHelper(m_wm.get());
    }

    void aProductRungUpOpensByItself() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(installProgram(m_dir->path()));
        const QString tillFile = m_dir->filePath("TempTransactions.sqlite");
        tovirel::test::writeConfig(
            QDir(m_dir->path()).filePath("Config.ini"),
            tovirel::test::counterKeys(m_db.server().host, m_db.server().port, m_db.databaseName(),
                                       m_user, m_password, "1") +
                ConfigKeys{{"DataBase", "tempTransaction", tillFile},
                           {"DataBase", "tempTransactionInterval", "300"}});

        // A cheque under way when the program starts: its line is old news.
        m_till.setProgram(QStringLiteral(TOVIREL_TILL_PATH));
        m_till.setArguments({"--db", tillFile, "--log-folder", m_dir->path(), "--script"});
        m_till.start();
        QVERIFY(m_till.waitForStarted(10000));
        QCOMPARE(till("line p1 55"), QStringLiteral("ok"));

        m_program = startProgram(m_dir->path());
        QVERIFY(m_program->waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(session() > 0, 20000);
        // The pharmacist calls the window up and leaves the catalog on its first row.
        runOnDisplay("xdotool", {"key", "super+alt"});
        QTRY_VERIFY_WITH_TIMEOUT(!window(kMainTitle).isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(logged("FROM `products` order by name") > 0, 10000);
        QTest::qWait(1500);
        QVERIFY(window(kInfoTitle).isEmpty());   // the first report opened nothing
        QCOMPARE(logged("code_part = 'p1'"), 0); // not even looked up

        // The customer's next product: Citramon, not the catalog's first row.
        const QString activeBefore = runOnDisplay("xdotool", {"getactivewindow"}).trimmed();
        QVERIFY(!activeBefore.isEmpty());
        QCOMPARE(till("line p3 1234.50"), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(!window(kInfoTitle).isEmpty(), 10000);
        // Whoever had the keyboard (at the counter: the till program) keeps it.
        QTest::qWait(500);
        QCOMPARE(runOnDisplay("xdotool", {"getactivewindow"}).trimmed(), activeBefore);
        QCOMPARE(logged("code_part = 'p3'"), 1);
        // The catalog moved to it: its batches are the last ones read.
        const auto batchesRead = [&](const char *code) {
            return m_log.last(QStringLiteral("%left join stock s on p.code=s.code%"), 0,
                              ServerLog::Kind::Any,
                              {QStringLiteral("%'%1'%").arg(QString::fromLatin1(code))});
        };
        QVERIFY(batchesRead("70003").isValid());
        QVERIFY(!batchesRead("70001").isValid() || batchesRead("70001") < batchesRead("70003"));
        // The rung-up line is in the day's log, as the upload reads it.
        QFile log(QDir(m_dir->path()).filePath(QDate::currentDate().toString("yyyyMMdd") + ".log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains(";11;1;1;0;'p3';"));
        QTest::qWait(500); // painted
        QVERIFY(screenshot("till-product-rung-up.png"));
    }
};

QTEST_GUILESS_MAIN(TestE2eTill)
#include "test_e2e_till.moc"
