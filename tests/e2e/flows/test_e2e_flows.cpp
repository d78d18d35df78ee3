// The counter's flows through a working day, on the real executable under
// Xvfb with openbox and a notification area (trayer), each in the state
// where it once broke: the main window never shown since start, shown,
// after Escape, after a lost link, the server stopped. Another program
// (xmessage) stands for the till program that has the keyboard before the
// hot key. The program reaches the central server through a forwarder
// (socat) of the test's own; SIGSTOP on it is a server that stops
// answering. Read from outside only: the windows through xdotool, xwininfo
// and xprop, the statements through the server's general log, the rows
// through screenshots.
#include "E2e.h"

#include "AccountingFile.h"
#include "ServerLog.h"
#include "TestConfig.h"
#include "TestMysql.h"
#include "settings/IniFile.h"

#include <QColor>
#include <QImage>
#include <QTcpServer>
#include <QTemporaryDir>

#include <functional>

#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

using namespace tovirel::e2e;
using tovirel::test::ConfigKeys;
using tovirel::test::ServerLog;
using tovirel::test::TestMysql;

namespace {

const QString kMainTitle = QStringLiteral("^Tovirel +v\\.1\\.50 ");
const QString kInfoTitle = QStringLiteral("^Подробная информация$");
const QString kMnnTitle = QStringLiteral("^МНН$");
const QString kOffersTitle = QStringLiteral("^Предложения$");
const QString kSalesTitle = QStringLiteral("^Продажи$");
const QString kSettingsTitle = QStringLiteral("^Настройки$");
// A message box carries the application's name alone.
const QString kBoxTitle = QStringLiteral("^Tovirel$");

// Sorted by name the catalog is Aspirin, Bint, Citramon, Dimedrol; Citramon
// has a batch the till sells as p3 and an INN; today's cheques of pharmacy 1
// give the sales report rows.
const char *kFixture = R"(
insert into apteki (code,name,nearest,phone) values (1,'Самара, ул. Ленина 12','','11-11'),
 (2,'Самара, ул. Мира 3','','22-22');
insert into mnn (code,name) values ('m1','Ibuprofenum'),('m2','Paracetamolum');
insert into products (code,name,code_mnn,recipe,devide,category) values
 ('70001','Aspirin tabl.','','','',''),('70002','Bint sterile','','','',''),
 ('70003','Citramon P','m1','Без рецепта','Да','Анальгетики'),
 ('70004','Dimedrol','','','','');
insert into stock (apt_number,code_part,code,price,balance,dosage,expirationDate,Manufacturer,adress) values
 (1,'p1','70001',55,3,'',CURDATE() + INTERVAL 400 DAY,'',NULL),
 (1,'p3','70003',40,7,'500 мг',CURDATE() + INTERVAL 400 DAY,'Фармстандарт','12-3'),
 (2,'q3','70003',41,2,'500 мг',CURDATE() + INTERVAL 400 DAY,'Фармстандарт','1-1');
insert into cheques (TrunsuctionNum,Code,Price,positionCount,ChequeNum,apt,Code_nomenklatura,DateTimeTrun,kassa_num) values
 (1,'p3',40,6,1,'1','70003',CONCAT(CURDATE(),' 10:00:00'),1),
 (2,'p1',55,1,2,'1','70001',CONCAT(CURDATE(),' 10:05:00'),1);
)";

int freePort() {
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}

QStringList visible(const QString &pattern) {
    return x("xdotool", {"search", "--onlyvisible", "--name", pattern})
        .split('\n', Qt::SkipEmptyParts);
}

