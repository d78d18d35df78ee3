// The supplier offers from the keyboard on the real executable: the hot key,
// the first letters of a name, F12 in the catalog, Escape. Real key presses
// from xdotool on the test display, openbox as the window manager, a scratch
// central database and an accounting stand-in (an SQLite file that the
// program reads through the ODBC driver manager and the SQLite ODBC driver).
// What happens is read from outside: the windows through xdotool, xwininfo
// and xprop, the central statements through the server's general log, the
// accounting statements and their values through the ODBC driver's trace,
// the offers from a picture of the window.
#include "E2eProgram.h"

#include "AccountingFile.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QRect>
#include <QRegularExpression>
#include <QTcpServer>

#include <cstdlib>

using namespace tovirel::e2e;
using tovirel::test::ConfigKeys;

namespace {

// Pharmacy 1 is the own one; typing "nur" picks Nurofen, which it holds.
const char *kFixture = R"(
insert into apteki (code,name,nearest,phone) values (1,'Самара, ул. Ленина 12','','11-11');
insert into products (code,name,code_mnn) values
 ('70001','Aspirin tabl.',''),('70002','Nurofen',''),('70003','Paracetamol','');
insert into stock (apt_number,code_part,code,price,balance,dosage,expirationDate,Manufacturer,adress) values
 (1,'p1','70001',55,3,'',CURDATE() + INTERVAL 400 DAY,'',NULL),
 (1,'p2','70002',250,2,'200 мг',CURDATE() + INTERVAL 400 DAY,'Рекитт',NULL);
)";

// The accounting side, its days counted back from today. Pharmacy "  1"
// prices on variant 1: 30 % on the markup group "     1", within the price
// category's 1000. Nurofen (" 70002") has S1's list of yesterday (250, after
// the second price 10), S2's of the day before (100, second price 20) and an
// older list of S1 (999) that its newer one hides; Aspirin has one line.
QStringList accountingFixture(const QDate &today) {
    auto day = [&](int back) { return today.addDays(-back).toString(QStringLiteral("yyyyMMdd")); };
    return {
        "insert into SC31 values ('A1','  1',1,0,'R1')",
        "insert into SC18017 values ('     1',20,30,40,50,60,70,80,90,99)",
        "insert into SC15076 values ('     7',0,1000)",
        "insert into SC3414 (ID,ParentID,CODE,DESCR,SP16764,SP15074,SP3417,SP18001) values "
        "('P1','     0',' 70001','Аспирин таб. 500мг №10','     0','     7','     0','     1')",
        "insert into SC3414 (ID,ParentID,CODE,DESCR,SP16764,SP15074,SP3417,SP18001) values "
        "('P2','     0',' 70002','Нурофен таб. 200мг №10','     0','     7','     0','     1')",
        "insert into SC3414 (ID,ParentID,SP18060,SP18384) values ('E1','P1',0,0)",
        "insert into SC3414 (ID,ParentID,SP18060,SP18384) values ('E2','P2',0,0)",
        "insert into sc11859 values ('I1',0,'E2','200мг №10','Рекитт','S1')",
        "insert into sc11859 values ('I2',0,'E2','200мг №10 блистер','Фармстандарт','S2')",
        "insert into sc11859 values ('I3',0,'E1','500мг №10','Фармстандарт','S1')",
        "insert into dh13066 values ('D1','S1')",
        "insert into dh13066 values ('D2','S2')",
        "insert into dh13066 values ('D3','S1')",
        QStringLiteral("insert into _1Sjourn values ('D1',13066,'%1 AAAA0001',1)").arg(day(1)),
        QStringLiteral("insert into _1Sjourn values ('D2',13066,'%1 AAAA0002',1)").arg(day(2)),
        QStringLiteral("insert into _1Sjourn values ('D3',13066,'%1 AAAA0003',1)").arg(day(5)),
        // IDDOC, item, quantity, prices 1..4, maker's, packaging, minimum,
        // Марк, НеУчитывать, VAT, expiry.
        "insert into dt13066 values ('D1','I1',4,1,10,1,250,0,0,2,1,0,0,'2030-01-31 00:00:00')",
        "insert into dt13066 values ('D1','I3',6,1,1,1,50,0,0,1,1,0,0,'2030-01-31 00:00:00')",
        "insert into dt13066 values ('D2','I2',12,1,20,1,100,0,0,1,1,0,0,'2029-06-30 00:00:00')",
        "insert into dt13066 values ('D3','I1',9,1,5,1,999,0,0,1,1,0,0,'2030-01-31 00:00:00')",
    };
}

