// The till link on the real executable: our till (another process) rings
// products up into its file while the program runs; the product rung up
// opens in the detailed information window beside the main window, and the
// catalog moves to it. Read from outside: the windows through xdotool, the
// statements through the server's general log.
#include "E2eProgram.h"

#include <QDate>
#include <QDateTime>

using namespace tovirel::e2e;
using tovirel::test::ConfigKeys;
using tovirel::test::ServerLog;

namespace {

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

} // namespace

class TestE2eTill : public QObject {
    Q_OBJECT

    E2eDesktop m_desktop;
    E2eCentral m_central;
    QProcess m_till;

    QString till(const QString &command) {
        m_till.write((command + '\n').toUtf8());
        while (!m_till.canReadLine())
            if (!m_till.waitForReadyRead(10000))
                return QStringLiteral("no answer");
        return QString::fromUtf8(m_till.readLine()).trimmed();
    }
    int logged(const QString &text) { return m_central.log.count(ServerLog::containing(text)); }

private slots:
    void initTestCase() {
        QVERIFY2(m_desktop.start(), m_desktop.why());
        QVERIFY2(m_central.create(QStringLiteral("e2e_till"), kFixture), m_central.why());
    }

    void cleanupTestCase() {
        if (m_till.state() != QProcess::NotRunning) {
            m_till.write("quit\n");
            if (!m_till.waitForFinished(5000))
                m_till.kill();
        }
    }

    void aProductRungUpOpensByItself() {
        E2eProgram prog;
        const QString tillFile = prog.filePath("TempTransactions.sqlite");
        prog.writeConfig(m_central.counterKeys() +
                         ConfigKeys{{"DataBase", "tempTransaction", tillFile},
                                    {"DataBase", "tempTransactionInterval", "300"}});

        // A cheque under way when the program starts: its line is old news.
        m_till.setProgram(QStringLiteral(TOVIREL_TILL_PATH));
        m_till.setArguments({"--db", tillFile, "--log-folder", prog.dir(), "--script"});
        m_till.start();
        QVERIFY(m_till.waitForStarted(10000));
        QCOMPARE(till("line p1 55"), QStringLiteral("ok"));

        QVERIFY2(prog.start(), prog.why());
        QVERIFY2(m_central.waitForSession(), m_central.why());
        // The pharmacist calls the window up and leaves the catalog on its first row.
        key("super+alt");
        QVERIFY2(!prog.waitForWindow(titles::kMain).isEmpty(), prog.why());
        QTRY_VERIFY_WITH_TIMEOUT(logged("FROM `products` order by name") > 0, 10000);
        QTest::qWait(1500);
        QVERIFY(prog.window(titles::kInfo).isEmpty()); // the first report opened nothing
        QCOMPARE(logged("code_part = 'p1'"), 0);         // not even looked up

        // The customer's next product: Citramon, not the catalog's first row.
        const QString activeBefore = activeWindow();
        QVERIFY(!activeBefore.isEmpty());
        QCOMPARE(till("line p3 1234.50"), QStringLiteral("ok"));
        QVERIFY2(!prog.waitForWindow(titles::kInfo).isEmpty(), prog.why());
        // Whoever had the keyboard (at the counter: the till program) keeps it.
        QTest::qWait(500);
        QCOMPARE(activeWindow(), activeBefore);
        QCOMPARE(logged("code_part = 'p3'"), 1);
        // The catalog moved to it: its batches are the last ones read.
        const auto batchesRead = [&](const char *code) {
            return m_central.log.last(QStringLiteral("%left join stock s on p.code=s.code%"), 0,
                                      ServerLog::Kind::Any,
                                      {QStringLiteral("%'%1'%").arg(QString::fromLatin1(code))});
        };
        QVERIFY(batchesRead("70003").isValid());
        QVERIFY(!batchesRead("70001").isValid() || batchesRead("70001") < batchesRead("70003"));
        // The rung-up line is in the day's log, as the upload reads it.
        QFile log(prog.filePath(QDate::currentDate().toString("yyyyMMdd") + ".log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains(";11;1;1;0;'p3';"));
        QTest::qWait(500); // painted
        QVERIFY(screenshot("root", "till-product-rung-up.png"));
    }
};

QTEST_GUILESS_MAIN(TestE2eTill)
#include "test_e2e_till.moc"
