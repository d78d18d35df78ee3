// The analogs pane of the main window against the private MariaDB,
// offscreen with the fake platform; message boxes are captured. Products
// are chosen in the catalog as the pharmacist chooses them, and the panes
// follow after their pauses. The program reaches the server through a
// proxy of the test's that can stop forwarding, as a hung server does.
#include "CentralFixture.h"
#include "Controls.h"
#include "GridRows.h"
#include "StallingProxy.h"
#include "TestProgram.h"
#include "app/Workstation.h"
#include "database/MemRecord.h"
#include "database/StatementRunner.h"
#include "grid/DBGrid.h"
#include "grid/VertGrid.h"
#include "platform/fake/FakePlatform.h"
#include "program/Program.h"
#include "settings/Session.h"
#include "ui/Application.h"
#include "ui/MessageBoxes.h"
#include "windows/Info.h"
#include "windows/Main.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace tovirel;
using tovirel::grid::CellParams;
using tovirel::test::CentralFixture;
using tovirel::test::ConfigKeys;
using tovirel::test::control;
using tovirel::test::StallingProxyThread;
using tovirel::test::TestProgram;

namespace {

const QColor kBlue(0x33, 0xCC, 0xFF), kGreen(0x75, 0xFF, 0xB8), kGrey(0xC8, 0xC8, 0xC8),
    kPink(0xF6, 0x82, 0xE3), kRed(0xFF, 0x60, 0x60);

// Pharmacy 12 is the own one, srok 180 days. Анальгин (100) has four
// analogs by INN: Баралгин with a short-dated cheap batch and a long-dated
// dear one (balance -2), Темпалгин with marketing, a short-dated dearer
// batch and a long-dated one at price 0, Пенталгин held only by pharmacy 13,
// Седалгин with a batch without an expiry date. Its one product offered
// for choice is Кеторол; it has no companions.
const char *kFixture = R"(
insert into products (code,name,code_mnn,recipe,devide,category,marketing,promoAction) values
 ('100','Анальгин','','','','',NULL,NULL),
 ('101','Баралгин','','Без рецепта','Нет','Анальгетики',' ',NULL),
 ('102','Темпалгин','','','','','скидка',NULL),
 ('103','Пенталгин','','','','',NULL,'2+1'),
 ('104','Седалгин','','','','',NULL,NULL),
 ('105','Кеторол','','','','',NULL,NULL),
 ('200','Бинт','','','','',NULL,NULL);
insert into analog (code,AnalogType,code_analog) values
 ('100',1,'101'),('100',1,'102'),('100',1,'103'),('100',1,'104'),('100',2,'105'),
 ('101',1,'100');
insert into stock (apt_number,code_part,code,price,balance,dosage,expirationDate,noncondition,
                   Manufacturer,adress) values
 (12,'A','101',40,3,'500 мг',CURDATE() + INTERVAL 100 DAY,'','Фармстандарт','5-1;'),
 (12,'B','101',90,-2,'',CURDATE() + INTERVAL 300 DAY,'','Фармстандарт',NULL),
 (12,'C','102',60,1,'',CURDATE() + INTERVAL 100 DAY,'','Ирбит',NULL),
 (12,'D','102',0,1,'',CURDATE() + INTERVAL 400 DAY,'','Ирбит',NULL),
 (13,'P','103',70,1,'',CURDATE() + INTERVAL 400 DAY,'','',NULL),
 (12,'E','104',20,1,'',NULL,'','',NULL),
 (12,'K','105',33,1,'',CURDATE() + INTERVAL 400 DAY,'','',NULL),
 (12,'X','100',10,1,'',CURDATE() + INTERVAL 400 DAY,'','',NULL);
)";

} // namespace

class TestAnalogs : public QObject {
    Q_OBJECT

    CentralFixture f;
    std::unique_ptr<StallingProxyThread> proxy;
    TestProgram prog;
    CapturingMessageBoxes &m_boxes = prog.boxes;
    TMainForm *form = nullptr;

