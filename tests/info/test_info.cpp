// The position information panel, the detailed information window and the
// other pharmacies' stock window against the private MariaDB, offscreen with
// the fake platform; message boxes are captured. Products are opened as the
// pharmacist opens them, from the catalog. The program reaches the server
// through a proxy of the test's that can stop forwarding, as a hung server
// does.
#include "CentralFixture.h"
#include "Controls.h"
#include "GridRows.h"
#include "StallingProxy.h"
#include "TestProgram.h"
#include "app/OwnPharmacy.h"
#include "database/MemRecord.h"
#include "database/StatementRunner.h"
#include "grid/DBGrid.h"
#include "grid/VertGrid.h"
#include "platform/fake/FakePlatform.h"
#include "program/Program.h"
#include "settings/Session.h"
#include "ui/Application.h"
#include "ui/MessageBoxes.h"
#include "windows/Another.h"
#include "windows/Info.h"
#include "windows/Main.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace tovirel;
using tovirel::test::CentralFixture;
using tovirel::test::ConfigKeys;
using tovirel::test::control;
using tovirel::test::currentText;
using tovirel::test::rowOf;
using tovirel::test::StallingProxyThread;
using tovirel::test::TestProgram;

namespace {

const QString kOthers = QStringLiteral("Наличие в других:");
const QString kFound = QStringLiteral("Есть в других аптеках!!");
const QString kNone = QStringLiteral("В других аптеках отсутствует");
const QColor kYellow(0xFF, 0xE8, 0x78), kGreen(0xBE, 0xE8, 0x78);

// Pharmacy 12 is the own one: "Самара," its name's prefix, "север" its group.
// 20 has a one-character group, 30 a name without a comma. 99 holds stock but
// is missing from the list.
const char *kFixture = R"(
insert into apteki (code,name,nearest,phone) values
 (12,'Самара, ул. Ленина 12','север','11-11'),
 (13,'Сызрань, ул. Мира 1','север','13-13'),
 (18,'Безенчук, 3','север','18-18'),
 (14,'Самара, пр. Кирова 7','юг','14-14'),
 (19,'Самара, Авиаторов 1','юг','19-19'),
 (15,'Аптека Самара, Кирова','','15-15'),
 (16,'Тольятти, Мира 5','','16-16'),
 (20,'Отрадный, центр','Z',''),
 (21,'Кинель, 2','Z',''),
 (22,'Алексеевка, 1','',''),
 (30,'Аптека на Ленина','восток',''),
 (31,'Ясная, 1','восток',''),
 (32,'Березка, 2','','');
insert into mnn values ('00001','ибупрофен');
insert into products (code,name,code_mnn,recipe,devide,category,marketing,promoAction) values
 ('50','Нурофен','00001','Без рецепта','Нет','Анальгетики',NULL,'2+1'),
 ('51','Бинт','','','','',NULL,NULL),
 ('52','Валидол','','','','',NULL,NULL),
 ('53','Глицин','','','','',NULL,NULL),
 ('54','Димедрол','','','','',NULL,NULL),
 ('55','Ессентуки','','','','',NULL,NULL),
 ('56','Зеленка','','','','',NULL,NULL);
insert into stock (apt_number,code_part,code,price,balance,dosage,expirationDate,noncondition,
                   Manufacturer,adress) values
 (12,'501','50',1234.5,0,'200 мг','2027-01-31','','Рекитт','12-3;4-2'),
 (13,'502','50',1200,5,'','2027-01-31','','',NULL),
 (18,'503','50',1200,1,'','2027-01-31','','',NULL),
 (14,'504','50',1210,2,'','2027-01-31','','',NULL),
 (19,'505','50',1210,-1,'','2027-01-31','','',NULL),
 (15,'506','50',1220,3,'','2027-01-31','','',NULL),
 (16,'507','50',1230,4,'','2027-01-31','','',NULL),
 (99,'508','50',1240,6,'','2027-01-31','','',NULL),
 (12,'521','52',70,2,'','2027-01-31','','','1-1;'),
 (13,'522','52',71,1,'','2027-01-31','','',NULL),
 (12,'531','53',30,9,'','2027-01-31','','',';2-2'),
 (16,'532','53',31,1,'','2027-01-31','','',NULL),
 (14,'541','54',20,0,'','2027-01-31','','',NULL),
 (21,'551','55',40,1,'','2027-01-31','','',NULL),
 (22,'552','55',40,1,'','2027-01-31','','',NULL),
 (31,'561','56',15,1,'','2027-01-31','','',NULL),
 (32,'562','56',15,1,'','2027-01-31','','',NULL),
 (99,'563','56',15,1,'','2027-01-31','','',NULL);
)";

} // namespace