// Window ids bottom to top, as the window manager stacks them.
QList<qulonglong> stacking() {
    const QString line = x("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    QList<qulonglong> ids;
    const qsizetype at = line.indexOf('#');
    if (at < 0)
        return ids;
    for (const QString &id : line.mid(at + 1).split(',', Qt::SkipEmptyParts))
        ids << id.trimmed().toULongLong(nullptr, 16);
    return ids;
}

int pixelsOf(const QImage &image, const QColor &colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

} // namespace

class TestE2eFlows : public QObject {
    Q_OBJECT

    TestMysql m_db;
    QString m_user, m_password;
    ServerLog m_log{m_db};
    std::unique_ptr<QProcess> m_wm, m_tray, m_forwarder, m_tillWindow;
    int m_port = 0;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_program;
    std::unique_ptr<QProcess> m_till;
    bool m_stopped = false;

    QString tillFile() const { return m_dir->filePath("TempTransactions.sqlite"); }

    QString ring(const QString &command) {
        if (!m_till) {
            m_till = std::make_unique<QProcess>();
            m_till->setProgram(QStringLiteral(TOVIREL_TILL_PATH));
            m_till->setArguments({"--db", tillFile(), "--log-folder", m_dir->path(), "--script"});
            m_till->start();
            if (!m_till->waitForStarted(10000))
                return QStringLiteral("no till");
        }
        m_till->write((command + '\n').toUtf8());
        while (!m_till->canReadLine())
            if (!m_till->waitForReadyRead(10000))
                return QStringLiteral("no answer");
        return QString::fromUtf8(m_till->readLine()).trimmed();
    }
    void stopTill() {
        if (m_till && m_till->state() != QProcess::NotRunning) {
            m_till->write("quit\n");
            if (!m_till->waitForFinished(5000))
                m_till->kill();
        }
        m_till.reset();
    }

    // The forwarder and the connections it forks, as one process group.
    void startForwarder() {
        m_port = freePort();
        m_forwarder = std::make_unique<QProcess>();
        // Its own group, so that SIGSTOP reaches every connection; it ends with the test.
        m_forwarder->setChildProcessModifier([] {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        });
        m_forwarder->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_forwarder->start(
            "socat", {QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork").arg(m_port),
                      QStringLiteral("TCP:%1:%2").arg(m_db.server().host).arg(m_db.server().port)});
    }
    void serverStop(bool stop) {
        if (m_forwarder && m_forwarder->processId() > 0)
            ::kill(-pid_t(m_forwarder->processId()), stop ? SIGSTOP : SIGCONT);
        m_stopped = stop;
    }

    qint64 session() { return m_log.firstSession(m_user); }
    int logged(const QString &like) { return m_log.count(like); }
    // The batches of product code were read (the catalog's cursor rests there).
    int batchesRead(const QString &code) {
        return logged("%left join stock s on p.code=s.code%'" + code + "'%");
    }
    QString window(const QString &pattern) {
        return m_program ? windows(m_program->processId(), pattern).value(0) : QString();
    }
    QString active() { return x("xdotool", {"getactivewindow"}).trimmed(); }
    void click(const QString &win, int px, int py) {
        x("xdotool", {"mousemove", "--window", win, QString::number(px), QString::number(py),
                      "click", "1"});
        QTest::qWait(300);
    }
    QImage shoot(const QString &win, const QString &name) {
        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
        const QString file = QDir(QStringLiteral(SCREENSHOT_DIR)).filePath(name);
        int code = -1;
        runOnDisplay("import", {"-window", win, file}, &code);
        return code == 0 ? QImage(file) : QImage();
    }

    // The till program's stand-in takes the keyboard.
    void tillProgramActive() {
        if (!m_tillWindow || m_tillWindow->state() == QProcess::NotRunning) {
            m_tillWindow = startHelper("xmessage", {"-title", "till", "-geometry", "+1100+600",
                                                    "Касса"});
            QTRY_VERIFY_WITH_TIMEOUT(!visible("^till$").isEmpty(), 10000);
        }
        x("xdotool", {"windowactivate", "--sync", visible("^till$").value(0)});
        QTRY_COMPARE_WITH_TIMEOUT(active(), visible("^till$").value(0), 10000);
    }

    // A copy of the program on the forwarder; waits until it has opened its
    // connection (the hot keys are grabbed just before).
    void start(const std::function<void(tovirel::IniFile &)> &more = {},
               const std::function<void()> &beforeStart = {}) {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(installProgram(m_dir->path()));
        tovirel::test::writeConfig(
            QDir(m_dir->path()).filePath("Config.ini"),
            tovirel::test::counterKeys("127.0.0.1", m_port, m_db.databaseName(), m_user, m_password,
                                       "1") +
                ConfigKeys{{"DataBase", "tempTransaction", tillFile()},
                           {"DataBase", "tempTransactionInterval", "300"},
                           {"DataBase", "loadTransactionInterval", "3600000"}});
        if (more) {
            tovirel::IniFile ini(QDir(m_dir->path()).filePath("Config.ini"));
            more(ini);
        }
        if (beforeStart)
            beforeStart();
        // What earlier starts sent no longer counts.
        QVERIFY2(m_log.mark(), qPrintable(m_log.errorString()));
        m_program = startProgram(m_dir->path());
        QVERIFY(m_program->waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(session() > 0, 30000);
        QTest::qWait(1000); // the watcher's first poll: what the till held at start
    }
    // The hot key; waits for the catalog and its first product's batches.
    void callUp() {
        key("super+alt");
        QTRY_VERIFY_WITH_TIMEOUT(!window(kMainTitle).isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(logged("%FROM `products` order by name%") > 0, 10000);
        // The batches are asked for once the rows are in the grid: a key
        // pressed now finds them.
        QTRY_VERIFY_WITH_TIMEOUT(logged("%left join mnn m on p.code_mnn=m.code%") > 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(active(), window(kMainTitle), 10000);
    }
    void escapeMain() {
        x("xdotool", {"windowactivate", "--sync", window(kMainTitle)});
        key("Escape");
        QTRY_VERIFY_WITH_TIMEOUT(window(kMainTitle).isEmpty(), 10000);
    }
    // Nothing of ours asks the pharmacist anything.
    void noBox() {
        QTest::qWait(1500);
        const QString box = window(kBoxTitle);
        QVERIFY2(box.isEmpty(),
                 qPrintable("a message box is open: " +
                            x("xprop", {"-id", box, "WM_NAME"}).trimmed()));
    }

private slots:
    void initTestCase() {
        TOVIREL_REQUIRE_DISPLAY();
        QVERIFY2(m_db.create(QStringLiteral("e2e_flows")), qPrintable(m_db.errorString()));
        QVERIFY2(m_db.runScript(QString::fromUtf8(kFixture)), qPrintable(m_db.errorString()));
        QVERIFY2(m_db.createAppUser(&m_user, &m_password), qPrintable(m_db.errorString()));
        QVERIFY2(m_log.start(), qPrintable(m_log.errorString()));
        startForwarder();
        QVERIFY2(m_forwarder->waitForStarted(10000), "socat did not start");
        m_wm = startOpenbox();
        QVERIFY2(m_wm, "openbox did not start on the test display");
        for (int attempt = 0; attempt < 2; ++attempt) {
            stopHelper(m_tray.get());
            m_tray = startHelper("trayer", {"--edge", "top", "--align", "right", "--widthtype",
                                            "pixel", "--width", "120", "--heighttype", "pixel",
                                            "--height", "32", "--SetDockType", "true"});
            QVERIFY2(m_tray->waitForStarted(10000), "trayer is missing");
            if (QTest::qWaitFor(
                    [] {
                        return !x("xdotool", {"search", "--onlyvisible", "--class", "trayer"})
                                    .trimmed()
                                    .isEmpty();
                    },
                    attempt == 0 ? 5000 : 15000))
                break;
        }
    }
    void cleanup() {
        if (m_stopped)
            serverStop(false);
        stopTill();
        killProgram(m_program.get());
        m_program.reset();
    }
    void cleanupTestCase() {
        stopHelper(m_tillWindow.get());
        stopHelper(m_tray.get());
        stopHelper(m_wm.get());
        if (m_forwarder) {
            serverStop(false);
            ::kill(-pid_t(m_forwarder->processId()), SIGTERM);
            m_forwarder->waitForFinished(5000);
        }
    }

    // A product rung up while the catalog is closed (never shown since start,
    // after Escape; a lost link closes it as Escape does) is looked up and opens nothing; no box
    // takes the till program's keyboard.
    void tillReportWithTheCatalogClosed_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("never shown") << "never shown";
        QTest::newRow("after Escape") << "after Escape";
    }
    void tillReportWithTheCatalogClosed() {
        QFETCH(QString, state);
        start();
        QCOMPARE(ring("line p1 55"), QStringLiteral("ok")); // the cheque under way
        QTest::qWait(1000);
        if (state != "never shown") {
            callUp();
            escapeMain();
        }
        tillProgramActive();
        const QString till = active();
        QCOMPARE(ring("line p3 40"), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(logged("%code_part = 'p3'%") > 0, 10000);
        noBox();
        QVERIFY(window(kInfoTitle).isEmpty());
        QCOMPARE(active(), till);
    }

    // The till's table empty or missing at start: the first product rung up
    // afterwards is the customer's, and it opens.
    void firstProductAfterAnEmptyTill_data() {
        QTest::addColumn<bool>("fileMissing");
        QTest::newRow("no till file at start") << true;
        QTest::newRow("an empty table at start") << false;
    }
    void firstProductAfterAnEmptyTill() {
        QFETCH(bool, fileMissing);
        start({}, [&] {
            if (!fileMissing)
                QCOMPARE(ring("clear"), QStringLiteral("ok"));
        });
        QVERIFY(fileMissing != QFile::exists(tillFile()));
        callUp();
        tillProgramActive();
        QCOMPARE(ring("line p3 40"), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(!window(kInfoTitle).isEmpty(), 10000);
        QVERIFY(batchesRead("70003") > 0);
        noBox();
    }

    // Up and Down move the catalog after its load, at the first showing and
    // after Escape.
    void arrowsAfterALoad() {
        start();
        callUp();
        QTRY_VERIFY_WITH_TIMEOUT(batchesRead("70001") > 0, 10000);
        key("Down");
        QTRY_VERIFY_WITH_TIMEOUT(batchesRead("70002") > 0, 5000);
        escapeMain();
        callUp();
        // Loaded again, the catalog stands on its first product.
        const int before = batchesRead("70002");
        key("Down");
        QTRY_VERIFY_WITH_TIMEOUT(batchesRead("70002") > before, 5000);
    }

    // Enter opens the detailed window at the main window's frame height, on
    // its first showing too; so does the other pharmacies' window in its place.
    void enterOpensTheDetailsAsHighAsTheMainWindow() {
        start();
        callUp();
        x("xdotool", {"type", "--delay", "30", "c"}); // Citramon, also held elsewhere
        QTRY_VERIFY_WITH_TIMEOUT(batchesRead("70003") > 0, 10000);
        key("Return");
        QString info;
        QTRY_VERIFY_WITH_TIMEOUT(!(info = window(kInfoTitle)).isEmpty(), 10000);
        const QString main = window(kMainTitle);
        QTRY_VERIFY_WITH_TIMEOUT(!frameOf(info).isEmpty(), 10000);
        QTest::qWait(1000);
        QCOMPARE(frameOf(info).height(), frameOf(main).height());
        QCOMPARE(frameOf(info).top(), frameOf(main).top());
        QCOMPARE(frameOf(info).left(), frameOf(main).right() + 1 - 2);

        // The fifth row, "Наличие в других:", once the look-up has found them.
        QTRY_VERIFY_WITH_TIMEOUT(logged("%when a.name LIKE %") > 0, 10000);
        QTest::qWait(500);
        const QRect client = clientOf(info);
        x("xdotool", {"mousemove", QString::number(client.x() + 80),
                      QString::number(client.y() + 22 + 4 * 40 + 20), "click", "1"});
        QString another;
        QTRY_VERIFY_WITH_TIMEOUT(!(another = window("^Остатки других аптек")).isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!frameOf(another).isEmpty(), 10000);
        QTest::qWait(1000);
        QCOMPARE(frameOf(another).height(), frameOf(main).height());
        QCOMPARE(frameOf(another).top(), frameOf(main).top());
    }

    // One Escape puts the main window away with its details, also with the
    // server stopped, and the keyboard goes back to the till program.
    void escapeHidesTheCompanions_data() {
        QTest::addColumn<bool>("serverStopped");
        QTest::newRow("shown") << false;
        QTest::newRow("server stopped") << true;
    }
    void escapeHidesTheCompanions() {
        QFETCH(bool, serverStopped);
        start();
        tillProgramActive();
        const QString till = active();
        callUp();
        key("Return");
        QTRY_VERIFY_WITH_TIMEOUT(!window(kInfoTitle).isEmpty(), 10000);
        QTest::qWait(2000); // the other pharmacies' look-up has run
        if (serverStopped)
            serverStop(true);
        x("xdotool", {"windowactivate", "--sync", window(kMainTitle)});
        key("Escape");
        QTRY_VERIFY_WITH_TIMEOUT(window(kMainTitle).isEmpty(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(window(kInfoTitle).isEmpty(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(active(), till, 5000);
    }

    // F11, a search, F11 twice: the second search is for what was typed
    // then, not for the old text with it.
    void innWindowTwice() {
        start();
        callUp();
        key("F11");
        QTRY_VERIFY_WITH_TIMEOUT(!window(kMnnTitle).isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(active(), window(kMnnTitle), 10000);
        x("xdotool", {"type", "--delay", "30", "ibup"});
        key("Return");
        QTRY_COMPARE_WITH_TIMEOUT(logged("%from mnn where name like '\\%ibup\\%'%"), 1, 10000);
        QTest::qWait(1500);
        x("xdotool", {"windowactivate", "--sync", window(kMainTitle)});
        key("F11");
        QTRY_VERIFY_WITH_TIMEOUT(window(kMnnTitle).isEmpty(), 10000);
        key("F11");
        QTRY_VERIFY_WITH_TIMEOUT(!window(kMnnTitle).isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(active(), window(kMnnTitle), 10000);
        x("xdotool", {"type", "--delay", "30", "ibup"});
        key("Return");
        QTRY_COMPARE_WITH_TIMEOUT(logged("%from mnn where name like '\\%ibup\\%'%"), 2, 10000);
        QCOMPARE(logged("%ibupibup%"), 0);
    }

    // F12 with the details open: the offers come up where no window of ours
    // covers them, with the keyboard.
    void offersAreNotCovered() {
        const QString accounting = QDir(QDir::tempPath()).filePath(
            QStringLiteral("e2e-flows-accounting-%1.sqlite").arg(QCoreApplication::applicationPid()));
        QString error;
        QVERIFY2(tovirel::test::writeAccountingFile(accounting, {}, &error), qPrintable(error));
        start([&](tovirel::IniFile &ini) {
            ini.writeString("Accounting", "connection",
                            tovirel::test::accountingConnection(accounting));
        });
        callUp();
        key("Return");
        QTRY_VERIFY_WITH_TIMEOUT(!window(kInfoTitle).isEmpty(), 10000);
        x("xdotool", {"windowactivate", "--sync", window(kMainTitle)});
        QTest::qWait(500);
        key("F12");
        QString offers;
        QTRY_VERIFY_WITH_TIMEOUT(!(offers = window(kOffersTitle)).isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(active(), offers, 10000);
        QTest::qWait(1000);
        const QRect frame = frameOf(offers);
        QVERIFY(!frame.isEmpty());
        const QList<qulonglong> order = stacking();
        for (const QString &title : {kMainTitle, kInfoTitle}) {
            const QString other = window(title);
            QVERIFY(!other.isEmpty());
            if (!frameOf(other).intersects(frame))
                continue;
            QVERIFY2(order.indexOf(offers.toULongLong()) > order.indexOf(other.toULongLong()),
                     qPrintable(title + " covers the offers"));
        }
        noBox();
        QFile::remove(accounting);
    }

    // The sales report comes up with the keyboard; built, it keeps its rows
    // while the main window is put away, also with the server stopped.
    void salesReportKeepsItsRows_data() {
        QTest::addColumn<bool>("serverStopped");
        QTest::newRow("shown") << false;
        QTest::newRow("server stopped") << true;
    }
    void salesReportKeepsItsRows() {
        QFETCH(bool, serverStopped);
        start();
        callUp();
        const QString main = window(kMainTitle);
        click(main, 20, 10); // "Файл"; two to the right, "Отчеты", opens on "Продажи"
        key("Right");
        key("Right");
        key("Return");
        QString sales;
        QTRY_VERIFY_WITH_TIMEOUT(!(sales = window(kSalesTitle)).isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(active(), sales, 10000);
        click(sales, 141, 468); // Сформировать
        QTRY_VERIFY_WITH_TIMEOUT(logged("%from cheques c%") > 0, 10000);
        QTest::qWait(700);
        const QColor yellow(0xFF, 0xFF, 0x00);
        QVERIFY2(pixelsOf(shoot(sales, "flows-sales-built.png"), yellow) > 200, "no report");
        if (serverStopped)
            serverStop(true);
        escapeMain();
        QTest::qWait(700);
        QVERIFY(!window(kSalesTitle).isEmpty());
        QVERIFY2(pixelsOf(shoot(sales, "flows-sales-after-escape.png"), yellow) > 200,
                 "the report lost its rows");
    }

    // Escape in the settings dialog closes it as "Отмена" does.
    void escapeClosesTheSettings() {
        start();
        callUp();
        click(window(kMainTitle), 20, 10);
        key("Right");
        key("Return");
        QString settings;
        QTRY_VERIFY_WITH_TIMEOUT(!(settings = window(kSettingsTitle)).isEmpty(), 10000);
        x("xdotool", {"windowactivate", "--sync", settings});
        key("Escape");
        QTRY_VERIFY_WITH_TIMEOUT(window(kSettingsTitle).isEmpty(), 5000);
    }
};

QTEST_GUILESS_MAIN(TestE2eFlows)
#include "test_e2e_flows.moc"