    void writeConfig() {
        CentralSettings through = f.settings();
        through.server = QStringLiteral("127.0.0.1");
        through.port = proxy->port();
        // A statement that waits while the proxy is stalled gets its answer
        // when it forwards again, not a time-out.
        prog.writeConfig(test::counterKeys(through) + ConfigKeys{{"Apteka", "srok", "180"},
                                                                 {"DataBase", "timeout", "30"}});
    }
    // Until the worker has done everything asked of it before now.
    void workerCaughtUp() { QVERIFY(prog.centralWorkerCaughtUp()); }
    QString infoRow(const QString &label) {
        return test::labelledText(
            control<grid::VertGrid>(prog.program().infoForm.get(), "DBVertGridEh1"), label);
    }
    QLabel *loadingLabel() { return control<QLabel>(form, "AnalogLoadingLabel"); }
    grid::DBGrid *analogGrid() { return control<grid::DBGrid>(form, "AnalogGrid"); }
    grid::DBGrid *catalogGrid() { return control<grid::DBGrid>(form, "MainGrid"); }
    // The list's statement and its runs.
    db::Query *analogs() { return analogGrid()->dataset(); }
    // The kinds above the list.
    QButtonGroup *kinds() { return control<QButtonGroup>(form, "RadioGroup1Items"); }
    // The kind chosen, as a click on it would.
    void chooseKind(int index) { kinds()->button(index)->setChecked(true); }
    // Clicks a product's row in the catalog and waits until both pauses have
    // run out.
    void chooseProduct(const QString &code) {
        grid::DBGrid *g = catalogGrid();
        const int row = test::rowOf(g, QStringLiteral("code"), code);
        QVERIFY2(row >= 0, qPrintable(code));
        g->scrollTo(g->model()->index(row, 1));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                          g->visualRect(g->model()->index(row, 1)).center());
        QCOMPARE(test::currentText(g, QStringLiteral("code")), code);
        settle();
    }
    // Until the pauses have run out and what they asked for has come.
    void settle() {
        QTRY_VERIFY_WITH_TIMEOUT(!control<QTimer>(form, "Timer2")->isActive() &&
                                     !control<QTimer>(form, "Timer3")->isActive() &&
                                     !form->batchesLoading() && !form->analogsLoading(),
                                 3000);
    }
    // The analogs as product code and batch price, in the order shown (each
    // batch of the fixture has a price of its own).
    QStringList rows() {
        const grid::DBGrid *g = analogGrid();
        QStringList out;
        for (int r = 0; r < test::rowCount(g); ++r)
            out << test::cellText(g, r, QStringLiteral("code")) + '/' +
                       test::cellText(g, r, QStringLiteral("Цена"));
        return out;
    }
    int rowOfBatch(const QString &price) {
        return test::rowOf(analogGrid(), QStringLiteral("Цена"), price);
    }
    int rowOfProduct(const QString &code) {
        return test::rowOf(analogGrid(), QStringLiteral("code"), code);
    }
    QImage cellImage(int row, int column) {
        grid::DBGrid *g = control<grid::DBGrid>(form, "AnalogGrid");
        g->clearSelection();
        const QModelIndex index = g->model()->index(row, column);
        g->scrollTo(index);
        return g->viewport()->grab(g->visualRect(index)).toImage();
    }
    // Pixels of a cell clearly darker than its background: drawn text.
    static int inkIn(const QImage &image, int fromX, int toX) {
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = std::max(0, fromX); x < std::min(image.width(), toX); ++x)
                if (qGray(image.pixel(x, y)) < 110)
                    ++ink;
        return ink;
    }