class TestInfo : public QObject {
    Q_OBJECT

    CentralFixture f;
    std::unique_ptr<StallingProxyThread> proxy;
    TestProgram prog;
    CapturingMessageBoxes &m_boxes = prog.boxes;
    TMainForm *form = nullptr;
    TInfoForm *info = nullptr;
    TAnotherApt *another = nullptr;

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
    // Until the nomenclature's pause has run out and the panes it refreshes
    // (the analogs, the shown details) have their answers.
    void panesFollowed() {
        QTRY_VERIFY_WITH_TIMEOUT(!control<QTimer>(form, "Timer3")->isActive() &&
                                     !form->analogsLoading() && !form->openingProduct(),
                                 3000);
    }
    // The look-up of code, until its answer is in.
    void lookUp(const QString &code) {
        info->FindinAnotherApt(code);
        QTRY_VERIFY(!info->lookingUp());
    }
    // Moves the catalog to a product and opens it as Enter does.
    void openProduct(const QString &code) {
        const int row = rowOf(catalog(), QStringLiteral("code"), code);
        QVERIFY2(row >= 0, qPrintable(code));
        test::setCurrentRow(catalog(), row);
        control<grid::DBGrid>(form, "MainGrid")->setFocus();
        QTest::keyClick(control<grid::DBGrid>(form, "MainGrid"), Qt::Key_Return);
        // The batches come from the worker; the product opens with them,
        // once the worker's link has said it is there.
        QTRY_VERIFY(!form->batchesLoading() && !form->openingProduct());
        QCOMPARE(currentText(batches(), QStringLiteral("code")), code);
    }
    grid::DBGrid *catalog() { return control<grid::DBGrid>(form, "MainGrid"); }
    grid::DBGrid *batches() { return control<grid::DBGrid>(form, "DBGridEh1"); }
    grid::DBGrid *others() { return control<grid::DBGrid>(another, "AnotherAptGrid"); }
    grid::VertGrid *record() { return control<grid::VertGrid>(info, "DBVertGridEh1"); }
    QTimer *lookUpDelay() { return control<QTimer>(info, "Timer1"); }
    QString row(const QString &label) { return test::labelledText(record(), label); }
    // A click on the detailed window's row labelled label.
    void clickRow(const QString &label) {
        grid::VertGrid *g = record();
        const QRect r = g->visualRect(g->model()->index(test::labelledRow(g, label), 0));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
    }
    // The pharmacies of the last look-up, in the order the window lists them;
    // one missing from the pharmacy list shows no name.
    QStringList pharmacies() {
        QStringList names;
        for (const QString &name : test::columnTexts(others(), QStringLiteral("Аптека")))
            names << (name.isEmpty() ? QStringLiteral("<missing>") : name);
        return names;
    }
    grid::CellParams paramsOf(const QString &pharmacy, int column = 1) {
        const int r = pharmacies().indexOf(pharmacy);
        return control<grid::DBGrid>(another, "AnotherAptGrid")
            ->datasetModel()
            ->cellParams(r, column);
    }
    // Until the pending look-up has run and its answer is in.
    void waitForLookUp() {
        QTRY_VERIFY_WITH_TIMEOUT(!lookUpDelay()->isActive() && !info->lookingUp(), 3000);
    }
    void becomePharmacy(const QString &number) {
        form->workstation().session().setAptNumber(number);
        QCOMPARE(form->workstation().session().AptNumber(), number);
    }

private slots:
    void initTestCase() {
        QVERIFY2(f.create(QStringLiteral("info")), qPrintable(f.mysql.errorString()));
        QVERIFY2(f.mysql.runScript(QString::fromUtf8(kFixture)), qPrintable(f.mysql.errorString()));
        proxy = std::make_unique<StallingProxyThread>(f.settings().server, f.settings().port);
        QVERIFY(proxy->listening());
        writeConfig();
        QVERIFY(prog.start());
        form = prog.mainForm();
        info = prog.program().infoForm.get();
        another = prog.program().anotherApt.get();
        QVERIFY(form && info && another);
        // Never shown since start, with the server hung: an empty catalog
        // opens nothing and asks nothing.
        proxy->stall();
        form->GetPrepInfo(QStringLiteral("50"), false);
        QVERIFY(!form->openingProduct());
        QVERIFY(!info->isVisible());
        proxy->resume();
        // The workstation's own format is Russian here as where none is set.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    void init() {
        m_boxes.boxes.clear();
        becomePharmacy(QStringLiteral("12"));
        if (!form->isVisible())
            form->show();
        // A test that closed the connection left the catalog empty.
        // Every showing opens the catalog; it comes from the worker, after the call.
        form->FormShow();
        QTRY_VERIFY(!form->catalogLoading());
        if (!form->workstation().pharmacies()->isOpen())
            form->workstation().pharmacies()->open();
        QVERIFY(test::rowCount(catalog()) > 0);
    }
    void cleanup() {
        // A test that failed while the server hung leaves it answering.
        proxy->resume();
        lookUpDelay()->stop();
        info->hide();
        another->hide();
    }
    void cleanupTestCase() {
        prog.stop();
        proxy.reset();
    }