// Teal as the look draws it: the hue of #008080, as dark as the panel needs.
int tealPixelsOf(const QImage &image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() < 0x20 && c.green() > 0x40 && std::abs(c.green() - c.blue()) < 6;
        }
    return n;
}

// One statement the SQLite ODBC driver prepared, as its trace shows it: the
// text and the values bound to it, in their order.
struct Traced {
    QString sql;
    QStringList values;
};

// The statements of a trace, in their order; closes of the database as
// statements with the text "close".
QList<Traced> statementsOf(const QString &traceFile) {
    QFile f(traceFile);
    QList<Traced> out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    static const QRegularExpression parameter(QStringLiteral("^-- parameter \\d+: '(.*)'$"));
    bool inText = false;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("-- sqlite3_prepare_v2: "))) {
            out.append({line.mid(23), {}});
            inText = true;
        } else if (line.startsWith(QLatin1String("-- sqlite3_close: "))) {
            out.append({QStringLiteral("close"), {}});
            inText = false;
        } else if (line.startsWith(QLatin1String("--"))) {
            inText = false;
            const auto m = parameter.match(line);
            if (m.hasMatch() && !out.isEmpty())
                out.last().values << m.captured(1);
        } else if (inText) {
            out.last().sql += QLatin1Char('\n') + line;
        }
    }
    return out;
}

} // namespace

class TestE2eOffers : public QObject {
    Q_OBJECT

    E2eDesktop m_desktop;
    E2eCentral m_central;

