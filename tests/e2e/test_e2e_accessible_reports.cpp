// The sales report and the supplier offers of the real program, read as a
// screen reader reads them: through the accessibility bus (a D-Bus session
// and the AT-SPI bus of their own), on the test display with openbox, on the
// private MariaDB and the accounting stand-in. No cell writes a number with
// "." as its decimal separator, and no column is titled with a raw field
// name.
#include "E2eProgram.h"

#include "AccountingFile.h"

#include <QDate>
#include <QRegularExpression>

using namespace tovirel::e2e;

namespace {

// A D-Bus session with the accessibility bus on it, ended by its pids.
struct AccessibilityBus {
    // Empty until start() has parsed it. The launcher, the program and the reader script must all
    // be given this same address, or they would not meet on one bus.
    QString address;
    // Pid of the bus daemon, which outlives the dbus-launch process that printed it; 0 while none
    // is known.
    qint64 daemon = 0;
    std::unique_ptr<QProcess> launcher;

    // On failure the fields keep what was reached so far, so stop() can still end a daemon that
    // was started.
    bool start() {
        QProcess p;
        p.start(QStringLiteral("dbus-launch"), {QStringLiteral("--sh-syntax")});
        if (!p.waitForFinished(10000))
            return false;
        // The output is shell assignments: from DBUS_SESSION_BUS_ADDRESS='unix:path=/tmp/x' the
        // first pattern takes unix:path=/tmp/x, without the quotes.
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QRegularExpression addr(QStringLiteral("DBUS_SESSION_BUS_ADDRESS='([^']+)'"));
        const QRegularExpression pid(QStringLiteral("DBUS_SESSION_BUS_PID=(\\d+)"));
        address = addr.match(out).captured(1);
        daemon = pid.match(out).captured(1).toLongLong();
        if (address.isEmpty())
            return false;
        launcher = std::make_unique<QProcess>();
        // Needs the address parsed above, since environment() copies it into the launcher's
        // variables.
        launcher->setProcessEnvironment(environment(displayEnvironment()));
        launcher->start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                        {QStringLiteral("--launch-immediately")});
        // Tells only that the process was spawned, not that the accessibility bus already answers.
        return launcher->waitForStarted(5000);
    }
    // Works on its own copy of env and replaces just these three variables, so display settings
    // passed in are kept. Qt then exposes its widgets though no screen reader has announced
    // itself, and an inherited NO_AT_BRIDGE=1 is overridden.
    QProcessEnvironment environment(QProcessEnvironment env) const {
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("0"));
        return env;
    }
    // Copes with a start() that ended half-way: the launcher may be null and the pid 0. The pid
    // check matters, because "kill 0" would signal the test's own process group.
    void stop() {
        if (launcher) {
            launcher->kill();
            launcher->waitForFinished(3000);
        }
        if (daemon > 0)
            QProcess::execute(QStringLiteral("kill"), {QString::number(daemon)});
    }
};

} // namespace

// The display, database and bus are set up once for the class; the program is created inside the
// test, after all three are up.
class TestE2eAccessibleReports : public QObject {
    Q_OBJECT
    E2eDesktop m_desktop;
    E2eCentral m_central;
    AccessibilityBus m_bus;