    void windowsStartHiddenWithAnEmptyRecord() {
        QVERIFY(!info->isVisible());
        QVERIFY(!another->isVisible());
        QCOMPARE(info->windowTitle(), QStringLiteral("Подробная информация"));
        QCOMPARE(another->windowTitle(), QStringLiteral("Остатки других аптек"));
        // The rows in their order, every value empty.
        const QStringList labels = {
            "Категория:",     "Дозировка:",  "Цена:",    "Остаток:", kOthers,     "Рецептурный:",
            "Срок годности:", "Некондиция:", "Деление:", "Акция:",   "Маркетинг:"};
        QAbstractItemModel *model = control<grid::VertGrid>(info, "DBVertGridEh1")->model();
        QCOMPARE(model->rowCount(), labels.size());
        for (int r = 0; r < labels.size(); ++r) {
            QCOMPARE(model->headerData(r, Qt::Vertical).toString(), labels[r]);
            QVERIFY(model->index(r, 0).data().toString().isEmpty());
            QVERIFY(!(model->flags(model->index(r, 0)) & Qt::ItemIsEditable));
        }
        QCOMPARE(control<grid::VertGrid>(info, "DBVertGridEh1")->labelWidth(), 140);
    }

    // A batch with a balance of 0 and a price that the record cuts, in the
    // panel and the detailed window; the other pharmacies' row is empty on
    // the very first product until the look-up has run.
    void aBatchWithBalanceZero() {
        openProduct(QStringLiteral("50"));
        QCOMPARE(control<QLabel>(form, "BalanceLabel")->text(), QStringLiteral("0 шт."));
        QCOMPARE(control<QLabel>(form, "PriceLabel")->text(), QStringLiteral("1234,5 руб."));
        QCOMPARE(control<QLabel>(form, "Label4")->text(), QStringLiteral("Рекитт"));
        QCOMPARE(control<QLabel>(form, "Label6")->text(),
                 QStringLiteral("Шкаф № 12    Полка № 3\n\rВитрина № 4    Полка № 2"));
        QCOMPARE(control<QLabel>(form, "Label6")->palette().color(QPalette::WindowText),
                 QColor(0, 0, 255));
        QVERIFY(control<QLabel>(form, "Label6")->font().bold());
        QCOMPARE(control<QLabel>(form, "Label8")->text(), QStringLiteral("ибупрофен"));

        QVERIFY(info->isVisible());
        QCOMPARE(form->workstation().currentProduct(), QStringLiteral("50"));
        QCOMPARE(row("Остаток:"), QStringLiteral("Нет в наличии"));
        QCOMPARE(row("Цена:"), QStringLiteral("1234,5 руб")); // 10 characters
        QCOMPARE(row("Срок годности:"), QStringLiteral("31.01.2027"));
        QCOMPARE(row("Дозировка:"), QStringLiteral("200 мг"));
        QCOMPARE(row("Рецептурный:"), QStringLiteral("Без рецепта"));
        QCOMPARE(row("Деление:"), QStringLiteral("Нет"));
        QCOMPARE(row("Категория:"), QStringLiteral("Анальгетики"));
        QCOMPARE(row("Акция:"), QStringLiteral("2+1"));
        QVERIFY(row(kOthers).isEmpty());
        QVERIFY(lookUpDelay()->isActive());
        // Against the main window's right edge, as high as it.
        const QRect main = form->frameGeometry();
        QCOMPARE(info->frameGeometry().topLeft(), QPoint(main.x() + main.width() - 2, main.y()));
        QCOMPARE(info->frameGeometry().height(), main.height());

        QTRY_COMPARE_WITH_TIMEOUT(row(kOthers), kFound, 3000);
        QCOMPARE(another->windowTitle(), QStringLiteral("Остатки других аптек: Нурофен"));
    }

