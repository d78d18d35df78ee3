// The sales report in the real program on the test display with openbox, on
// the private MariaDB: opened from the menu it comes up at (1, 1) with the
// keyboard; a cheque written to today's till log shows in it
// after "Загрузить новые" and the next "Сформировать", an hour before the
// loading period would have brought it. Photographed into <build>/screenshots.
#include "CentralFixture.h"
#include "E2e.h"

#include "TestConfig.h"
#include "settings/AnsiCodec.h"

#include <QDate>
#include <QImage>
#include <QTemporaryDir>

using namespace tovirel::e2e;

namespace {

QStringList visibleWindows(const QString &option, const QString &pattern) {
    return runOnDisplay("xdotool", {"search", "--onlyvisible", option, pattern})
        .split('\n', Qt::SkipEmptyParts);
}

QString logLine(const QString &fields) {
    return QDateTime::currentDateTime().toString("dd.MM.yyyy") + fields;
}

} // namespace

class TestE2eReports : public QObject {
    Q_OBJECT
    std::unique_ptr<QProcess> m_wm;
    tovirel::test::CentralFixture f;

    // The sales window as the display shows it now; a null image on failure.
    QImage shoot(const QString &window, const QString &name) {
        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
        const QString file = QDir(QStringLiteral(SCREENSHOT_DIR)).filePath(name);
        int code = -1;
        runOnDisplay("import", {"-window", window, file}, &code);
        return code == 0 ? QImage(file) : QImage();
    }
    static int pixelsOf(const QImage &image, const QColor &colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y) == colour;
        return n;
    }
    void click(const QString &window, int x, int y) {
        runOnDisplay("xdotool", {"mousemove", "--window", window, QString::number(x),
                                 QString::number(y), "click", "1"});
        QTest::qWait(300);
    }

private slots:
    void initTestCase() {
        TOVIREL_REQUIRE_DISPLAY();
        QVERIFY2(f.create(QStringLiteral("e2e_reports")), qPrintable(f.mysql.errorString()));
        QVERIFY2(f.mysql.runScript(QStringLiteral(
                     "insert into apteki values (12,'Самара, ул. Ленина 12','','');"
                     "insert into products (code,name) values ('P1','Анальгин'),('P2','Бинт');"
                     "insert into stock (apt_number,code_part,code,price,balance,Manufacturer) "
                     "values (12,'B1','P1',10,5,'Фармстандарт'),(12,'B2','P2',2.5,2,'Навтекс');")),
                 qPrintable(f.mysql.errorString()));
        m_wm = startOpenbox();
        QVERIFY2(m_wm, "openbox did not start on the test display");
    }
    void cleanupTestCase() { stopHelper(m_wm.get()); }

    void loadNewShowsTodaysChequeInTheSalesReport() {
        if (QTime::currentTime() < QTime(0, 1))
            QTest::qWait(QTime::currentTime().msecsTo(QTime(0, 1, 5)));
        QTemporaryDir dir;
        QVERIFY(installProgram(dir.path()));
        const QString logs = QDir(dir.path()).filePath("logs");
        QVERIFY(QDir().mkpath(logs));
        tovirel::test::writeConfig(
            QDir(dir.path()).filePath("Config.ini"),
            tovirel::test::counterKeys(f.settings()) +
                tovirel::test::ConfigKeys{{"DataBase", "LogTransaction", logs},
                                          {"DataBase", "loadTransactionInterval", "3600000"},
                                          {"Apteka", "kassa_num", "3"}});
        auto p = startProgram(dir.path());
        QVERIFY(p->waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(lockOwner(dir.path()) == p->processId(), 15000);
        QTest::qWait(1000);

        QStringList mains;
        runOnDisplay("xdotool", {"key", "super+alt"});
        QTRY_VERIFY_WITH_TIMEOUT(!(mains = visibleWindows("--name", "^Tovirel +v\\.1\\.50")).isEmpty(),
                                 20000);
        QTest::qWait(500);
        // "Отчеты" / "Продажи": the third title of the menu bar, whose menu
        // opens on its first item.
        runOnDisplay("xdotool", {"windowactivate", "--sync", mains.first()});
        click(mains.first(), 20, 10);
        runOnDisplay("xdotool", {"key", "Right", "Right", "Return"});
        QStringList found;
        QTRY_VERIFY_WITH_TIMEOUT(!(found = visibleWindows("--name", "^Продажи$")).isEmpty(), 15000);
        const QString salesWindow = found.first();
        QTest::qWait(500);
        // On top, with the keyboard: the pharmacist works in it.
        QTRY_COMPARE_WITH_TIMEOUT(runOnDisplay("xdotool", {"getactivewindow"}).trimmed(),
                                  salesWindow, 5000);
        const QString geometry = runOnDisplay("xdotool", {"getwindowgeometry", salesWindow});
        QVERIFY2(geometry.contains("984x500"), qPrintable(geometry));

        // "Сформировать" before the cheque is loaded: nothing of today.
        click(salesWindow, 141, 468);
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

        click(salesWindow, 248, 468); // Загрузить новые
        QTRY_COMPARE_WITH_TIMEOUT(f.mysql.scalar("select count(*) from cheques").toInt(), 2, 20000);
        click(salesWindow, 141, 468); // Сформировать
        QTest::qWait(700);
        const QImage after = shoot(salesWindow, "e2e-sales.png");
        QVERIFY(!after.isNull());
        QVERIFY2(pixelsOf(after, red) > 500, "the row about to run out is not red");
        QVERIFY2(pixelsOf(after, QColor(0xFF, 0xFF, 0x00)) > 200, "no yellow footer");
        QCOMPARE(p->state(), QProcess::Running);
        killProgram(p.get());
    }
};

QTEST_GUILESS_MAIN(TestE2eReports)
#include "test_e2e_reports.moc"
