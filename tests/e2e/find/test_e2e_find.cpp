// The catalog's helpers from the keyboard on the real executable: typed
// words anywhere in a name, text typed in the Latin layout, the batch to
// sell first, the quick help. Real key presses from xdotool on the test
// display, openbox as the window manager, a scratch central database. Where
// the catalog went is read from the server's general log (the batches of
// the product it settled on), the mark from the window's pixels.
#include "E2e.h"

#include "ServerLog.h"
#include "TestConfig.h"
#include "TestMysql.h"

#include <QDateTime>
#include <QImage>
#include <QTemporaryDir>

using namespace tovirel::e2e;
using tovirel::test::ConfigKeys;
using tovirel::test::ServerLog;
using tovirel::test::TestMysql;

namespace {

const QString kMainTitle = QStringLiteral("^Tovirel +v\\.1\\.50 ");
const QString kHelpTitle = QStringLiteral("^Подсказка$");

// "таб 500" fits 70002 and 70004, 70002 first; "пара" begins 70003 first.
// 70002's batches here: the one to sell first expires in 90 days.
const char *kFixture = R"(
insert into products (code,name,code_mnn,recipe,devide,category) values
 ('70001','Аспирин кардио','','','',''),
 ('70002','Парацетамол таб. 500мг №10','','','',''),
 ('70003','Парацетамол сироп','','','',''),
 ('70004','Цитрамон таб. 500мг','','','','');
insert into stock (apt_number,code_part,code,price,balance,expirationDate) values
 (1,'a1','70001',55,3,CURDATE() + INTERVAL 400 DAY),
 (1,'b1','70002',40,0,CURDATE() + INTERVAL 20 DAY),
 (1,'b2','70002',41,4,CURDATE() + INTERVAL 90 DAY),
 (1,'b3','70002',42,6,CURDATE() + INTERVAL 400 DAY);
)";

bool screenshot(const QString &name) {
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    int code = -1;
    runOnDisplay("import", {"-window", "root", QDir(QStringLiteral(SCREENSHOT_DIR)).filePath(name)},
                 &code);
    return code == 0;
}

} // namespace

class TestE2eFind : public QObject {
    Q_OBJECT

    TestMysql m_db;
    QString m_user, m_password;
    ServerLog m_log{m_db};
    std::unique_ptr<QProcess> m_wm;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_program;

    qint64 session() { return m_log.firstSession(m_user); }
    // How often session id has logged a statement holding text.
    int logged(qint64 id, const QString &text) {
        return m_log.count(ServerLog::containing(text), id);
    }
    QString window(const QString &pattern) {
        return windows(m_program->processId(), pattern).value(0);
    }
    // Pixels of the amber mark in the window.
    int amberPixels(const QString &window) {
        const QString file = QDir(m_dir->path()).filePath(QStringLiteral("main.png"));
        int code = -1;
        runOnDisplay("import", {"-window", window, file}, &code);
        if (code != 0)
            return -1;
        const QImage image(file);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == QColor(0xA0, 0x50, 0x00))
                    ++n;
        return n;
    }

private slots:
    void initTestCase() {
        TOVIREL_REQUIRE_DISPLAY();
        QVERIFY2(m_db.create(QStringLiteral("e2e_find")), qPrintable(m_db.errorString()));
        QVERIFY2(m_db.runScript(QString::fromUtf8(kFixture)), qPrintable(m_db.errorString()));
        QVERIFY2(m_db.createAppUser(&m_user, &m_password), qPrintable(m_db.errorString()));
        QVERIFY2(m_log.start(), qPrintable(m_log.errorString()));
        // The window's link and the worker's: the panes' statements go on the worker's.
        m_log.setAccount(m_user);
        m_wm = startOpenbox();
        QVERIFY2(m_wm, "openbox did not start on the test display");
    }

    void cleanupTestCase() {
        killProgram(m_program.get());
        stopHelper(m_wm.get());
    }

    void typedWordsLayoutMarkAndHelp() {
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
        // The catalog has settled on its first product.
        QTRY_VERIFY_WITH_TIMEOUT(logged(id, "'70001'") > 0, 10000);

        x("xdotool", {"type", "--delay", "30", "таб 500"});
        QTRY_VERIFY_WITH_TIMEOUT(logged(id, "'70002'") > 0, 10000);
        QCOMPARE(logged(id, "'70004'"), 0);
        // The batch to sell first of 70002, marked in amber.
        QTRY_VERIFY_WITH_TIMEOUT(amberPixels(main) > 20, 5000);
        QVERIFY(screenshot("find-words-and-mark.png"));
        QTest::qWait(2500); // the filter edit empties

        x("xdotool", {"type", "--delay", "30", "gfhf"});
        QTRY_VERIFY_WITH_TIMEOUT(logged(id, "'70003'") > 0, 10000);
        // 70003 has no batch here: no mark.
        QTRY_COMPARE_WITH_TIMEOUT(amberPixels(main), 0, 5000);

        key("F1");
        QString help;
        QTRY_VERIFY_WITH_TIMEOUT(!(help = window(kHelpTitle)).isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), help, 10000);
        QTest::qWait(300); // drawn
        QVERIFY(screenshot("find-quick-help.png"));
        key("Escape");
        QTRY_VERIFY_WITH_TIMEOUT(window(kHelpTitle).isEmpty(), 10000);
        QVERIFY(!window(kMainTitle).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestE2eFind)
#include "test_e2e_find.moc"
