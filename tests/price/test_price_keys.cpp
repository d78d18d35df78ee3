// F12 in the main window's lists opens the supplier offers for the product
// of the row under the cursor. The whole program offscreen with the fake
// platform, the central database on the private MariaDB, the accounting
// stand-in an SQLite file read through the ODBC driver manager and the
// SQLite ODBC driver; message boxes are captured; the offers window's "now"
// is pinned to 10.03.2025 14:00.
#include "AccountingFile.h"
#include "CentralFixture.h"
#include "Controls.h"
#include "GridRows.h"
#include "TestProgram.h"
#include "database/OdbcConnection.h"
#include "database/Query.h"
#include "grid/DBGrid.h"
#include "logic/Placement.h"
#include "platform/fake/FakePlatform.h"
#include "program/Program.h"
#include "ui/Application.h"
#include "ui/MessageBoxes.h"
#include "windows/Main.h"
#include "windows/Price.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace tovirel;
using tovirel::test::CentralFixture;
using tovirel::test::ConfigKeys;
using tovirel::test::control;
using tovirel::test::TestProgram;

namespace {

const QDateTime kNow(QDate(2025, 3, 10), QTime(14, 0));

// Pharmacy 12 is the own one. Анальгин (10001) has two batches here and
// three analogs by INN: Баралгин and Темпалгин with a batch here, Пенталгин
// held by pharmacy 13 only. Бинт (10005) has neither a batch here nor
// analogs.
const char *kCentral = R"(
insert into products (code,name,code_mnn,recipe,devide,category) values
 ('10001','Анальгин','','','',''),('10002','Баралгин','','','',''),
 ('10003','Темпалгин','','','',''),('10004','Пенталгин','','','',''),
 ('10005','Бинт','','','','');
insert into analog (code,AnalogType,code_analog) values
 ('10001',1,'10002'),('10001',1,'10003'),('10001',1,'10004');
insert into stock (apt_number,code_part,code,price,balance,dosage,expirationDate,noncondition,
                   Manufacturer,adress) values
 (12,'A1','10001',10,1,'',CURDATE() + INTERVAL 400 DAY,'','',NULL),
 (12,'A2','10001',12,2,'',CURDATE() + INTERVAL 300 DAY,'','',NULL),
 (12,'B','10002',40,3,'',CURDATE() + INTERVAL 400 DAY,'','',NULL),
 (12,'C','10003',60,1,'',CURDATE() + INTERVAL 400 DAY,'','',NULL),
 (13,'P','10004',70,1,'',CURDATE() + INTERVAL 400 DAY,'','',NULL),
 (13,'Q','10005',5,1,'',CURDATE() + INTERVAL 400 DAY,'','',NULL);
)";

// Pharmacy " 12" prices on variant 1: 30 % on the markup group "     1".
// One supplier's list of 08.03 offers each product of the catalog once,
// Анальгин twice; each product's name differs from the catalog's, so the
// window's caption line tells which product the accounting side was asked
// for.
const QStringList kAccounting = {
    "insert into SC31 values ('A12',' 12',1,0,'R1')",
    "insert into SC18017 values ('     1',20,30,40,50,60,70,80,90,99)",
    "insert into SC15076 values ('     7',0,1000)",
    "insert into SC3414 (ID,ParentID,CODE,DESCR,SP16764,SP15074,SP3417,SP18001) values "
    "('P1','     0',' 10001','Анальгин таб. 500мг №10','     0','     7','     0','     1'),"
    "('P2','     0',' 10002','Баралгин М таб. №20','     0','     7','     0','     1'),"
    "('P3','     0',' 10003','Темпалгин таб. №20','     0','     7','     0','     1'),"
    "('P4','     0',' 10004','Пенталгин таб. №12','     0','     7','     0','     1')",
    "insert into SC3414 (ID,ParentID,SP18060,SP18384) values "
    "('E1','P1',0,0),('E2','P2',0,0),('E3','P3',0,0),('E4','P4',0,0)",
    "insert into sc11859 values ('I1',0,'E1','500мг №10','Фармстандарт','S1'),"
    "('I5',0,'E1','500мг №10 блистер','Озон','S1'),('I2',0,'E2','№20','Санофи','S1'),"
    "('I3',0,'E3','№20','Ирбит','S1'),('I4',0,'E4','№12','Фармстандарт','S1')",
    "insert into dh13066 values ('D1','S1')",
    "insert into _1Sjourn values ('D1',13066,'20250308 AAAA0001',1)",
    // IDDOC, item, quantity, prices 1..4, maker's, packaging, minimum, Марк,
    // НеУчитывать, VAT, expiry.
    "insert into dt13066 values "
    "('D1','I1',5,1,1,1,100,0,0,1,1,0,0,'2027-01-31 00:00:00'),"
    "('D1','I5',5,1,2,1,200,0,0,1,1,0,0,'2027-01-31 00:00:00'),"
    "('D1','I2',5,1,1,1,50,0,0,1,1,0,0,'2027-01-31 00:00:00'),"
    "('D1','I3',5,1,1,1,300,0,0,1,1,0,0,'2027-01-31 00:00:00'),"
    "('D1','I4',5,1,1,1,80,0,0,1,1,0,0,'2027-01-31 00:00:00')",
};

} // namespace