    // The tables named as a screen reader reads them.
    QStringList readTables(const QStringList &names) {
        // The script runs as a separate process on the same bus as the program and prints one
        // tab-separated line per title or cell.
        QProcess reader;
        reader.setProcessEnvironment(m_bus.environment(displayEnvironment()));
        reader.start(QStringLiteral("/usr/bin/python3"),
                     QStringList{QStringLiteral(READ_TABLES)} + names);
        // A reader that hangs is killed and waited for, so that the QProcess is not destroyed
        // while running; whatever it printed before is still returned.
        if (!reader.waitForFinished(30000)) {
            reader.kill();
            reader.waitForFinished();
        }
        // Script errors are only a warning here; tables missing because of them fail later in
        // checkTable() by its counts.
        const QString errors = QString::fromLocal8Bit(reader.readAllStandardError());
        if (!errors.trimmed().isEmpty())
            qWarning("%s", qPrintable(errors));
        return QString::fromUtf8(reader.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    // Every cell and title of the table: no "." between digits, no raw title.
    void checkTable(const QStringList &lines, const QString &table, int minimumCells) {
        // Finds "100.6" but not "100,6". A date such as 31.01.2027 matches too, hence the
        // exemption below, which holds only when the date is the whole cell.
        static const QRegularExpression pointNumber(QStringLiteral("\\d\\.\\d"));
        static const QRegularExpression dottedDate(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}$"));
        // Compared with the whole title, so a longer title that merely contains "m" or "p" passes.
        static const QStringList raw = {"mnn", "m", "p", "code", "ВероятныйОстаток",
                                        "СредняяСуммаЧека"};
        int cells = 0, titles = 0;
        for (const QString &line : lines) {
            const QStringList fields = line.split('\t');
            // Fields are the kind (H or C), the table, then the title for H, or row, column and
            // text for C. Lines of other tables are passed over.
            if (fields.size() < 3 || fields[1] != table)
                continue;
            if (fields[0] == QLatin1String("H")) {
                ++titles;
                QVERIFY2(!raw.contains(fields[2]), qPrintable(table + ": title " + fields[2]));
            } else if (fields[0] == QLatin1String("C") && fields.size() >= 5) {
                ++cells;
                const QString text = fields[4];
                QVERIFY2(dottedDate.match(text).hasMatch() || !pointNumber.match(text).hasMatch(),
                         qPrintable(QStringLiteral("%1 row %2 column %3: \"%4\"")
                                        .arg(table, fields[2], fields[3], text)));
            }
        }
        // Without these two counts an empty reading would pass, as the loop would have nothing to
        // reject.
        QVERIFY2(titles > 0, qPrintable(table + ": no titles read\n" + lines.join('\n')));
        QVERIFY2(cells >= minimumCells,
                 qPrintable(QStringLiteral("%1: %2 cells read\n%3").arg(table).arg(cells).arg(
                     lines.join('\n'))));
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_desktop.start(), m_desktop.why());
        // The cheques are dated on the day of the run.
        const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QVERIFY2(m_central.create(
                     QStringLiteral("e2e_accessible"),
                     QStringLiteral(
                         "insert into apteki values (12,'Самара, ул. Ленина 12','','');"
                         "insert into products (code,name) values ('20','Парацетамол таб.');"
                         "insert into stock (apt_number,code_part,code,price,balance,Manufacturer) "
                         "values (12,'201','20',100.6,9,'Фармстандарт'),"
                         "(12,'202','20',170.5,2,'Озон');"
                         "insert into cheques values "
                         "(1,'201',100.6,3,1,'12','20','%1 00:10:00',1),"
                         "(2,'202',170.5,1,2,'12','20','%1 00:11:00',1);")
                         .arg(day)),
                 m_central.why());
        QVERIFY2(m_bus.start(), "no D-Bus session or accessibility bus");
    }
    // AccessibilityBus has no destructor to end the daemon, so it has to be stopped here.
    void cleanupTestCase() { m_bus.stop(); }

    void theSalesReportAndTheOffersReadAsThePharmacistSeesThem() {
        E2eProgram prog;
        const QString accounting = prog.filePath("accounting.sqlite");
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
        QString error;
        // Codes are padded on the left to match the central fixture: pharmacy 12 is ' 12' and
        // product 20 is '    20'. The price 150.3 has a fraction, so a wrong separator would show.
        QVERIFY2(tovirel::test::writeAccountingFile(
                     accounting,
                     {"insert into SC31 values ('A12',' 12',1,0,'R1')",
                      "insert into SC18017 values ('     1',20,30.5,40,50,60,70,80,90,99)",
                      "insert into SC15076 values ('     7',0,1000)",
                      "insert into SC3414 (ID,ParentID,CODE,DESCR,SP16764,SP15074,SP3417,SP18001) "
                      "values ('P1','     0','    20','Парацетамол таб.','     0','     7','     0',"
                      "'     1')",
                      "insert into SC3414 (ID,ParentID,SP18060,SP18384) values ('E1','P1',0,0)",
                      "insert into sc11859 values ('I1',0,'E1','500мг','Фармстандарт','S1')",
                      "insert into dh13066 values ('D1','S1')",
                      QStringLiteral("insert into _1Sjourn values ('D1',13066,'%1 AAAA0001',1)")
                          .arg(today),
                      "insert into dt13066 values "
                      "('D1','I1',5,1,1,1,150.3,0,0,1,10,0,10,'2027-01-31 00:00:00')"},
                     &error),
                 qPrintable(error));
        // Written before start(), with pharmacy 12 as in both fixtures.
        prog.writeConfig(
            m_central.counterKeys("12") +
            tovirel::test::ConfigKeys{
                {"DataBase", "loadTransactionInterval", "3600000"},
                {"Accounting", "connection", tovirel::test::accountingConnection(accounting)}});
        // Built on the program's own environment and set before start(), as a running process
        // cannot be given new variables.
        prog.setEnvironment(m_bus.environment(prog.environment()));
        QVERIFY2(prog.start(), prog.why());
        QVERIFY2(prog.waitForLock(), prog.why());
        QTest::qWait(1000);

        key("super+alt");
        const QString main = prog.waitForWindow(titles::kMain, 20000);
        QVERIFY2(!main.isEmpty(), prog.why());
        QTest::qWait(1200); // the catalog's pause: the batches are loaded

        // F12 in the catalog: the offers.
        activate(main);
        key("F12");
        QVERIFY2(!prog.waitForWindow(titles::kOffers, 15000).isEmpty(), prog.why());
        QTest::qWait(800);

        // "Отчеты" / "Продажи", then "Сформировать".
        E2eProgram::openMenu(main, 2);
        key("Return");
        const QString sales = prog.waitForWindow(titles::kSales, 15000);
        QVERIFY2(!sales.isEmpty(), prog.why());
        QTest::qWait(500);
        // A fixed point in the sales window, where the button lies; a changed layout means
        // changing these numbers.
        clickIn(sales, 141, 468);
        QTest::qWait(1000);

        // Both windows are still open, so one run of the reader covers both tables.
        const QStringList lines = readTables({QStringLiteral("Продажи"),
                                              QStringLiteral("Предложения")});
        checkTable(lines, QStringLiteral("Продажи"), 14);
        checkTable(lines, QStringLiteral("Предложения"), 8);
        // The figures are there, in the regional form.
        const QString all = lines.join('\n');
        // checkTable() would also accept figures cut to whole numbers, so known values are looked
        // for: 100,6 is the fixture's price and 301,8 is the first cheque, 3 × 100,6.
        QVERIFY2(all.contains(QStringLiteral("100,6")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("301,8")), qPrintable(all));
        // The readable form of ВероятныйОстаток, which checkTable() rejects as a raw title.
        QVERIFY2(all.contains(QStringLiteral("Вероятный остаток")), qPrintable(all));
        QVERIFY(prog.isRunning());
    }
};

QTEST_GUILESS_MAIN(TestE2eAccessibleReports)
#include "test_e2e_accessible_reports.moc"
