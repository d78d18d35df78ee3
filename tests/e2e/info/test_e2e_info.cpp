// A product opened from the keyboard on the real executable: hot key, the
// first letter of its name, Enter. Real key presses and clicks from xdotool
// on the test display, openbox as the window manager, a scratch central
// database. What happens is read from outside: the windows through xdotool,
// xwininfo and xprop, the statements through the server's general log.
#include "E2eProgram.h"

#include <QDateTime>
#include <QRect>

using namespace tovirel::e2e;
using tovirel::test::ServerLog;

namespace {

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

} // namespace

class TestE2eInfo : public QObject {
    Q_OBJECT

    E2eDesktop m_desktop;
    E2eCentral m_central;

    // When the server logged the last statement from session id that contains
    // text; invalid when none.
    QDateTime loggedAt(qint64 id, const QString &text) {
        return m_central.log.last(ServerLog::containing(text), id);
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_desktop.start(), m_desktop.why());
        QVERIFY2(m_central.create(QStringLiteral("e2e_info"), kFixture), m_central.why());
        // Every statement goes on the worker's link, made again after each Escape.
        m_central.log.setAccount(m_central.user);
    }

    void openingAProductShowsItsDetailsAndTheOtherPharmacies() {
        E2eProgram prog;
        prog.writeConfig(m_central.counterKeys());
        QVERIFY2(prog.start(), prog.why());
        QVERIFY2(m_central.waitForSession(), m_central.why());
        const qint64 id = m_central.session();

        const QString main = prog.showByHotKey();
        QVERIFY2(!main.isEmpty(), prog.why());
        key("c");
        // The catalog settles on Citramon and the panes follow it.
        QTRY_VERIFY_WITH_TIMEOUT(loggedAt(id, "'70003'").isValid(), 10000);
        QVERIFY(prog.window(titles::kInfo).isEmpty());
        key("Return");
        QString info = prog.waitForWindow(titles::kInfo);
        QVERIFY2(!info.isEmpty(), prog.why());
        const QDateTime opened = loggedAt(id, "'70003'"); // the batches, read again by Enter
        QVERIFY(opened.isValid());
        // Against the main window's right edge, as high as it.
        const QRect mainFrame = frameOf(main);
        QTRY_COMPARE(frameOf(info).topLeft(),
                     QPoint(mainFrame.x() + mainFrame.width() - 2, mainFrame.y()));
        QTRY_COMPARE(frameOf(info).height(), mainFrame.height());
        QVERIFY(windowProperty(info, "_NET_WM_STATE").contains("_NET_WM_STATE_ABOVE"));

        // 1.5 s later the other pharmacies are looked up, once.
        const QString lookUp = QStringLiteral("when a.name LIKE ");
        QTRY_VERIFY_WITH_TIMEOUT(loggedAt(id, lookUp).isValid(), 10000);
        const qint64 delay = opened.msecsTo(loggedAt(id, lookUp));
        QVERIFY2(delay >= 1400, qPrintable(QString::number(delay)));
        QVERIFY(m_central.log.count(ServerLog::containing(lookUp), id, ServerLog::Kind::Any,
                                    {QStringLiteral("%Самара,\\%%")}) >= 1);
        QTest::qWait(300); // the row repainted
        QVERIFY(screenshot("root", "info-main-and-details.png"));

        // The fifth row, "Наличие в других:": rows are 40 pixels high below
        // the group box's caption.
        const QRect client = clientOf(info);
        click({client.x() + 80, client.y() + 22 + 4 * 40 + 20});
        const QString another = prog.waitForWindow(kAnotherTitle);
        QVERIFY2(!another.isEmpty(), prog.why());
        QTRY_VERIFY(prog.window(titles::kInfo).isEmpty());
        QTRY_COMPARE(frameOf(another).topLeft(),
                     mainFrame.topLeft() + QPoint(mainFrame.width() - 2, 0));

        QVERIFY2(prog.waitForFocus(another), prog.why());
        key("Escape");
        QTRY_VERIFY(prog.window(kAnotherTitle).isEmpty());
        QTRY_VERIFY(!(info = prog.window(titles::kInfo)).isEmpty());
        QVERIFY(!prog.mainWindow().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestE2eInfo)
#include "test_e2e_info.moc"