    void aProductWithoutABatch() {
        openProduct(QStringLiteral("52")); // something in the row first
        waitForLookUp();
        openProduct(QStringLiteral("51"));
        QCOMPARE(control<QLabel>(form, "BalanceLabel")->text(), QStringLiteral(" шт."));
        QCOMPARE(control<QLabel>(form, "PriceLabel")->text(), QStringLiteral(" руб."));
        QVERIFY(control<QLabel>(form, "Label6")->text().isEmpty());
        QCOMPARE(row("Остаток:"), QStringLiteral("Нет в наличии"));
        QCOMPARE(row("Цена:"), QStringLiteral(" руб."));
        QVERIFY(row("Срок годности:").isEmpty());
        waitForLookUp();
        QCOMPARE(row(kOthers), kNone);
        // Nothing to open then.
        clickRow(kOthers);
        QVERIFY(info->isVisible());
        QVERIFY(!another->isVisible());
    }

    // The timer is not put off by later fills: one look-up, 1.5 s after the
    // first product, for the product shown then. (The nomenclature's pause
    // refills the shown window once more after the last product, and that
    // fill may start another look-up, for the same product.)
    void threeProductsWithinTheDelayRunOneLookUp() {
        openProduct(QStringLiteral("51"));
        waitForLookUp();
        QCOMPARE(row(kOthers), kNone);
        QStringList lookedUp;
        const auto spy = connect(others()->dataset(), &db::Query::opened, this,
                                 [&] { lookedUp << form->workstation().currentProduct(); });
        auto disconnect = qScopeGuard([&] { QObject::disconnect(spy); });
        openProduct(QStringLiteral("52"));
        QTest::qWait(1000);
        openProduct(QStringLiteral("53"));
        openProduct(QStringLiteral("54"));
        QVERIFY(lookUpDelay()->isActive());
        QVERIFY2(lookUpDelay()->remainingTime() < 1000,
                 qPrintable(QString::number(lookUpDelay()->remainingTime())));
        // Until it fires the row keeps the previous product's text.
        QCOMPARE(row(kOthers), kNone);
        QTRY_COMPARE_WITH_TIMEOUT(lookedUp, QStringList{QStringLiteral("54")}, 3000);
        QCOMPARE(row(kOthers), kFound); // pharmacy 14 holds it, with a balance of 0
        QCOMPARE(pharmacies(), QStringList{QStringLiteral("Самара, пр. Кирова 7")});
        QCOMPARE(currentText(others(), QStringLiteral("Ост.")), QStringLiteral("0"));
        QCOMPARE(another->windowTitle(), QStringLiteral("Остатки других аптек: Димедрол"));
        QTest::qWait(1700);
        QVERIFY(!lookedUp.contains(QStringLiteral("52")) &&
                !lookedUp.contains(QStringLiteral("53")));
    }

