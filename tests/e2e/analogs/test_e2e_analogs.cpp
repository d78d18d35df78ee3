// An INN search from the keyboard on the real executable: the hot key, F11,
// part of an INN, Enter. Real key presses from xdotool on the test display,
// openbox as the window manager, a scratch central database. What happens
// is read from outside: the windows through xdotool and xwininfo, the
// statements through the server's general log, the analogs pane from a
// picture of the main window.
#include "E2e.h"

#include "ServerLog.h"
#include "TestConfig.h"
#include "TestMysql.h"

#include <QDateTime>
#include <QImage>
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
const QString kMnnTitle = QStringLiteral("^МНН$");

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

QString screenshotPath(const QString &name) {
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    return QDir(QStringLiteral(SCREENSHOT_DIR)).filePath(name);
}

// A picture of one window's client area; false when it could not be taken.
bool screenshot(const QString &window, const QString &name) {
    int code = -1;
    runOnDisplay("import", {"-window", window, screenshotPath(name)}, &code);
    return code == 0;
}

// Pixels of exactly this colour in a picture.
int pixelsOf(const QImage &image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                ++n;
    return n;
}

} // namespace

class TestE2eAnalogs : public QObject {
    Q_OBJECT

    TestMysql m_db;
    QString m_user, m_password;
    ServerLog m_log{m_db};
    std::unique_ptr<QProcess> m_wm;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_program;

    qint64 session() { return m_log.firstSession(m_user); }
    // When the server logged the last statement of the program's sessions
    // from id on that matches the LIKE pattern; invalid when none.
    QDateTime loggedAt(qint64 id, const QString &pattern) { return m_log.last(pattern, id); }
    QString window(const QString &pattern) {
        return windows(m_program->processId(), pattern).value(0);
    }

private slots:
    void initTestCase() {
        TOVIREL_REQUIRE_DISPLAY();
        QVERIFY2(m_db.create(QStringLiteral("e2e_analogs")), qPrintable(m_db.errorString()));
        QVERIFY2(m_db.runScript(QString::fromUtf8(kFixture)), qPrintable(m_db.errorString()));
        QVERIFY2(m_db.createAppUser(&m_user, &m_password), qPrintable(m_db.errorString()));
        // The program talks over two links of this account, the window's and
        // the worker's (the showing's catalog, the batches): a session asked
        // about stands for the account's sessions from it on.
        m_log.setAccount(m_user);
        QVERIFY2(m_log.start(), qPrintable(m_log.errorString()));
        m_wm = startOpenbox();
        QVERIFY2(m_wm, "openbox did not start on the test display");
    }

    void cleanupTestCase() {
        killProgram(m_program.get());
        stopHelper(m_wm.get());
    }

    void anInnMovesTheCatalogAndThePanesFollow() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(installProgram(m_dir->path()));
        tovirel::test::writeConfig(
            QDir(m_dir->path()).filePath("Config.ini"),
            tovirel::test::counterKeys(m_db.server().host, m_db.server().port, m_db.databaseName(),
                                       m_user, m_password, "1") +
                ConfigKeys{{"Apteka", "srok", "180"}});
        m_program = startProgram(m_dir->path());
        QVERIFY(m_program->waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(session() > 0, 20000);
        const qint64 id = session();

        key("super+alt");
        QString main;
        QTRY_VERIFY_WITH_TIMEOUT(!(main = window(kMainTitle)).isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), main, 10000);
        // The catalog's first product settles and its panes load.
        QTRY_VERIFY_WITH_TIMEOUT(loggedAt(id, "%FROM analog a%'70001'%").isValid(), 10000);

        key("F11");
        QString mnn;
        QTRY_VERIFY_WITH_TIMEOUT(!(mnn = window(kMnnTitle)).isEmpty(), 10000);
        const QRect mainClient = clientOf(main), mnnClient = clientOf(mnn);
        QVERIFY2(mnnClient.x() > mainClient.right(), qPrintable(QString::number(mnnClient.x())));
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), mnn, 10000);
        x("xdotool", {"type", "--delay", "30", "ibup"});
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
