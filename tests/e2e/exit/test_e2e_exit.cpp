// "Выход" ends the real program every time: from the main window's menu and
// from the notification-area icon's menu, with the window hidden or shown
// with its companions (the detailed information and the INN search), on a
// desktop with openbox and trayer. The till path is a FIFO, whose open never
// returns while nobody writes to it: the till watcher is stuck in it for the
// whole run, as it would be on a share that stopped answering.
#include "E2eProgram.h"

#include <sys/stat.h>

using namespace tovirel::e2e;

namespace {

const char *kFixture = R"(
insert into apteki (code,name,nearest,phone) values (1,'Самара, ул. Ленина 12','север','11-11');
insert into products (code,name,code_mnn,recipe,devide,category) values
 ('70001','Aspirin tabl.','','','',''),('70003','Citramon P','','Без рецепта','Да','');
insert into stock (apt_number,code_part,code,price,balance,dosage,expirationDate,Manufacturer,adress) values
 (1,'p1','70001',55,3,'',CURDATE() + INTERVAL 400 DAY,'',NULL),
 (1,'p3','70003',12.5,7,'','2030-01-31','',NULL);
)";

} // namespace

class TestE2eExit : public QObject {
    Q_OBJECT

    E2eDesktop m_desktop;
    E2eCentral m_central;

private slots:
    void initTestCase() {
        QVERIFY2(m_desktop.start(), m_desktop.why());
        QVERIFY2(m_desktop.startTray(), m_desktop.why());
        QVERIFY2(m_central.create(QStringLiteral("e2e_exit"), kFixture), m_central.why());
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
        E2eProgram prog;
        const QString fifo = prog.filePath("TempTransactions.1.sqlite");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        prog.writeConfig(m_central.counterKeys() +
                         tovirel::test::ConfigKeys{{"DataBase", "tempTransaction", fifo}});

        QVERIFY2(prog.start(), prog.why());
        const qint64 pid = prog.pid();
        QVERIFY2(prog.waitForLock(20000), prog.why());
        const QRect icon = prog.waitForTrayIcon(20000);
        QVERIFY2(icon.isValid(), prog.why());

        QString main;
        if (shown) {
            main = prog.showByHotKey(15000);
            QVERIFY2(!main.isEmpty(), prog.why());
            key("c");
            QTest::qWait(500);
            key("Return");
            QVERIFY2(!prog.waitForWindow(titles::kInfo).isEmpty(), prog.why());
            key("F11");
            QVERIFY2(!prog.waitForWindow(titles::kMnn).isEmpty(), prog.why());
        }

        if (fromTray)
            QVERIFY2(prog.chooseExitInTrayMenu(icon), prog.why());
        else
            prog.chooseExitInMenu(main);

        QVERIFY2(prog.waitForExit(15000), prog.why());
        QCOMPARE(prog.lockOwner(), qint64(0));
        QVERIFY(visibleWindows("--pid", QString::number(pid)).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestE2eExit)
#include "test_e2e_exit.moc"