class TestPriceKeys : public QObject {
    Q_OBJECT

    CentralFixture f;
    TestProgram prog;
    CapturingMessageBoxes &m_boxes = prog.boxes;
    TMainForm *form = nullptr;
    TPriceForm *price = nullptr;

    void writeConfig() {
        prog.writeConfig(test::counterKeys(f.settings()) +
                         ConfigKeys{{"Apteka", "srok", "180"},
                                    {"Accounting", "connection",
                                     test::accountingConnection(
                                         prog.filePath(QStringLiteral("accounting.sqlite")))}});
    }
    void settle() {
        // The batches come from the worker after the catalog's pause.
        QTRY_VERIFY_WITH_TIMEOUT(!control<QTimer>(form, "Timer2")->isActive() &&
                                     !form->batchesLoading() &&
                                     !control<QTimer>(form, "Timer3")->isActive(),
                                 3000);
    }
    // Clicks a row in its widest shown column.
    void clickRow(grid::DBGrid *g, int row) {
        int column = -1;
        for (int c = 0; c < g->model()->columnCount(); ++c)
            if (!g->isColumnHidden(c) && (column < 0 || g->columnWidth(c) > g->columnWidth(column)))
                column = c;
        QVERIFY(column >= 0);
        const QModelIndex index = g->model()->index(row, column);
        g->scrollTo(index);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(index).center());
    }
    // Puts the catalog on a product as the pharmacist does and waits until
    // the panes have followed it.
    void chooseProduct(const QString &code) {
        grid::DBGrid *g = control<grid::DBGrid>(form, "MainGrid");
        const int row = test::rowOf(g, QStringLiteral("code"), code);
        QVERIFY2(row >= 0, qPrintable(code));
        clickRow(g, row);
        QCOMPARE(test::currentText(g, QStringLiteral("code")), code);
        settle();
    }
    void chooseBatch(int row) {
        grid::DBGrid *g = control<grid::DBGrid>(form, "DBGridEh1");
        QVERIFY(row < test::rowCount(g));
        clickRow(g, row);
        QCOMPARE(test::currentRow(g), row);
        settle();
    }
    void chooseAnalog(const QString &code) {
        grid::DBGrid *g = control<grid::DBGrid>(form, "AnalogGrid");
        const int row = test::rowOf(g, QStringLiteral("code"), code);
        QVERIFY2(row >= 0, qPrintable(code));
        clickRow(g, row);
        QCOMPARE(test::currentRow(g), row);
    }
    // The offers statement of the window.
    db::Query *offersStatement() { return control<db::Query>(price, "FDQuery1"); }
    grid::DBGrid *gridNamed(const QString &name) {
        if (name == QLatin1String("catalog"))
            return control<grid::DBGrid>(form, "MainGrid");
        if (name == QLatin1String("nomenclature"))
            return control<grid::DBGrid>(form, "DBGridEh1");
        return control<grid::DBGrid>(form, "AnalogGrid");
    }
    void pressF12(grid::DBGrid *g) {
        g->setFocus();
        QTest::keyClick(g, Qt::Key_F12);
    }
    QStringList prices() const {
        QStringList p;
        const db::Query *t = price->offersTable();
        for (int r = 0; t && r < t->recordCount(); ++r)
            p << t->value(r, 5).toString();
        return p;
    }

    // No window of ours covers the offers: they stay on top like ours and
    // are raised above them, at the place the rule gives (on this small
    // screen the main window's neighbourhood has no room for them).
    bool uncovered() const {
        QList<QRect> ours;
        for (const QWidget *w : {static_cast<const QWidget *>(form),
                                 static_cast<const QWidget *>(prog.program().infoForm.get())})
            if (w->isVisible())
                ours << w->frameGeometry();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint place =
            logic::uncoveredPlace(area, price->frameGeometry().size(), ours, QPoint(1, 1));
        if (price->frameGeometry().topLeft() != place) {
            qWarning() << "offers at" << price->frameGeometry() << "not at" << place;
            return false;
        }
        return (price->windowFlags() & Qt::WindowStaysOnTopHint) &&
               prog.platform().raised.contains(price);
    }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QVERIFY2(f.create(QStringLiteral("price_keys")), qPrintable(f.mysql.errorString()));
        QVERIFY2(f.mysql.runScript(QString::fromUtf8(kCentral)), qPrintable(f.mysql.errorString()));
        QString error;
        QVERIFY2(test::writeAccountingFile(prog.filePath(QStringLiteral("accounting.sqlite")),
                                           kAccounting, &error),
                 qPrintable(error));
        writeConfig();
        QVERIFY(prog.start());
        form = prog.mainForm();
        price = &prog.program().price();
        QVERIFY(form && price);
        price->setClock([] { return kNow; });
        form->show();
        // The catalog comes from the worker, after the window.
        QTRY_VERIFY(test::rowCount(control<grid::DBGrid>(form, "MainGrid")) > 0);
    }
    void init() {
        m_boxes.boxes.clear();
        price->close();
        QVERIFY(!price->isVisible());
    }
    void cleanupTestCase() { prog.stop(); }

    // The row's product reaches the offers window, which shows at (1, 1)
    // with that product's offers; an empty list opens nothing.
    void f12OpensTheOffersOfTheRow_data() {
        QTest::addColumn<QString>("product");  // chosen in the catalog
        QTest::addColumn<QString>("grid");     // where F12 is pressed
        QTest::addColumn<int>("batch");        // nomenclature row chosen first, or -1
        QTest::addColumn<QString>("analog");   // analog chosen first, or empty
        QTest::addColumn<QString>("code");     // the window's code; empty: not opened
        QTest::addColumn<QString>("name");     // the window's caption line
        QTest::addColumn<QStringList>("prices");

        const QString analgin = QStringLiteral("Анальгин таб. 500мг №10");
        QTest::newRow("catalog") << "10001" << "catalog" << -1 << "" << " 10001" << analgin
                                 << QStringList({"130", "260"});
        QTest::newRow("nomenclature, second batch")
            << "10001" << "nomenclature" << 1 << "" << " 10001" << analgin
            << QStringList({"130", "260"});
        QTest::newRow("analogs, a row further down")
            << "10001" << "analogs" << -1 << "10003" << " 10003"
            << QStringLiteral("Темпалгин таб. №20") << QStringList({"390"});
        QTest::newRow("analogs, held only elsewhere")
            << "10001" << "analogs" << -1 << "10004" << " 10004"
            << QStringLiteral("Пенталгин таб. №12") << QStringList({"104"});
        QTest::newRow("analogs, after a batch was chosen")
            << "10001" << "analogs" << 1 << "10002" << " 10002"
            << QStringLiteral("Баралгин М таб. №20") << QStringList({"65"});
        // Бинт: its nomenclature is one row without a batch; no analogs.
        for (const char *grid : {"catalog", "nomenclature"})
            QTest::newRow(qPrintable(QStringLiteral("no batch here, ") + grid))
                << "10005" << grid << -1 << "" << " 10005" << "Нет предложений" << QStringList();
        QTest::newRow("no analogs") << "10005" << "analogs" << -1 << "" << "" << "" << QStringList();
    }
    void f12OpensTheOffersOfTheRow() {
        QFETCH(QString, product);
        QFETCH(QString, grid);
        QFETCH(int, batch);
        QFETCH(QString, analog);
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QStringList, prices);

        chooseProduct(product);
        if (batch >= 0)
            chooseBatch(batch);
        if (!analog.isEmpty())
            chooseAnalog(analog);
        if (code.isEmpty())
            QVERIFY(gridNamed(grid)->dataset()->isEmpty());
        price->setProductCode(QStringLiteral("untouched"));
        QSignalSpy asked(offersStatement(), &db::Query::opened);
        pressF12(gridNamed(grid));

        if (code.isEmpty()) {
            QVERIFY(!price->isVisible());
            QCOMPARE(price->productCode(), QStringLiteral("untouched"));
            QVERIFY(!price->loading());
            QCOMPARE(asked.size(), 0);
            return;
        }
        QVERIFY(price->isVisible());
        QCOMPARE(price->productCode(), code);
        // The offers come from the accounting worker, after the window.
        QTRY_VERIFY(!price->loading());
        QCOMPARE(asked.size(), 1);
        QVERIFY2(m_boxes.boxes.isEmpty(), qPrintable(m_boxes.boxes.value(0).text));
        QVERIFY(uncovered());
        QCOMPARE(control<QLabel>(price, "Label1")->text(), name);
        QCOMPARE(this->prices(), prices);
        // Nothing else in the main window changed: the catalog stays on its
        // product and the key opened no other window.
        QCOMPARE(test::currentText(control<grid::DBGrid>(form, "MainGrid"), QStringLiteral("code")),
                 product);
        QVERIFY(!prog.program().infoForm->isVisible());
    }

    // While the offers are up, F12 in any list only sets the code and
    // brings the window back where none of ours covers it: the table is not read again and
    // keeps the product it was shown for. The next showing reads the last
    // product asked for.
    void aSecondF12WhileShownChangesNothingInTheTable() {
        chooseProduct(QStringLiteral("10001"));
        chooseAnalog(QStringLiteral("10002"));
        pressF12(control<grid::DBGrid>(form, "AnalogGrid"));
        QVERIFY(price->isVisible());
        QTRY_VERIFY(!price->loading());
        QCOMPARE(prices(), QStringList({"65"}));
        const db::Query *shown = price->offersTable();
        QSignalSpy asked(offersStatement(), &db::Query::opened);

        struct Press {
            const char *grid;
            QString analog;
            QString code;
        };
        for (const Press &p : {Press{"analogs", QStringLiteral("10003"), QStringLiteral("10003")},
                               Press{"catalog", {}, QStringLiteral("10001")},
                               Press{"nomenclature", {}, QStringLiteral("10001")},
                               Press{"analogs", QStringLiteral("10004"), QStringLiteral("10004")}}) {
            price->move(300, 200);
            if (!p.analog.isEmpty())
                chooseAnalog(p.analog);
            pressF12(gridNamed(QString::fromLatin1(p.grid)));
            QVERIFY(price->isVisible());
            QCOMPARE(price->productCode(), p.code);
            QVERIFY(!price->loading());
            QVERIFY(uncovered());
            QCOMPARE(price->offersTable(), shown);
            QCOMPARE(prices(), QStringList({"65"}));
            QCOMPARE(control<QLabel>(price, "Label1")->text(),
                     QStringLiteral("Баралгин М таб. №20"));
            QCOMPARE(control<grid::DBGrid>(price, "DBGridEh2")->model()->rowCount(), 1);
        }
        QCOMPARE(asked.size(), 0);
        QVERIFY(m_boxes.boxes.isEmpty());

        QTest::keyClick(control<grid::DBGrid>(price, "DBGridEh2"), Qt::Key_Escape);
        QVERIFY(!price->isVisible());
        price->show();
        QTRY_VERIFY(!price->loading());
        QCOMPARE(asked.size(), 1);
        QCOMPARE(price->productCode(), QStringLiteral(" 10004"));
        QCOMPARE(prices(), QStringList({"104"}));
        QCOMPARE(control<QLabel>(price, "Label1")->text(), QStringLiteral("Пенталгин таб. №12"));
    }

    // Without a connection the lists are empty, and F12 opens nothing.
    void emptyListsOpenNothing() {
        chooseProduct(QStringLiteral("10001"));
        form->workstation().central()->close();
        // The catalog alone outlives the link.
        control<grid::DBGrid>(form, "MainGrid")->dataset()->close();
        QSignalSpy asked(offersStatement(), &db::Query::opened);
        for (const char *grid : {"catalog", "nomenclature", "analogs"}) {
            QVERIFY(gridNamed(QString::fromLatin1(grid))->dataset()->isEmpty());
            pressF12(gridNamed(QString::fromLatin1(grid)));
            QVERIFY2(!price->isVisible(), grid);
        }
        QCOMPARE(asked.size(), 0);
        QVERIFY(m_boxes.boxes.isEmpty());
    }
};

int main(int argc, char *argv[]) {
    Application app(argc, argv);
    Application::setQuitOnLastWindowClosed(false);
    TestPriceKeys t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_price_keys.moc"