private slots:
    void initTestCase() {
        QVERIFY2(f.create(QStringLiteral("analogs")), qPrintable(f.mysql.errorString()));
        QVERIFY2(f.mysql.runScript(QString::fromUtf8(kFixture)), qPrintable(f.mysql.errorString()));
        proxy = std::make_unique<StallingProxyThread>(f.settings().server, f.settings().port);
        QVERIFY(proxy->listening());
        writeConfig();
        QVERIFY(prog.start());
        form = prog.mainForm();
        QVERIFY(form);

        // Never shown since start, with the server hung: the catalog is
        // empty, and neither a product nor a kind asks the server anything.
        proxy->stall();
        QVERIFY(!form->isVisible());
        form->GetAnalog(QStringLiteral("100"), 1);
        chooseKind(1);
        QVERIFY(!form->analogsLoading());
        QVERIFY(!analogs()->isOpen());
        chooseKind(0);
        proxy->resume();
        QVERIFY(m_boxes.boxes.isEmpty());
    }
    void init() {
        m_boxes.boxes.clear();
        if (!form->isVisible())
            form->show();
        // Every showing opens the catalog; it comes from the worker, after the call.
        form->FormShow();
        QVERIFY(m_boxes.boxes.isEmpty());
        QTRY_VERIFY(!form->catalogLoading());
        QVERIFY(test::rowCount(catalogGrid()) > 0);
        chooseKind(0);
        settle();
    }
    void cleanup() {
        // A test that failed while the server hung leaves it answering.
        proxy->resume();
        if (prog.program().infoForm)
            prog.program().infoForm->hide();
    }
    void cleanupTestCase() {
        prog.stop();
        proxy.reset();
    }

    void kindSelectorAndEmptyGridAtStart() {
        QCOMPARE(kinds()->buttons().size(), 3);
        QCOMPARE(kinds()->button(0)->text(), QStringLiteral("Аналоги по МНН"));
        QCOMPARE(kinds()->button(1)->text(), QStringLiteral("Тов.для выбора"));
        QCOMPARE(kinds()->button(2)->text(), QStringLiteral("Сопутствующие"));
        QVERIFY(kinds()->button(0)->isChecked());
        QCOMPARE(form->SelectedAnalogKind(), 1);
        QCOMPARE(control<QGroupBox>(form, "RadioGroup1")->height(), 34);
        // Side by side across the pane: three columns.
        const int y = kinds()->button(0)->y();
        for (int i = 1; i < 3; ++i) {
            QCOMPARE(kinds()->button(i)->y(), y);
            QVERIFY(kinds()->button(i)->x() >
                    kinds()->button(i - 1)->x());
        }
        QCOMPARE(control<QGroupBox>(form, "AnalogBox")->title(), QStringLiteral("Аналоги"));
    }

    // Short-dated batches first, the dearer first within each group; a
    // linked product without a batch here once, last, grey.
    void orderColoursAndLayout() {
        chooseProduct(QStringLiteral("100"));
        QCOMPARE(rows(), QStringList({"102/60", "101/40", "101/90", "104/20", "102/0", "103/"}));
        QCOMPARE(analogs()->sqlLines(),
                 QStringList({
                     "SELECT p.marketing,p.promoAction,p.code,p.name as Наименование,s.price as "
                     "Цена, ",
                     "s.expirationDate as Срок,s.code,DATEDIFF(s.expirationDate, now()) as "
                     "srok,p.recipe,p.category,p.devide,s.balance,s.Manufacturer,s.adress,s."
                     "dosage,s.noncondition ",
                     "FROM analog a ",
                     "left join products p on p.code=a.code_analog ",
                     "left join stock s on s.code = p.code and s.apt_number = :apt ",
                     "WHERE a.code = :code and AnalogType = :AnalogType  ",
                     "ORDER BY ",
                     "IF (DATEDIFF(s.expirationDate, now())<:srok,0,1) ASC,price DESC ",
                 }));

        grid::DBGrid *g = control<grid::DBGrid>(form, "AnalogGrid");
        QCOMPARE(g->model()->columnCount(), 16);
        const QList<int> shown = {0, 1, 3, 4, 5};
        for (int i = 0; i < 16; ++i)
            QCOMPARE(g->isColumnHidden(i), !shown.contains(i));
        const int w = control<grid::DBGrid>(form, "MainGrid")->width();
        QCOMPARE(g->columnWidth(0), 10);
        QCOMPARE(g->columnWidth(1), 10);
        // Price and expiry as fractions of the catalog's width, or as wide as
        // their widest (bold) text; the name gives up what they took.
        const int price = std::max(int(std::nearbyint(0.11 * w)), g->contentWidth(4));
        const int expiry = std::max(int(std::nearbyint(0.17 * w)), g->contentWidth(5));
        QCOMPARE(g->columnWidth(4), price);
        QCOMPARE(g->columnWidth(5), expiry);
        QCOMPARE(g->columnWidth(3), int(std::nearbyint(0.575 * w)) -
                                        (price - int(std::nearbyint(0.11 * w))) -
                                        (expiry - int(std::nearbyint(0.17 * w))));

        struct Case {
            const char *price;
            QColor background;
            bool bold;
        };
        const QList<Case> cases = {
            {"60", kRed, true},   // short-dated over marketing
            {"40", kRed, true},   // short-dated; a single blank is no marketing
            {"90", kPink, false}, // a negative balance
            {"20", kGrey, false}, // no expiry date
            {"0", kBlue, true},  // price 0 with marketing
        };
        for (const Case &c : cases) {
            const int r = rowOfBatch(QString::fromLatin1(c.price));
            for (int column : {0, 3, 5}) {
                const CellParams p = g->datasetModel()->cellParams(r, column);
                QVERIFY2(p.background == c.background && p.bold == c.bold, c.price);
            }
        }
        const CellParams none = g->datasetModel()->cellParams(rowOfProduct("103"), 3);
        QCOMPARE(none.background, kGrey);
        QVERIFY(!none.bold);
    }

    // "M" and "П" over the first two columns; "нет" and "в наличии" only in
    // the row of the product without a batch (not in the batch without an
    // expiry date, whose price is known).
    void marksAndTheNotInStockText() {
        chooseProduct(QStringLiteral("100"));
        auto corner = [&](int row, int column) {
            const QImage image = cellImage(row, column);
            return image.pixelColor(image.width() - 2, image.height() - 2);
        };
        const int c = rowOfBatch("60"), a = rowOfBatch("40"), e = rowOfBatch("20");
        const int none = rowOfProduct("103");
        QCOMPARE(corner(c, 0), kBlue);     // marketing
        QVERIFY(corner(a, 0) != kBlue);    // a single blank: no mark
        QCOMPARE(corner(a, 1), kGreen);    // an empty promotion still gets the mark
        QCOMPARE(corner(none, 1), kGreen); // a promotion
        QCOMPARE(corner(none, 0), kBlue);  // NULL marketing: the mark

        const QImage price = cellImage(none, 4), expiry = cellImage(none, 5);
        // Right-aligned: the ink in the right half of each cell, none on the left.
        QVERIFY(inkIn(price, price.width() / 2, price.width()) > 5);
        QCOMPARE(inkIn(price, 0, price.width() / 4), 0);
        QVERIFY(inkIn(expiry, expiry.width() / 3, expiry.width()) > 5);
        const QImage knownPrice = cellImage(e, 5); // price 20, no expiry date
        QCOMPARE(inkIn(knownPrice, 0, knownPrice.width()), 0);
    }

    void kindsAndAProductWithoutAnalogs() {
        chooseProduct(QStringLiteral("100"));
        QSignalSpy loads(analogs(), &db::Query::opened);
        QTest::mouseClick(kinds()->button(1), Qt::LeftButton);
        QTRY_VERIFY(!form->analogsLoading());
        QCOMPARE(loads.size(), 1);
        QCOMPARE(rows(), QStringList({"105/33"}));
        QCOMPARE(form->SelectedAnalogKind(), 2);
        QTest::mouseClick(kinds()->button(2), Qt::LeftButton);
        QTRY_VERIFY(!form->analogsLoading());
        QVERIFY(analogs()->isOpen());
        QCOMPARE(test::rowCount(analogGrid()), 0);
        // The kind stays for the next product.
        chooseProduct(QStringLiteral("101"));
        QCOMPARE(form->SelectedAnalogKind(), 3);
        QCOMPARE(test::rowCount(analogGrid()), 0);
        chooseKind(0);
        QTRY_VERIFY(!form->analogsLoading());
        QCOMPARE(rows(), QStringList({"100/10"}));
        QVERIFY(m_boxes.boxes.isEmpty());
    }

    // One click passes through the catalog's three change handlers, and the
    // nomenclature's load through its own: the analogs load once.
    void oneLoadPerSettledRow() {
        chooseProduct(QStringLiteral("200"));
        QSignalSpy loads(analogs(), &db::Query::opened);
        chooseProduct(QStringLiteral("100"));
        QTest::qWait(700); // Timer3 of the nomenclature's load has had its turn
        QCOMPARE(loads.size(), 1);
        QCOMPARE(test::rowCount(analogGrid()), 6);
        // A new click on the same row is a new settled row.
        chooseProduct(QStringLiteral("100"));
        QTest::qWait(700);
        QCOMPARE(loads.size(), 2);
    }

    void clicksFillThePanelAndOpenTheDetails() {
        chooseProduct(QStringLiteral("100"));
        QCOMPARE(control<QLabel>(form, "Label8")->text(), QString()); // Анальгин has no INN
        grid::DBGrid *g = control<grid::DBGrid>(form, "AnalogGrid");
        const int a = rowOfBatch("40");
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                          g->visualRect(g->model()->index(a, 3)).center());
        QCOMPARE(test::currentRow(analogGrid()), a);
        QCOMPARE(control<QLabel>(form, "BalanceLabel")->text(), QStringLiteral("3 шт."));
        QCOMPARE(control<QLabel>(form, "PriceLabel")->text(), QStringLiteral("40 руб."));
        QCOMPARE(control<QLabel>(form, "Label4")->text(), QStringLiteral("Фармстандарт"));
        QCOMPARE(control<QLabel>(form, "Label6")->text(), QStringLiteral("Шкаф № 5    Полка № 1"));
        TInfoForm *info = prog.program().infoForm.get();
        QVERIFY(!info->isVisible()); // a click alone does not open it

        // Enter opens it for the analog and drops a pending catalog refresh.
        control<QTimer>(form, "Timer2")->start();
        g->setFocus();
        QTest::keyClick(g, Qt::Key_Return);
        QVERIFY(!control<QTimer>(form, "Timer2")->isActive());
        // It opens once the worker's link has said it is there.
        QTRY_VERIFY(info->isVisible());
        QCOMPARE(form->workstation().currentProduct(), QStringLiteral("101"));
        QCOMPARE(infoRow(QStringLiteral("Цена:")), QStringLiteral("40 руб."));
        QCOMPARE(infoRow(QStringLiteral("Дозировка:")), QStringLiteral("500 мг"));

        // While it is open, moving in the analogs refills it.
        const int c = rowOfBatch("60");
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                          g->visualRect(g->model()->index(c, 3)).center());
        QTRY_COMPARE(form->workstation().currentProduct(), QStringLiteral("102"));
        QCOMPARE(infoRow(QStringLiteral("Цена:")), QStringLiteral("60 руб."));
        QCOMPARE(control<QLabel>(form, "PriceLabel")->text(), QStringLiteral("60 руб."));
    }

    void switchingTheKindWithAnEmptyCatalogDoesNothing() {
        chooseProduct(QStringLiteral("100"));
        form->workstation().central()->close(); // as Escape does: the lists are closed
        catalogGrid()->dataset()->close();      // ... and here the catalog too
        QCOMPARE(test::rowCount(catalogGrid()), 0);
        QSignalSpy loads(analogs(), &db::Query::opened);
        chooseKind(1);
        chooseKind(2);
        QCOMPARE(loads.size(), 0);
        QCOMPARE(test::rowCount(analogGrid()), 0);
        QVERIFY(m_boxes.boxes.isEmpty());
    }

    void noPharmacyLeavesThePreviousAnalogs() {
        chooseProduct(QStringLiteral("100"));
        form->workstation().session().setAptNumber(QStringLiteral("0"));
        form->GetAnalog(QStringLiteral("101"), 1);
        form->workstation().session().setAptNumber(QStringLiteral("12"));
        QCOMPARE(test::rowCount(analogGrid()), 6);
        QVERIFY(m_boxes.boxes.isEmpty());
    }

    void aFailingStatementLeavesTheGridEmpty() {
        chooseProduct(QStringLiteral("100"));
        QCOMPARE(test::rowCount(analogGrid()), 6);
        QVERIFY(f.mysql.exec(QStringLiteral("rename table analog to analog_away")));
        chooseKind(1);
        QTRY_VERIFY(!form->analogsLoading());
        QVERIFY(f.mysql.exec(QStringLiteral("rename table analog_away to analog")));
        QCOMPARE(m_boxes.boxes.size(), 1);
        QCOMPARE(m_boxes.boxes[0].icon, MessageBoxes::Icon::Error);
        QVERIFY2(m_boxes.boxes[0].text.startsWith(QStringLiteral("Ошибка выполнения запроса\n\r")) &&
                     m_boxes.boxes[0].text.contains(QStringLiteral("analog")),
                 qPrintable(m_boxes.boxes[0].text));
        QCOMPARE(test::rowCount(analogGrid()), 0);
        QCOMPARE(control<grid::DBGrid>(form, "AnalogGrid")->model()->rowCount(), 0);
        // The same kind again after the failure is loaded, not taken as done.
        chooseKind(0);
        chooseKind(1);
        QTRY_VERIFY(!form->analogsLoading());
        QCOMPARE(rows(), QStringList({"105/33"}));
    }

    // The server hangs with the kind just changed: the pane answers at once,
    // keeps the rows it had for a moment, then drops them and says it is
    // loading; a later kind supersedes the first, and only its rows bind
    // when the server answers again.
    void aHungServerLeavesThePaneAnswering() {
        chooseProduct(QStringLiteral("100"));
        QCOMPARE(test::rowCount(analogGrid()), 6);
        QSignalSpy loads(analogs(), &db::Query::opened);
        proxy->stall();
        chooseKind(1);
        QVERIFY(form->analogsLoading());
        QCOMPARE(test::rowCount(analogGrid()), 6);
        QTRY_VERIFY(loadingLabel()->isVisible());
        QCOMPARE(test::rowCount(analogGrid()), 0);
        // The kind before again: the question waits behind the first.
        chooseKind(0);
        QVERIFY(form->analogsLoading());
        QTest::qWait(200);
        QVERIFY(m_boxes.boxes.isEmpty());
        proxy->resume();
        QTRY_VERIFY_WITH_TIMEOUT(!form->analogsLoading(), 10000);
        workerCaughtUp();
        QCOMPARE(loads.size(), 1);
        QCOMPARE(rows(), QStringList({"102/60", "101/40", "101/90", "104/20", "102/0", "103/"}));
        QVERIFY(!loadingLabel()->isVisible());
        QVERIFY(m_boxes.boxes.isEmpty());
    }

    // The answer for a product the catalog has left binds nothing: the
    // catalog's own pause asks for its new product, whose analogs win.
    void anAnswerForAProductLeftBehindBindsNothing() {
        chooseProduct(QStringLiteral("100"));
        QSignalSpy loads(analogs(), &db::Query::opened);
        proxy->stall();
        chooseKind(1);
        QVERIFY(form->analogsLoading());
        test::setCurrentRow(catalogGrid(),
                            test::rowOf(catalogGrid(), QStringLiteral("code"), QStringLiteral("101")));
        QTest::qWait(600); // the catalog's pause has asked for the batches
        proxy->resume();
        settle();
        workerCaughtUp();
        QCOMPARE(loads.size(), 1);
        QCOMPARE(test::rowCount(analogGrid()), 0); // 101 has nothing offered for choice
        QCOMPARE(analogs()->sqlLines().size(), 8);
        chooseKind(0);
        QTRY_VERIFY(!form->analogsLoading());
        QCOMPARE(rows(), QStringList({"100/10"}));
        QVERIFY(m_boxes.boxes.isEmpty());
    }

    // Escape while the analogs wait: the window goes at once, the answer is
    // not wanted, and when it comes it binds nothing and shows no box. Put
    // away by the hot key instead, the window keeps its panes: the answer
    // binds, without a box, and the rows are there at the next showing.
    // Rows the pharmacist moved to while the catalog's answer was on its way
    // stay, also when the showing before found the server away; the panes
    // then follow that product.
    void movesWhileTheCatalogWaitsStay() {
        grid::DBGrid *g = catalogGrid();
        test::setCurrentRow(g, 0);
        settle();
        const auto pressHotKey = [this] {
            return prog.platform().pressHotKey(form->workstation().mainHotKey());
        };
        QTest::keyClick(g, Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        // A showing whose connect Escape cut short leaves the catalog away.
        proxy->stall();
        QVERIFY(pressHotKey());
        QVERIFY(form->catalogLoading());
        QTest::keyClick(g, Qt::Key_Escape);
        // A connect still in its handshake is not cut: it ends at its own
        // time-out.
        QTRY_VERIFY_WITH_TIMEOUT(!form->catalogLoading(), 20000);
        QVERIFY(form->serverAway());

        for (const bool awayBefore : {true, false}) {
            QVERIFY(pressHotKey());
            QVERIFY(form->isVisible());
            QVERIFY(form->catalogLoading());
            QSignalSpy settled(&form->workstation(), &Workstation::productSettled);
            QTest::keyClick(g, Qt::Key_Down);
            QTest::keyClick(g, Qt::Key_Down);
            const int movedTo = awayBefore ? 2 : 4;
            QCOMPARE(test::currentRow(g), movedTo);
            const QString product = test::currentText(g, QStringLiteral("code"));
            proxy->resume();
            QTRY_VERIFY_WITH_TIMEOUT(!form->catalogLoading(), 10000);
            QVERIFY(!form->serverAway());
            QCOMPARE(test::currentRow(g), movedTo);
            QCOMPARE(test::currentText(g, QStringLiteral("code")), product);
            QTRY_VERIFY_WITH_TIMEOUT(!settled.isEmpty(), 5000);
            settle();
            QCOMPARE(settled.last().at(0).toString(), product);
            QCOMPARE(test::currentRow(g), movedTo);
            QVERIFY(m_boxes.boxes.isEmpty());
            // Put away by Escape with the server answering, then hung again.
            QTest::keyClick(g, Qt::Key_Escape);
            QVERIFY(!form->isVisible());
            proxy->stall();
        }
        proxy->resume();
    }

    void anAnswerAfterTheWindowWasPutAway() {
        chooseProduct(QStringLiteral("100"));
        QSignalSpy loads(analogs(), &db::Query::opened);
        proxy->stall();
        chooseKind(1);
        QVERIFY(form->analogsLoading());
        QTest::keyClick(control<grid::DBGrid>(form, "MainGrid"), Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        QVERIFY(!form->analogsLoading());
        QVERIFY(!loadingLabel()->isVisible());
        proxy->resume();
        workerCaughtUp();
        QCOMPARE(loads.size(), 0);
        QCOMPARE(test::rowCount(analogGrid()), 0);
        QVERIFY(m_boxes.boxes.isEmpty());

        QVERIFY(prog.platform().pressHotKey(form->workstation().mainHotKey()));
        QVERIFY(form->isVisible());
        QTRY_VERIFY(!form->catalogLoading());
        chooseProduct(QStringLiteral("100"));
        QCOMPARE(rows(), QStringList({"105/33"}));
        proxy->stall();
        chooseKind(0);
        QVERIFY(prog.platform().pressHotKey(form->workstation().mainHotKey()));
        QVERIFY(!form->isVisible());
        QVERIFY(form->analogsLoading());
        proxy->resume();
        QTRY_VERIFY_WITH_TIMEOUT(!form->analogsLoading(), 10000);
        QCOMPARE(rows(), QStringList({"102/60", "101/40", "101/90", "104/20", "102/0", "103/"}));
        QVERIFY(m_boxes.boxes.isEmpty());
    }
};

int main(int argc, char *argv[]) {
    Application app(argc, argv);
    Application::setQuitOnLastWindowClosed(false);
    TestAnalogs t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_analogs.moc"
