// The catalog's helpers from the keyboard on the real executable: typed
// words anywhere in a name, text typed in the Latin layout, the batch to
// sell first, the quick help. Real key presses from xdotool on the test
// display, openbox as the window manager, a scratch central database. Where
// the catalog went is read from the server's general log (the batches of
// the product it settled on), the mark from the window's pixels.
#include "E2eProgram.h"

#include <QDateTime>
#include <QImage>

using namespace tovirel::e2e;

namespace {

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

} // namespace

class TestE2eFind : public QObject {
    Q_OBJECT

    E2eDesktop m_desktop;
    E2eCentral m_central;

    // How often session id has logged a statement holding text.
    int logged(qint64 id, const QString &text) {
        return m_central.log.count(tovirel::test::ServerLog::containing(text), id);
    }
    // Pixels of the amber mark in the window.
    static int amberPixels(const QString &window) {
        const QImage image = shoot(window, QStringLiteral("find-main.png"));
        return image.isNull() ? -1 : pixelsOf(image, QColor(0xA0, 0x50, 0x00));
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_desktop.start(), m_desktop.why());
        QVERIFY2(m_central.create(QStringLiteral("e2e_find"), kFixture), m_central.why());
        // Every statement goes on the worker's link, made again after each Escape.
        m_central.log.setAccount(m_central.user);
    }

    void typedWordsLayoutMarkAndHelp() {
        E2eProgram prog;
        prog.writeConfig(m_central.counterKeys());
        QVERIFY2(prog.start(), prog.why());
        QVERIFY2(m_central.waitForSession(), m_central.why());
        const qint64 id = m_central.session();

        const QString main = prog.showByHotKey();
        QVERIFY2(!main.isEmpty(), prog.why());
        // The catalog has settled on its first product.
        QTRY_VERIFY_WITH_TIMEOUT(logged(id, "'70001'") > 0, 10000);

        type("таб 500");
        QTRY_VERIFY_WITH_TIMEOUT(logged(id, "'70002'") > 0, 10000);
        QCOMPARE(logged(id, "'70004'"), 0);
        // The batch to sell first of 70002, marked in amber.
        QTRY_VERIFY_WITH_TIMEOUT(amberPixels(main) > 20, 5000);
        QVERIFY(screenshot("root", "find-words-and-mark.png"));
        QTest::qWait(2500); // the filter edit empties

        type("gfhf");
        QTRY_VERIFY_WITH_TIMEOUT(logged(id, "'70003'") > 0, 10000);
        // 70003 has no batch here: no mark.
        QTRY_COMPARE_WITH_TIMEOUT(amberPixels(main), 0, 5000);

        key("F1");
        const QString help = prog.waitForWindow(titles::kHelp);
        QVERIFY2(!help.isEmpty(), prog.why());
        QVERIFY2(prog.waitForFocus(help), prog.why());
        QTest::qWait(300); // drawn
        QVERIFY(screenshot("root", "find-quick-help.png"));
        key("Escape");
        QVERIFY2(prog.waitForNoWindow(titles::kHelp), prog.why());
        QVERIFY(!prog.mainWindow().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestE2eFind)
#include "test_e2e_find.moc"