    // Own group by name, then the own name's prefix by name, then the rest
    // (a pharmacy missing from the list has no name and comes first there);
    // the own group green and bold, the prefix anywhere in a name yellow.
    void theOrderAndColoursOfTheOtherPharmacies() {
        lookUp(QStringLiteral("50"));
        const QStringList expected = {
            "Безенчук, 3", "Сызрань, ул. Мира 1",   "Самара, Авиаторов 1", "Самара, пр. Кирова 7",
            "<missing>",   "Аптека Самара, Кирова", "Тольятти, Мира 5"};
        QCOMPARE(pharmacies(), expected);
        for (const QString &p : {expected[0], expected[1]}) {
            QCOMPARE(paramsOf(p).background, kGreen);
            QVERIFY(paramsOf(p).bold);
            QCOMPARE(paramsOf(p, 5).background, kGreen); // the whole row
        }
        for (const QString &p : {expected[2], expected[3], expected[5]}) {
            QCOMPARE(paramsOf(p).background, kYellow);
            QVERIFY(!paramsOf(p).bold);
        }
        for (const QString &p : {expected[4], expected[6]})
            QVERIFY(!paramsOf(p).background.isValid());
        // A negative balance is listed like any other.
        QCOMPARE(test::cellText(others(), pharmacies().indexOf(expected[2]), QStringLiteral("Ост.")),
                 QStringLiteral("-1"));
    }

    void aOneCharacterGroupIsFirstButNotGreen() {
        becomePharmacy(QStringLiteral("20"));
        QCOMPARE(form->workstation().ownName(), QStringLiteral("Отрадный, центр"));
        lookUp(QStringLiteral("55"));
        QCOMPARE(pharmacies(), (QStringList{"Кинель, 2", "Алексеевка, 1"}));
        QVERIFY(!paramsOf(QStringLiteral("Кинель, 2")).background.isValid());
        QVERIFY(!paramsOf(QStringLiteral("Кинель, 2")).bold);
    }

    // The pattern is "%" alone: every named pharmacy outside the own group
    // falls into the second group, one without a name behind it; no yellow.
    void anOwnNameWithoutAComma() {
        becomePharmacy(QStringLiteral("30"));
        lookUp(QStringLiteral("56"));
        QCOMPARE(others()->dataset()->connection(), form->workstation().central());
        QCOMPARE(pharmacies(), (QStringList{"Ясная, 1", "Березка, 2", "<missing>"}));
        QCOMPARE(paramsOf(QStringLiteral("Ясная, 1")).background, kGreen);
        QVERIFY(!paramsOf(QStringLiteral("Березка, 2")).background.isValid());
    }

    // Escape closes the connection and with it the pharmacy list; the own
    // name and group are kept, so the order and the colours stay.
    void theOwnPharmacyIsKeptWhileTheListIsClosed() {
        form->workstation().central()->close();
        QVERIFY(!form->workstation().pharmacies()->isOpen());
        QCOMPARE(form->workstation().ownName(), QStringLiteral("Самара, ул. Ленина 12"));
        QCOMPARE(form->workstation().ownNearest(), QStringLiteral("север"));
        lookUp(QStringLiteral("50"));
        QCOMPARE(pharmacies().mid(0, 4),
                 (QStringList{"Безенчук, 3", "Сызрань, ул. Мира 1", "Самара, Авиаторов 1",
                              "Самара, пр. Кирова 7"}));
        QCOMPARE(paramsOf(QStringLiteral("Безенчук, 3")).background, kGreen);
    }

