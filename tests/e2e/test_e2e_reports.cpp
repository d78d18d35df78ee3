// The sales report in the real program on the test display with openbox, on
// the private MariaDB: opened from the menu it comes up at (1, 1) with the
// keyboard; a cheque written to today's till log shows in it
// after "Загрузить новые" and the next "Сформировать", an hour before the
// loading period would have brought it. Photographed into <build>/screenshots.
#include "E2eProgram.h"

#include "settings/AnsiCodec.h"

#include <QDate>
#include <QImage>

using namespace tovirel::e2e;

namespace {

// Puts today's date before fields, which therefore has to begin with its own semicolon.
QString logLine(const QString &fields) {
    return QDateTime::currentDateTime().toString("dd.MM.yyyy") + fields;
}

} // namespace

class TestE2eReports : public QObject {
    Q_OBJECT

    E2eDesktop m_desktop;
    E2eCentral m_central;

private slots:
    void initTestCase() {
        QVERIFY2(m_desktop.start(), m_desktop.why());
        QVERIFY2(m_central.create(
                     QStringLiteral("e2e_reports"),
                     QStringLiteral(
                         "insert into apteki values (12,'Самара, ул. Ленина 12','','');"
                         "insert into products (code,name) values ('P1','Анальгин'),('P2','Бинт');"
                         "insert into stock (apt_number,code_part,code,price,balance,Manufacturer) "
                         "values (12,'B1','P1',10,5,'Фармстандарт'),(12,'B2','P2',2.5,2,'Навтекс');")),
                 m_central.why());
    }

    void loadNewShowsTodaysChequeInTheSalesReport() {
        if (QTime::currentTime() < QTime(0, 1))
            QTest::qWait(QTime::currentTime().msecsTo(QTime(0, 1, 5)));
        E2eProgram prog;
        const QString logs = prog.filePath("logs");
        QVERIFY(QDir().mkpath(logs));
        prog.writeConfig(m_central.counterKeys("12") +
                         tovirel::test::ConfigKeys{
                             {"DataBase", "LogTransaction", logs},
                             {"DataBase", "loadTransactionInterval", "3600000"},
                             {"Apteka", "kassa_num", "3"}});
        QVERIFY2(prog.start(), prog.why());
        QVERIFY2(prog.waitForLock(), prog.why());
        QTest::qWait(1000);

        key("super+alt");
        const QString main = prog.waitForWindow(titles::kMain, 20000);
        QVERIFY2(!main.isEmpty(), prog.why());
        QTest::qWait(500);
        // "Отчеты" / "Продажи": the third title of the menu bar, whose menu
        // opens on its first item.
        E2eProgram::openMenu(main, 2);
        key("Return");
        const QString salesWindow = prog.waitForWindow(titles::kSales, 15000);
        QVERIFY2(!salesWindow.isEmpty(), prog.why());
        QTest::qWait(500);
        // On top, with the keyboard: the pharmacist works in it.
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), salesWindow, 5000);
        const QRect geometry = geometryOf(salesWindow);
        QVERIFY2(geometry.size() == QSize(984, 500),
                 qPrintable(x("xdotool", {"getwindowgeometry", salesWindow})));

        // "Сформировать" before the cheque is loaded: nothing of today.
        clickIn(salesWindow, 141, 468);
        QTest::qWait(500);
        const QColor red(0xE8, 0x50, 0x50);
        QCOMPARE(pixelsOf(shoot(salesWindow, "e2e-sales-before.png"), red), 0);

        // Two cheques, one leaving a single piece of Бинт.
        QFile log(QDir(logs).filePath(QDate::currentDate().toString("yyyyMMdd") + ".log"));
        QVERIFY(log.open(QIODevice::WriteOnly));
        for (const QString &l : {logLine(";00:00:10;11;1;1;0;'B1';Товар;10;3;0"),
                                 logLine(";00:00:11;55;1;1;0;;;0;0;30"),
                                 logLine(";00:00:20;11;1;2;0;'B2';Товар;2.5;1;0"),
                                 logLine(";00:00:21;55;1;2;0;;;0;0;2.5")})
            log.write(tovirel::toAnsi(QStringLiteral("1;") + l) + "\r\n");
        log.close();

        clickIn(salesWindow, 248, 468); // Загрузить новые
        QTRY_COMPARE_WITH_TIMEOUT(m_central.db.scalar("select count(*) from cheques").toInt(), 2,
                                  20000);
        clickIn(salesWindow, 141, 468); // Сформировать
        QTest::qWait(700);
        const QImage after = shoot(salesWindow, "e2e-sales.png");
        QVERIFY(!after.isNull());
        QVERIFY2(pixelsOf(after, red) > 500, "the row about to run out is not red");
        QVERIFY2(pixelsOf(after, QColor(0xFF, 0xFF, 0x00)) > 200, "no yellow footer");
        QVERIFY(prog.isRunning());
    }
};

QTEST_GUILESS_MAIN(TestE2eReports)
#include "test_e2e_reports.moc"
