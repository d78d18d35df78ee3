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
#include "E2eProgram.h"

#include "AccountingFile.h"
#include "settings/IniFile.h"

#include <QColor>
#include <QImage>
#include <QTcpServer>

#include <functional>

#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

using namespace tovirel::e2e;
using tovirel::test::ConfigKeys;

namespace {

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

} // namespace

class TestE2eFlows : public QObject {
    Q_OBJECT

    E2eDesktop m_desktop;
    E2eCentral m_central;
    std::unique_ptr<QProcess> m_forwarder, m_tillWindow;
    int m_port = 0;
    std::unique_ptr<E2eProgram> m_prog;
    std::unique_ptr<QProcess> m_till;
    bool m_stopped = false;

    QString tillFile() const { return m_prog->filePath("TempTransactions.sqlite"); }

    QString ring(const QString &command) {
        if (!m_till) {
            m_till = std::make_unique<QProcess>();
            m_till->setProgram(QStringLiteral(TOVIREL_TILL_PATH));
            m_till->setArguments({"--db", tillFile(), "--log-folder", m_prog->dir(), "--script"});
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
                      QStringLiteral("TCP:%1:%2")
                          .arg(m_central.db.server().host)
                          .arg(m_central.db.server().port)});
    }
    void serverStop(bool stop) {
        if (m_forwarder && m_forwarder->processId() > 0)
            ::kill(-pid_t(m_forwarder->processId()), stop ? SIGSTOP : SIGCONT);
        m_stopped = stop;
    }

    int logged(const QString &like) { return m_central.log.count(like); }
    // The batches of product code were read (the catalog's cursor rests there).
    int batchesRead(const QString &code) {
        return logged("%left join stock s on p.code=s.code%'" + code + "'%");
    }
    QString window(const QString &pattern) {
        return m_prog ? m_prog->window(pattern) : QString();
    }
    QString active() { return activeWindow(); }

    // The till program's stand-in takes the keyboard.
    void tillProgramActive() {
        if (!m_tillWindow || m_tillWindow->state() == QProcess::NotRunning) {
            m_tillWindow = startHelper("xmessage", {"-title", "till", "-geometry", "+1100+600",
                                                    "Касса"});
            QTRY_VERIFY_WITH_TIMEOUT(!visibleWindows("--name", "^till$").isEmpty(), 10000);
        }
        activate(visibleWindows("--name", "^till$").value(0));
        QTRY_COMPARE_WITH_TIMEOUT(active(), visibleWindows("--name", "^till$").value(0), 10000);
    }

    // A copy of the program on the forwarder; waits until it has opened its
    // connection (the hot keys are grabbed just before).
    void start(const std::function<void(tovirel::IniFile &)> &more = {},
               const std::function<void()> &beforeStart = {}) {
        m_prog = std::make_unique<E2eProgram>();
        tovirel::CentralSettings forwarded = m_central.settings();
        forwarded.server = QStringLiteral("127.0.0.1");
        forwarded.port = m_port;
        m_prog->writeConfig(tovirel::test::counterKeys(forwarded, QStringLiteral("1")) +
                            ConfigKeys{{"DataBase", "tempTransaction", tillFile()},
                                       {"DataBase", "tempTransactionInterval", "300"},
                                       {"DataBase", "loadTransactionInterval", "3600000"}});
        if (more) {
            tovirel::IniFile ini(m_prog->configFile());
            more(ini);
        }
        if (beforeStart)
            beforeStart();
        // What earlier starts sent no longer counts.
        QVERIFY2(m_central.log.mark(), qPrintable(m_central.log.errorString()));
        QVERIFY2(m_prog->start(), m_prog->why());
        QVERIFY2(m_central.waitForSession(30000), m_central.why());
        QTest::qWait(1000); // the watcher's first poll: what the till held at start
    }
    // The hot key; waits for the catalog and its first product's batches.
    void callUp() {
        key("super+alt");
        QVERIFY2(!m_prog->waitForWindow(titles::kMain).isEmpty(), m_prog->why());
        QTRY_VERIFY_WITH_TIMEOUT(logged("%FROM `products` order by name%") > 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(active(), window(titles::kMain), 10000);
    }
    void escapeMain() {
        activate(window(titles::kMain));
        key("Escape");
        QVERIFY2(m_prog->waitForNoWindow(titles::kMain), m_prog->why());
    }
    // Nothing of ours asks the pharmacist anything.
    void noBox() {
        QTest::qWait(1500);
        const QString box = window(titles::kBox);
        QVERIFY2(box.isEmpty(),
                 qPrintable("a message box is open: " +
                            windowProperty(box, "WM_NAME").trimmed()));
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_desktop.start(), m_desktop.why());
        QVERIFY2(m_desktop.startTray(), m_desktop.why());
        QVERIFY2(m_central.create(QStringLiteral("e2e_flows"), kFixture), m_central.why());
        startForwarder();
        QVERIFY2(m_forwarder->waitForStarted(10000), "socat did not start");
    }
    void cleanup() {
        if (m_stopped)
            serverStop(false);
        stopTill();
        m_prog.reset();
    }
    void cleanupTestCase() {
        stopHelper(m_tillWindow.get());
        m_desktop.stop();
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
        QVERIFY(window(titles::kInfo).isEmpty());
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
        QTRY_VERIFY_WITH_TIMEOUT(!window(titles::kInfo).isEmpty(), 10000);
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
        type("c"); // Citramon, also held elsewhere
        QTRY_VERIFY_WITH_TIMEOUT(batchesRead("70003") > 0, 10000);
        key("Return");
        QString info;
        QTRY_VERIFY_WITH_TIMEOUT(!(info = window(titles::kInfo)).isEmpty(), 10000);
        const QString main = window(titles::kMain);
        QTRY_VERIFY_WITH_TIMEOUT(!frameOf(info).isEmpty(), 10000);
        QTest::qWait(1000);
        QCOMPARE(frameOf(info).height(), frameOf(main).height());
        QCOMPARE(frameOf(info).top(), frameOf(main).top());
        QCOMPARE(frameOf(info).left(), frameOf(main).right() + 1 - 2);

        // The fifth row, "Наличие в других:", once the look-up has found them.
        QTRY_VERIFY_WITH_TIMEOUT(logged("%when a.name LIKE %") > 0, 10000);
        QTest::qWait(500);
        const QRect client = clientOf(info);
        click({client.x() + 80, client.y() + 22 + 4 * 40 + 20});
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
        QTRY_VERIFY_WITH_TIMEOUT(!window(titles::kInfo).isEmpty(), 10000);
        QTest::qWait(2000); // the other pharmacies' look-up has run
        if (serverStopped)
            serverStop(true);
        activate(window(titles::kMain));
        key("Escape");
        QTRY_VERIFY_WITH_TIMEOUT(window(titles::kMain).isEmpty(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(window(titles::kInfo).isEmpty(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(active(), till, 5000);
    }

    // F11, a search, F11 twice: the second search is for what was typed
    // then, not for the old text with it.
    void innWindowTwice() {
        start();
        callUp();
        key("F11");
        QTRY_VERIFY_WITH_TIMEOUT(!window(titles::kMnn).isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(active(), window(titles::kMnn), 10000);
        type("ibup");
        key("Return");
        QTRY_COMPARE_WITH_TIMEOUT(logged("%from mnn where name like '\\%ibup\\%'%"), 1, 10000);
        QTest::qWait(1500);
        activate(window(titles::kMain));
        key("F11");
        QTRY_VERIFY_WITH_TIMEOUT(window(titles::kMnn).isEmpty(), 10000);
        key("F11");
        QTRY_VERIFY_WITH_TIMEOUT(!window(titles::kMnn).isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(active(), window(titles::kMnn), 10000);
        type("ibup");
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
        QTRY_VERIFY_WITH_TIMEOUT(!window(titles::kInfo).isEmpty(), 10000);
        activate(window(titles::kMain));
        QTest::qWait(500);
        key("F12");
        QString offers;
        QTRY_VERIFY_WITH_TIMEOUT(!(offers = window(titles::kOffers)).isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(active(), offers, 10000);
        QTest::qWait(1000);
        const QRect frame = frameOf(offers);
        QVERIFY(!frame.isEmpty());
        const QList<qulonglong> order = stacking();
        for (const QString &title : {titles::kMain, titles::kInfo}) {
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
        const QString main = window(titles::kMain);
        E2eProgram::openMenu(main, 2); // "Отчеты", open on "Продажи"
        key("Return");
        QString sales;
        QTRY_VERIFY_WITH_TIMEOUT(!(sales = window(titles::kSales)).isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(active(), sales, 10000);
        clickIn(sales, 141, 468); // Сформировать
        QTRY_VERIFY_WITH_TIMEOUT(logged("%from cheques c%") > 0, 10000);
        QTest::qWait(700);
        const QColor yellow(0xFF, 0xFF, 0x00);
        QVERIFY2(pixelsOf(shoot(sales, "flows-sales-built.png"), yellow) > 200, "no report");
        if (serverStopped)
            serverStop(true);
        escapeMain();
        QTest::qWait(700);
        QVERIFY(!window(titles::kSales).isEmpty());
        QVERIFY2(pixelsOf(shoot(sales, "flows-sales-after-escape.png"), yellow) > 200,
                 "the report lost its rows");
    }

    // Escape in the settings dialog closes it as "Отмена" does.
    void escapeClosesTheSettings() {
        start();
        callUp();
        E2eProgram::openMenu(window(titles::kMain), 1);
        key("Return");
        QString settings;
        QTRY_VERIFY_WITH_TIMEOUT(!(settings = window(titles::kSettings)).isEmpty(), 10000);
        activate(settings);
        key("Escape");
        QTRY_VERIFY_WITH_TIMEOUT(window(titles::kSettings).isEmpty(), 5000);
    }
};

QTEST_GUILESS_MAIN(TestE2eFlows)
#include "test_e2e_flows.moc"