    QDateTime loggedAt(qint64 id, const QString &pattern) {
        return m_central.log.last(pattern, id);
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_desktop.start(), m_desktop.why());
        QVERIFY2(m_central.create(QStringLiteral("e2e_offers"), kFixture), m_central.why());
        // The program talks over two links of this account, the window's and
        // the worker's (the showing's catalog, the batches): a session asked
        // about stands for the account's sessions from it on.
        m_central.log.setAccount(m_central.user);
    }

    void f12InTheCatalogShowsTheOffersAndEscapeClosesThem() {
        E2eProgram prog;
        const QString accounting = prog.filePath("accounting.sqlite");
        const QString trace = prog.filePath("accounting-trace.sql");
        const QDate today = QDate::currentDate();
        QString error;
        QVERIFY2(tovirel::test::writeAccountingFile(accounting, accountingFixture(today), &error),
                 qPrintable(error));

        prog.writeConfig(m_central.counterKeys() +
                         ConfigKeys{{"Apteka", "srok", "180"},
                                    {"Accounting", "connection",
                                     tovirel::test::accountingConnection(accounting, trace)}});
        QVERIFY2(prog.start(), prog.why());
        QVERIFY2(m_central.waitForSession(), m_central.why());
        const qint64 id = m_central.session();

        const QString main = prog.showByHotKey();
        QVERIFY2(!main.isEmpty(), prog.why());
        QTRY_VERIFY_WITH_TIMEOUT(loggedAt(id, "%left join mnn m%'70001'%").isValid(), 10000);
        type("nur");
        // The catalog moves to Nurofen and its batches load.
        QTRY_VERIFY_WITH_TIMEOUT(loggedAt(id, "%left join mnn m%'70002'%").isValid(), 10000);
        // Nothing has asked the accounting side yet.
        QVERIFY(prog.window(titles::kOffers).isEmpty());
        QVERIFY(statementsOf(trace).isEmpty());

        key("F12");
        const QString offers = prog.waitForWindow(titles::kOffers);
        QVERIFY2(!offers.isEmpty(), prog.why());
        QCOMPARE(prog.windows(titles::kOffers).size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(clientOf(offers).size(), QSize(934, 529), 10000);
        // Beside the main window: none of ours covers it.
        QTRY_COMPARE_WITH_TIMEOUT(frameOf(offers).left(), frameOf(main).right() + 1, 10000);
        QVERIFY(!frameOf(offers).intersects(frameOf(main)));
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), offers, 10000);

        // The accounting side saw the pharmacy's pricing, then the offers of
        // the product under the catalog's cursor, its code right-aligned in
        // six characters, for the eight days up to today.
        QList<Traced> sent;
        auto offersAt = [&] {
            sent = statementsOf(trace);
            for (qsizetype i = sent.size() - 1; i >= 0; --i)
                if (sent[i].sql.contains(QStringLiteral("as ВыборкаСвежийПрайс")))
                    return i;
            return qsizetype(-1);
        };
        qsizetype at = -1;
        QTRY_VERIFY_WITH_TIMEOUT((at = offersAt()) >= 0, 10000);
        const QDate shown = QDate::currentDate();
        const QStringList range = {
            shown.addDays(-7).toString("yyyyMMdd"), shown.toString("yyyyMMdd") + 'Z'};
        QCOMPARE(sent[at].values,
                 QStringList({" 70002", range[0], range[1], range[0], range[1]}));
        QVERIFY(sent[at].sql.startsWith("SELECT \nВыборкаПозиций.Товар,ВыборкаПозиций.Дифицит \n"));
        QVERIFY(sent[at].sql.contains("INNER JOIN SC3414 as GSJNP on GSJNP.ID = SJNP.ParentID and  "
                                      "GSJNP.CODE = ? \n"));
        qsizetype pharmacy = -1;
        for (qsizetype i = 0; i < at; ++i)
            if (sent[i].sql.contains(QLatin1String("from SC31 where CODE=?")))
                pharmacy = i;
        QVERIFY(pharmacy >= 0);
        QCOMPARE(sent[pharmacy].values, QStringList({"  1"}));

        QTest::qWait(300); // the table painted
        // As the pharmacist sees it: the offers whole beside the main window.
        QVERIFY(screenshot("root", "offers-screen.png"));
        const QImage picture = shoot(offers, "offers-window.png");
        QCOMPARE(picture.size(), QSize(934, 529));
        // The product's name in teal over the table, no "ЖВ" in red: Nurofen
        // is no vital drug.
        QVERIFY2(tealPixelsOf(picture.copy(0, 0, 934, 57)) > 100,
                 "no teal name over the table");
        QCOMPARE(pixelsOf(picture.copy(0, 0, 934, 57), qRgb(0xFF, 0x00, 0x00)), 0);

        // Escape closes the offers, and with them the accounting connection;
        // the main window stays.
        key("Escape");
        QTRY_VERIFY_WITH_TIMEOUT(prog.window(titles::kOffers).isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(statementsOf(trace).value(statementsOf(trace).size() - 1).sql,
                                  QStringLiteral("close"), 10000);
        QVERIFY(!prog.mainWindow().isEmpty());
        QVERIFY(prog.isRunning());
    }
    // An accounting server that accepts and says nothing (a loopback
    // listener of the test, read through the TDS driver, whose login waits
    // 10 s for an answer): F12's window comes up and Escape puts it away at
    // once, with no box; shown again, it stays up with no box until the
    // driver gives up, and then says the statement failed.
    void f12AnswersEscapeWhileTheAccountingServerIsSilent() {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        E2eProgram prog;
        prog.writeConfig(
            m_central.counterKeys() +
            ConfigKeys{{"Accounting", "connection",
                        QStringLiteral("DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=%1;"
                                       "DATABASE=Apteki;UID=tovirel;PWD=x;TDS_Version=7.4")
                            .arg(silent.serverPort())}});
        QVERIFY2(prog.start(), prog.why());
        QVERIFY2(m_central.waitForSession(), m_central.why());
        const qint64 id = m_central.session();
        QVERIFY2(!prog.showByHotKey().isEmpty(), prog.why());
        QTRY_VERIFY_WITH_TIMEOUT(loggedAt(id, "%left join mnn m%'70001'%").isValid(), 10000);

        key("F12");
        QString offers = prog.waitForWindow(titles::kOffers, 5000);
        QVERIFY2(!offers.isEmpty(), prog.why());
        QVERIFY2(prog.waitForFocus(offers, 5000), prog.why());
        // The driver is inside its login meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 5000);
        key("Escape");
        QVERIFY2(prog.waitForNoWindow(titles::kOffers, 3000), prog.why());
        QVERIFY(prog.boxes().isEmpty());
        QVERIFY(!prog.mainWindow().isEmpty());

        key("F12");
        offers = prog.waitForWindow(titles::kOffers, 5000);
        QVERIFY2(!offers.isEmpty(), prog.why());
        QTest::qWait(1000);
        QVERIFY(prog.boxes().isEmpty());
        QVERIFY(!prog.window(titles::kOffers).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!prog.boxes().isEmpty(), 90000);
        QVERIFY(prog.isRunning());
    }
};

QTEST_GUILESS_MAIN(TestE2eOffers)
#include "test_e2e_offers.moc"