    void theTableLayout() {
        another->resize(594, 440);
        lookUp(QStringLiteral("50"));
        another->FormatTable();
        grid::DBGrid *g = control<grid::DBGrid>(another, "AnotherAptGrid");
        QVERIFY(g->isColumnHidden(0));
        QVERIFY(g->isColumnHidden(4));
        for (int c : {1, 2, 3, 5})
            QVERIFY(!g->isColumnHidden(c));
        const int w = g->width();
        QCOMPARE(g->columnWidth(1), int(std::nearbyint(0.53 * w)));
        QCOMPARE(g->columnWidth(2), int(std::nearbyint(0.08 * w)));
        QCOMPARE(g->columnWidth(3), int(std::nearbyint(0.09 * w)));
        QCOMPARE(g->columnWidth(5), int(std::nearbyint(0.25 * w)));
        QVERIFY(g->columnWordWrap(1) && g->columnWordWrap(5) && !g->columnWordWrap(2));
        QVERIFY(g->rowHeight(0) >= 2 * g->fontMetrics().height());
        QCOMPARE(g->verticalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
        // Numbers in the regional format: 1210 and 1234,5 as they stand.
        QCOMPARE(
            g->model()->index(pharmacies().indexOf("Самара, Авиаторов 1"), 3).data().toString(),
            QStringLiteral("1210"));
        // Any change of size lays the columns out again.
        another->resize(700, 500);
        QTRY_COMPARE(g->columnWidth(1), int(std::nearbyint(0.53 * g->width())));
        QCOMPARE(g->selectionBehavior(), QAbstractItemView::SelectItems);
    }

    // A click on the other pharmacies' row swaps the windows; Escape swaps
    // them back. Other rows do nothing.
    void clickingTheOtherPharmaciesRowOpensTheirList() {
        openProduct(QStringLiteral("52"));
        waitForLookUp();
        QCOMPARE(row(kOthers), kFound);
        clickRow(QStringLiteral("Цена:"));
        QVERIFY(info->isVisible());
        QVERIFY(!another->isVisible());
        clickRow(kOthers);
        QVERIFY(!info->isVisible());
        QVERIFY(another->isVisible());
        QCOMPARE(another->frameGeometry().topLeft(), info->frameGeometry().topLeft());
        QCOMPARE(pharmacies(), QStringList{QStringLiteral("Сызрань, ул. Мира 1")});
        QTest::keyClick(control<grid::DBGrid>(another, "AnotherAptGrid"), Qt::Key_Escape);
        QVERIFY(!another->isVisible());
        QVERIFY(info->isVisible());
        QTest::keyClick(control<grid::VertGrid>(info, "DBVertGridEh1"), Qt::Key_Escape);
        QVERIFY(!info->isVisible());
        // Closing by the frame only hides; the detailed window stays hidden.
        another->show();
        QVERIFY(another->close());
        QVERIFY(!another->isVisible());
        QVERIFY(!info->isVisible());
    }

    // The statement fails: the general error report, once; the record keeps
    // what it showed.
    void aFailingLookUpLeavesTheRow() {
        openProduct(QStringLiteral("52"));
        waitForLookUp();
        QCOMPARE(row(kOthers), kFound);
        openProduct(QStringLiteral("51"));
        QVERIFY(f.mysql.exec(QStringLiteral("rename table apteki to apteki_away")));
        waitForLookUp();
        QVERIFY(f.mysql.exec(QStringLiteral("rename table apteki_away to apteki")));
        QVERIFY(!lookUpDelay()->isActive());
        QCOMPARE(m_boxes.boxes.size(), 1);
        QCOMPARE(m_boxes.boxes[0].icon, MessageBoxes::Icon::Error);
        QVERIFY2(m_boxes.boxes[0].text.contains(QStringLiteral("apteki")),
                 qPrintable(m_boxes.boxes[0].text));
        QCOMPARE(row(kOthers), kFound);
        QVERIFY(!record()->record()->isEditing());
    }

    // The detailed window follows the lists while it is shown.
    void movingInTheCatalogRefillsTheShownWindow() {
        openProduct(QStringLiteral("50"));
        test::setCurrentRow(catalog(), rowOf(catalog(), QStringLiteral("code"), "53"));
        QTRY_COMPARE_WITH_TIMEOUT(form->workstation().currentProduct(), QStringLiteral("53"), 2000);
        QCOMPARE(row("Цена:"), QStringLiteral("30 руб."));
        QCOMPARE(control<QLabel>(form, "Label6")->text(),
                 QStringLiteral("Витрина № 2    Полка № 2"));
        // Hidden, it is left alone.
        info->hide();
        test::setCurrentRow(catalog(), rowOf(catalog(), QStringLiteral("code"), "52"));
        QTRY_COMPARE_WITH_TIMEOUT(currentText(batches(), QStringLiteral("code")),
                                  QStringLiteral("52"), 2000);
        QCOMPARE(form->workstation().currentProduct(), QStringLiteral("53"));
        QVERIFY(!info->isVisible());
        QCOMPARE(control<QLabel>(form, "Label6")->text(), QStringLiteral("Шкаф № 1    Полка № 1"));
    }

    // An analog opened from an empty analogs list: empty values. The chain
    // here links no product to another.
    void anAnalogFromAnEmptyList() {
        openProduct(QStringLiteral("50"));
        panesFollowed();
        QCOMPARE(test::rowCount(control<grid::DBGrid>(form, "AnalogGrid")), 0);
        form->GetPrepInfo(QStringLiteral("50"), true);
        QTRY_VERIFY(!form->openingProduct());
        QCOMPARE(row("Остаток:"), QStringLiteral("Нет в наличии"));
        QCOMPARE(row("Цена:"), QStringLiteral(" руб."));
        QVERIFY(row("Дозировка:").isEmpty());
    }

    void noPharmacyConfiguredOpensNothing() {
        openProduct(QStringLiteral("52"));
        info->hide();
        lookUpDelay()->stop();
        becomePharmacy(QStringLiteral("0"));
        form->GetPrepInfo(QStringLiteral("53"), false);
        QVERIFY(!form->openingProduct());
        workerCaughtUp();
        QVERIFY(!info->isVisible());
        QCOMPARE(form->workstation().currentProduct(), QStringLiteral("52"));
        QVERIFY(!lookUpDelay()->isActive());
    }

    // The look-up waits on a hung server: the window answers, Escape hides
    // it at once, and the answer that comes afterwards binds nothing and
    // shows no box; the record keeps the text it had.
    void aLookUpOnAHungServerAndEscape() {
        openProduct(QStringLiteral("52"));
        waitForLookUp();
        QCOMPARE(row(kOthers), kFound);
        openProduct(QStringLiteral("51"));
        panesFollowed();
        proxy->stall();
        QTRY_VERIFY_WITH_TIMEOUT(info->lookingUp(), 3000);
        QCOMPARE(row(kOthers), kFound);
        QTest::keyClick(control<grid::VertGrid>(info, "DBVertGridEh1"), Qt::Key_Escape);
        QVERIFY(!info->isVisible());
        QVERIFY(!info->lookingUp());
        proxy->resume();
        workerCaughtUp();
        QCOMPARE(row(kOthers), kFound);
        QCOMPARE(pharmacies(), QStringList{QStringLiteral("Сызрань, ул. Мира 1")});
        QVERIFY(m_boxes.boxes.isEmpty());
    }

    // Another product shown while the look-up waits: the answer is not its
    // own and binds nothing; the look-up that the new product's fill starts
    // gives its answer.
    void aLookUpForAProductNoLongerShown() {
        openProduct(QStringLiteral("52"));
        waitForLookUp();
        openProduct(QStringLiteral("51"));
        panesFollowed();
        proxy->stall();
        QTRY_VERIFY_WITH_TIMEOUT(info->lookingUp(), 3000);
        form->workstation().openProduct(QStringLiteral("53"), {});
        QVERIFY(lookUpDelay()->isActive());
        proxy->resume();
        workerCaughtUp();
        QCOMPARE(row(kOthers), kFound);
        QCOMPARE(pharmacies(), QStringList{QStringLiteral("Сызрань, ул. Мира 1")});
        waitForLookUp();
        QCOMPARE(pharmacies(), QStringList{QStringLiteral("Тольятти, Мира 5")});
        QVERIFY(m_boxes.boxes.isEmpty());
    }

    // An opening that waits behind a hung statement, and the main window put
    // away by Escape: both windows go at once, and nothing opens when the
    // server answers again.
    void anOpeningWaitingWhenTheMainWindowIsPutAway() {
        openProduct(QStringLiteral("52"));
        waitForLookUp();
        panesFollowed();
        proxy->stall();
        info->FindinAnotherApt(QStringLiteral("50"));
        form->GetPrepInfo(QStringLiteral("53"), false);
        QVERIFY(info->lookingUp() && form->openingProduct());
        QTest::keyClick(control<grid::DBGrid>(form, "MainGrid"), Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        QVERIFY(!info->isVisible());
        QVERIFY(!info->lookingUp() && !form->openingProduct());
        proxy->resume();
        workerCaughtUp();
        QVERIFY(!info->isVisible());
        QCOMPARE(form->workstation().currentProduct(), QStringLiteral("52"));
        // The link closed with the window, and the list with it; the answer
        // (seven pharmacies) did not fill it again.
        QCOMPARE(test::rowCount(others()), 0);
        QVERIFY(m_boxes.boxes.isEmpty());
    }
};

int main(int argc, char *argv[]) {
    Application app(argc, argv);
    Application::setQuitOnLastWindowClosed(false);
    TestInfo t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_info.moc"
