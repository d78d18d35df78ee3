// A product opened from the keyboard on the real executable: hot key, the
// first letter of its name, Enter. Real key presses and clicks from xdotool
// on the test display, openbox as the window manager, a scratch central
// database. What happens is read from outside: the windows through xdotool,
// xwininfo and xprop, the statements through the server's general log.
#include "E2e.h"

#include "ServerLog.h"
#include "TestConfig.h"
#include "TestMysql.h"

#include <QDateTime>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <climits>

using namespace tovirel::e2e;
using tovirel::test::ConfigKeys;
using tovirel::test::ServerLog;
using tovirel::test::TestMysql;

namespace {

const QString kMainTitle = QStringLiteral("^Tovirel +v\\.1\\.50 ");
const QString kInfoTitle = QStringLiteral("^Подробная информация$");
const QString kAnotherTitle = QStringLiteral("^Остатки других аптек: Citramon P$");

// Typing "c" picks Citramon, which pharmacy 1 (the own one) and two others hold.
const char *kFixture = R"(
insert into apteki (code,name,nearest,phone) values
 (1,'Самара, ул. Ленина 12','север','11-11'),
 (2,'Сызрань, ул. Мира 1','север','22-22'),
 (3,'Самара, пр. Кирова 7','','33-33'),
 (4,'Тольятти, Мира 5','','44-44');
insert into products (code,name,code_mnn,recipe,devide,category) values
 ('70001','Aspirin tabl.','','','',''),('70002','Bint sterile','','','',''),
 ('70003','Citramon P','','Без рецепта','Да','Анальгетики');
insert into stock (apt_number,code_part,code,price,balance,dosage,expirationDate,Manufacturer,adress) values
 (1,'p1','70001',55,3,'',CURDATE() + INTERVAL 400 DAY,'',NULL),
 (1,'p3','70003',1234.5,7,'500 мг','2027-01-31','Фармстандарт','12-3;4-2'),
 (2,'q3','70003',41,2,'','2027-01-31','',NULL),
 (3,'r3','70003',42,0,'','2027-01-31','',NULL),
 (4,'s3','70003',43,5,'','2027-01-31','',NULL);
)";

bool screenshot(const QString &name) {
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    int code = -1;
    runOnDisplay("import", {"-window", "root", QDir(QStringLiteral(SCREENSHOT_DIR)).filePath(name)},
                 &code);
    return code == 0;
}

} // namespace

class TestE2eInfo : public QObject {
    Q_OBJECT

    TestMysql m_db;
    QString m_user, m_password;
    ServerLog m_log{m_db};
    std::unique_ptr<QProcess> m_wm;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_program;

    qint64 session() { return m_log.firstSession(m_user); }
    // When the server logged the last statement from session id that contains
    // text; invalid when none.
    QDateTime loggedAt(qint64 id, const QString &text) {
        return m_log.last(ServerLog::containing(text), id);
    }
    QString window(const QString &pattern) {
        return windows(m_program->processId(), pattern).value(0);
    }

private slots:
    void initTestCase() {
        TOVIREL_REQUIRE_DISPLAY();
        QVERIFY2(m_db.create(QStringLiteral("e2e_info")), qPrintable(m_db.errorString()));
        QVERIFY2(m_db.runScript(QString::fromUtf8(kFixture)), qPrintable(m_db.errorString()));
        QVERIFY2(m_db.createAppUser(&m_user, &m_password), qPrintable(m_db.errorString()));
        // The window's link and the worker's: the panes' statements go on the worker's.
        m_log.setAccount(m_user);
        QVERIFY2(m_log.start(), qPrintable(m_log.errorString()));
        m_wm = startOpenbox();
        QVERIFY2(m_wm, "openbox did not start on the test display");
    }

    void cleanupTestCase() {
        killProgram(m_program.get());
        stopHelper(m_wm.get());
    }

    void openingAProductShowsItsDetailsAndTheOtherPharmacies() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(installProgram(m_dir->path()));
        tovirel::test::writeConfig(
            QDir(m_dir->path()).filePath("Config.ini"),
            tovirel::test::counterKeys(m_db.server().host, m_db.server().port, m_db.databaseName(),
                                       m_user, m_password, "1"));
        m_program = startProgram(m_dir->path());
        QVERIFY(m_program->waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(session() > 0, 20000);
        const qint64 id = session();

        key("super+alt");
        QString main;
        QTRY_VERIFY_WITH_TIMEOUT(!(main = window(kMainTitle)).isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), main, 10000);
        key("c");
        // The catalog settles on Citramon and the panes follow it.
        QTRY_VERIFY_WITH_TIMEOUT(loggedAt(id, "'70003'").isValid(), 10000);
        QVERIFY(window(kInfoTitle).isEmpty());
        key("Return");
        QString info;
        QTRY_VERIFY_WITH_TIMEOUT(!(info = window(kInfoTitle)).isEmpty(), 10000);
        const QDateTime opened = loggedAt(id, "'70003'"); // the batches, read again by Enter
        QVERIFY(opened.isValid());
        // Against the main window's right edge, as high as it.
        const QRect mainFrame = frameOf(main);
        QTRY_COMPARE(frameOf(info).topLeft(),
                     QPoint(mainFrame.x() + mainFrame.width() - 2, mainFrame.y()));
        QTRY_COMPARE(frameOf(info).height(), mainFrame.height());
        QVERIFY(x("xprop", {"-id", info, "_NET_WM_STATE"}).contains("_NET_WM_STATE_ABOVE"));

        // 1.5 s later the other pharmacies are looked up, once.
        const QString lookUp = QStringLiteral("when a.name LIKE ");
        QTRY_VERIFY_WITH_TIMEOUT(loggedAt(id, lookUp).isValid(), 10000);
        const qint64 delay = opened.msecsTo(loggedAt(id, lookUp));
        QVERIFY2(delay >= 1400, qPrintable(QString::number(delay)));
        QVERIFY(m_log.count(ServerLog::containing(lookUp), id, ServerLog::Kind::Any,
                            {QStringLiteral("%Самара,\\%%")}) >= 1);
        QTest::qWait(300); // the row repainted
        QVERIFY(screenshot("info-main-and-details.png"));

        // The fifth row, "Наличие в других:": rows are 40 pixels high below
        // the group box's caption.
        const QRect client = clientOf(info);
        x("xdotool", {"mousemove", QString::number(client.x() + 80),
                      QString::number(client.y() + 22 + 4 * 40 + 20), "click", "1"});
        QString another;
        QTRY_VERIFY_WITH_TIMEOUT(!(another = window(kAnotherTitle)).isEmpty(), 10000);
        QTRY_VERIFY(window(kInfoTitle).isEmpty());
        QTRY_COMPARE(frameOf(another).topLeft(),
                     mainFrame.topLeft() + QPoint(mainFrame.width() - 2, 0));

        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), another, 10000);
        key("Escape");
        QTRY_VERIFY(window(kAnotherTitle).isEmpty());
        QTRY_VERIFY(!(info = window(kInfoTitle)).isEmpty());
        QVERIFY(!window(kMainTitle).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestE2eInfo)
#include "test_e2e_info.moc"
