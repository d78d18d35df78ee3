// "Выход" ends the real program every time: from the main window's menu and
// from the notification-area icon's menu, with the window hidden or shown
// with its companions (the detailed information and the INN search), on a
// desktop with openbox and trayer. The till path is a FIFO, whose open never
// returns while nobody writes to it: the till watcher is stuck in it for the
// whole run, as it would be on a share that stopped answering.
#include "E2e.h"

#include "TestConfig.h"
#include "TestMysql.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace tovirel::e2e;
using tovirel::test::TestMysql;

namespace {

const QString kMainTitle = QStringLiteral("^Tovirel +v\\.1\\.50 ");
const QString kInfoTitle = QStringLiteral("^Подробная информация$");
const QString kMnnTitle = QStringLiteral("^МНН$");

const char *kFixture = R"(
insert into apteki (code,name,nearest,phone) values (1,'Самара, ул. Ленина 12','север','11-11');
insert into products (code,name,code_mnn,recipe,devide,category) values
 ('70001','Aspirin tabl.','','','',''),('70003','Citramon P','','Без рецепта','Да','');
insert into stock (apt_number,code_part,code,price,balance,dosage,expirationDate,Manufacturer,adress) values
 (1,'p1','70001',55,3,'',CURDATE() + INTERVAL 400 DAY,'',NULL),
 (1,'p3','70003',12.5,7,'','2030-01-31','',NULL);
)";

QStringList visibleWindows(const QString &option, const QString &pattern) {
    return x("xdotool", {"search", "--onlyvisible", option, pattern})
        .split('\n', Qt::SkipEmptyParts);
}

// "Position: 3,3 (screen: 0)" and "Geometry: 407x722" of xdotool.
QRect geometryOf(const QString &window) {
    const QString text = x("xdotool", {"getwindowgeometry", window});
    const auto pos = QRegularExpression("Position: (-?\\d+),(-?\\d+)").match(text);
    const auto size = QRegularExpression("Geometry: (\\d+)x(\\d+)").match(text);
    if (!pos.hasMatch() || !size.hasMatch())
        return QRect();
    return QRect(pos.captured(1).toInt(), pos.captured(2).toInt(), size.captured(1).toInt(),
                 size.captured(2).toInt());
}

void click(QPoint at, int button) {
    x("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click",
                  QString::number(button)});
}

} // namespace

class TestE2eExit : public QObject {
    Q_OBJECT

    TestMysql m_db;
    QString m_user, m_password;
    std::unique_ptr<QProcess> m_wm;
    std::unique_ptr<QProcess> m_tray;

    // The program's icon in trayer's panel at the top of the screen.
    static QRect trayIcon(qint64 pid) {
        for (const QString &w : visibleWindows("--pid", QString::number(pid))) {
            const QRect g = geometryOf(w);
            if (g.isValid() && g.top() < 40 && g.height() <= 64 && g.width() <= 64)
                return g;
        }
        return QRect();
    }

private slots:
    void initTestCase() {
        TOVIREL_REQUIRE_DISPLAY();
        QVERIFY2(m_db.create(QStringLiteral("e2e_exit")), qPrintable(m_db.errorString()));
        QVERIFY2(m_db.runScript(QString::fromUtf8(kFixture)), qPrintable(m_db.errorString()));
        QVERIFY2(m_db.createAppUser(&m_user, &m_password), qPrintable(m_db.errorString()));
        m_wm = startOpenbox();
        QVERIFY2(m_wm, "openbox did not start on the test display");
        // A panel mapped while openbox is still settling is now and then
        // never managed; a second trayer shows.
        for (int attempt = 0; attempt < 2; ++attempt) {
            stopHelper(m_tray.get());
            m_tray = startHelper("trayer", {"--edge", "top", "--align", "right", "--widthtype",
                                            "pixel", "--width", "120", "--heighttype", "pixel",
                                            "--height", "32", "--SetDockType", "true"});
            QVERIFY2(m_tray->waitForStarted(10000), "trayer is missing");
            if (QTest::qWaitFor([] { return !visibleWindows("--class", "trayer").isEmpty(); },
                                attempt == 0 ? 5000 : 15000))
                break;
        }
        QVERIFY(!visibleWindows("--class", "trayer").isEmpty());
    }

    void cleanupTestCase() {
        stopHelper(m_tray.get());
        stopHelper(m_wm.get());
    }

    void exitEndsTheProgram_data() {
        QTest::addColumn<bool>("fromTray");
        QTest::addColumn<bool>("shown");
        QTest::newRow("icon menu, never shown") << true << false;
        QTest::newRow("icon menu, shown with companions") << true << true;
        QTest::newRow("window menu, shown with companions") << false << true;
    }
    void exitEndsTheProgram() {
        QFETCH(bool, fromTray);
        QFETCH(bool, shown);
        QTemporaryDir dir;
        QVERIFY(installProgram(dir.path()));
        const QString fifo = QDir(dir.path()).filePath("TempTransactions.1.sqlite");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        tovirel::test::writeConfig(
            QDir(dir.path()).filePath("Config.ini"),
            tovirel::test::counterKeys(m_db.server().host, m_db.server().port, m_db.databaseName(),
                                       m_user, m_password, "1") +
                tovirel::test::ConfigKeys{{"DataBase", "tempTransaction", fifo}});

        auto p = startProgram(dir.path());
        QVERIFY(p->waitForStarted(10000));
        const qint64 pid = p->processId();
        QTRY_COMPARE_WITH_TIMEOUT(lockOwner(dir.path()), pid, 20000);
        QRect icon;
        QTRY_VERIFY_WITH_TIMEOUT((icon = trayIcon(pid)).isValid(), 20000);

        QString main;
        if (shown) {
            key("super+alt");
            QTRY_VERIFY_WITH_TIMEOUT(!(main = windows(pid, kMainTitle).value(0)).isEmpty(), 15000);
            QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), main, 10000);
            key("c");
            QTest::qWait(500);
            key("Return");
            QTRY_VERIFY_WITH_TIMEOUT(!windows(pid, kInfoTitle).isEmpty(), 10000);
            key("F11");
            QTRY_VERIFY_WITH_TIMEOUT(!windows(pid, kMnnTitle).isEmpty(), 10000);
        }

        if (fromTray) {
            const qsizetype before = visibleWindows("--pid", QString::number(pid)).size();
            click(icon.center(), 3);
            QTRY_VERIFY_WITH_TIMEOUT(
                visibleWindows("--pid", QString::number(pid)).size() > before, 10000);
            QTest::qWait(300);
            x("xdotool", {"key", "Down", "Down", "Return"}); // "Показать", "Выход"
        } else {
            // "Файл" is the menu bar's first entry, "Выход" its only item.
            const QRect client = clientOf(main);
            click(client.topLeft() + QPoint(16, 10), 1);
            QTest::qWait(500);
            x("xdotool", {"key", "Down", "Return"});
        }

        const bool ended = p->waitForFinished(15000);
        const QByteArray output = p->readAll();
        if (!ended)
            killProgram(p.get());
        QVERIFY2(ended, output.constData());
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
        QCOMPARE(lockOwner(dir.path()), qint64(0));
        QVERIFY(visibleWindows("--pid", QString::number(pid)).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestE2eExit)
#include "test_e2e_exit.moc"
