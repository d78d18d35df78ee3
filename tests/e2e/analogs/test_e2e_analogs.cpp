// An INN search from the keyboard on the real executable: the hot key, F11,
// part of an INN, Enter. Real key presses from xdotool on the test display,
// openbox as the window manager, a scratch central database. What happens
// is read from outside: the windows through xdotool and xwininfo, the
// statements through the server's general log, the analogs pane from a
// picture of the main window.
#include "E2eProgram.h"

#include <QDateTime>
#include <QImage>
#include <QRect>

using namespace tovirel::e2e;
using tovirel::test::ConfigKeys;

namespace {

// Pharmacy 1 is the own one. The INN ibuprofen is carried by Ibuprofen
// Akrikhin and Nurofen; the first comes first by name. Its analogs have a
// short-dated batch (red; the first row is the current one, so Nimesil
// shows the colour), a batch at price 0 with marketing (blue), a
// batch with a negative balance (pink), a promotion (green) and one without
// a batch here (grey, "нет" "в наличии").
const char *kFixture = R"(
insert into apteki (code,name,nearest,phone) values (1,'Самара, ул. Ленина 12','','11-11');
insert into mnn values ('00001','ibuprofen'),('00002','paracetamol');
insert into products (code,name,code_mnn,marketing,promoAction) values
 ('70001','Aspirin tabl.','',NULL,NULL),
 ('70002','Bint sterile','',NULL,NULL),
 ('70003','Ibuprofen Akrikhin','00001',NULL,NULL),
 ('70004','Nurofen','00001',NULL,NULL),
 ('70005','Mig 400','','скидка',NULL),
 ('70006','Faspik','',' ','2+1'),
 ('70007','Brufen','',NULL,NULL),
 ('70008','Ibuklin','',' ',NULL),
 ('70009','Nimesil','',NULL,NULL);
insert into analog (code,AnalogType,code_analog) values
 ('70003',1,'70004'),('70003',1,'70005'),('70003',1,'70006'),('70003',1,'70007'),
 ('70003',1,'70008'),('70003',1,'70009');
insert into stock (apt_number,code_part,code,price,balance,dosage,expirationDate,Manufacturer,adress) values
 (1,'p1','70001',55,3,'',CURDATE() + INTERVAL 400 DAY,'',NULL),
 (1,'p3','70003',120,7,'200 мг',CURDATE() + INTERVAL 400 DAY,'Акрихин','12-3;4-2'),
 (1,'p4','70004',250,2,'',CURDATE() + INTERVAL 60 DAY,'Рекитт','1-1;'),
 (1,'p5','70004',260,1,'',CURDATE() + INTERVAL 500 DAY,'Рекитт',NULL),
 (1,'p6','70005',0,4,'',CURDATE() + INTERVAL 400 DAY,'Берлин-Хеми',NULL),
 (1,'p7','70006',180,5,'',CURDATE() + INTERVAL 400 DAY,'',NULL),
 (1,'p8','70008',90,-1,'',CURDATE() + INTERVAL 400 DAY,'',NULL),
 (1,'p9','70009',200,3,'',CURDATE() + INTERVAL 30 DAY,'',NULL),
 (2,'q7','70007',100,5,'',CURDATE() + INTERVAL 400 DAY,'',NULL);
)";

} // namespace

class TestE2eAnalogs : public QObject {
    Q_OBJECT

    E2eDesktop m_desktop;
    E2eCentral m_central;

    // When the server logged the last statement of the program's sessions
    // from id on that matches the LIKE pattern; invalid when none.
    QDateTime loggedAt(qint64 id, const QString &pattern) {
        return m_central.log.last(pattern, id);
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_desktop.start(), m_desktop.why());
        QVERIFY2(m_central.create(QStringLiteral("e2e_analogs"), kFixture), m_central.why());
        // The program talks over two links of this account, the window's and
        // the worker's (the showing's catalog, the batches): a session asked
        // about stands for the account's sessions from it on.
        m_central.log.setAccount(m_central.user);
    }

    void anInnMovesTheCatalogAndThePanesFollow() {
        E2eProgram prog;
        prog.writeConfig(m_central.counterKeys() + ConfigKeys{{"Apteka", "srok", "180"}});
        QVERIFY2(prog.start(), prog.why());
        QVERIFY2(m_central.waitForSession(), m_central.why());
        const qint64 id = m_central.session();

        const QString main = prog.showByHotKey();
        QVERIFY2(!main.isEmpty(), prog.why());
        // The catalog's first product settles and its panes load.
        QTRY_VERIFY_WITH_TIMEOUT(loggedAt(id, "%FROM analog a%'70001'%").isValid(), 10000);

        key("F11");
        const QString mnn = prog.waitForWindow(titles::kMnn);
        QVERIFY2(!mnn.isEmpty(), prog.why());
        const QRect mainClient = clientOf(main), mnnClient = clientOf(mnn);
        QVERIFY2(mnnClient.x() > mainClient.right(), qPrintable(QString::number(mnnClient.x())));
        QVERIFY2(prog.waitForFocus(mnn), prog.why());
        type("ibup");
        key("Return");
        // The INN list, then a second later the products and the catalog's
        // move; 400 ms after it the nomenclature and the analogs of the
        // first product.
        const QString innSearch = QStringLiteral("%from mnn where name like '\\%ibup\\%'%");
        QTRY_VERIFY_WITH_TIMEOUT(loggedAt(id, innSearch).isValid(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(loggedAt(id, "%FROM analog a%'70003'%").isValid(), 10000);
        const QDateTime searched = loggedAt(id, innSearch);
        const QDateTime products = loggedAt(id, "%from products where code_mnn = '00001'%");
        const QDateTime batches = loggedAt(id, "%left join mnn m%'70003'%");
        QVERIFY(products.isValid() && batches.isValid());
        QVERIFY2(searched.msecsTo(products) >= 1000,
                 qPrintable(QString::number(searched.msecsTo(products))));
        // The catalog's pause is a coarse timer, which may end up to 5% early.
        QVERIFY2(products.msecsTo(batches) >= 380,
                 qPrintable(QString::number(products.msecsTo(batches))));
        // Nurofen, the second product of the INN, was never chosen.
        QVERIFY(!loggedAt(id, "%left join mnn m%'70004'%").isValid());
        // The INN window keeps the keyboard: its list has it now.
        QCOMPARE(focusedWindow(), mnn);

        QTest::qWait(400); // the panes repainted
        QVERIFY(screenshot(main, "analogs-main-window.png"));
        QVERIFY(screenshot("root", "analogs-screen.png"));
        const QImage picture(screenshotPath("analogs-main-window.png"));
        QVERIFY(!picture.isNull());
        // The lower part of the window is the analogs pane: its rows in
        // their colours, the marks over the first two columns.
        const QImage pane = picture.copy(0, picture.height() * 380 / 701, picture.width(),
                                         picture.height() - picture.height() * 380 / 701);
        for (const QRgb colour : {qRgb(0xFF, 0x60, 0x60), qRgb(0x33, 0xCC, 0xFF),
                                  qRgb(0xF6, 0x82, 0xE3), qRgb(0x75, 0xFF, 0xB8),
                                  qRgb(0xC8, 0xC8, 0xC8)})
            QVERIFY2(pixelsOf(pane, colour) > 200, qPrintable(QString::number(colour, 16)));
    }
};

QTEST_GUILESS_MAIN(TestE2eAnalogs)
#include "test_e2e_analogs.moc"
