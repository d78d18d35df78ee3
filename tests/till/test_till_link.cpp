// The wish list ("+" on a product the pharmacy lacks, the notice) and the
// till link (a till's code opens its product) of the main window, against
// the private MariaDB, offscreen with the fake platform; message boxes are
// captured.
#include "CentralFixture.h"
#include "app/Workstation.h"
#include "Controls.h"
#include "GridRows.h"
#include "TestProgram.h"
#include "database/MemRecord.h"
#include "grid/DBGrid.h"
#include "grid/VertGrid.h"
#include "program/Program.h"
#include "ui/MessageBoxes.h"
#include "workers/watcher/ThreadQuery.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace tovirel;
using tovirel::test::CentralFixture;
using tovirel::test::ConfigKeys;
using tovirel::test::control;
using tovirel::test::TestProgram;

namespace {

// Pharmacy 12 holds Аскорбинка (with a price) and Валидол; Бинт only
// pharmacy 13 holds.
const char *kFixture = R"(
insert into products (code,name,code_mnn,recipe,devide,category) values
 ('10','Аскорбинка драже','','','',''),
 ('11','Бинт без партии','','','',''),
 ('12','Валидол','','Без рецепта','Нет','Сердечные');
insert into stock (apt_number,code_part,code,price,balance,dosage,expirationDate) values
 (12,'101','10',50,3,'',CURDATE() + INTERVAL 400 DAY),
 (13,'111','11',60,1,'',CURDATE() + INTERVAL 400 DAY),
 (12,'121','12',70.5,2,'60 мг','2027-03-31');
)";

} // namespace

class TestTillLink : public QObject {
    Q_OBJECT

    CentralFixture f;
    TestProgram prog;
    CapturingMessageBoxes &m_boxes = prog.boxes;
    // Both windows belong to m_program; these are plain pointers that dangle once
    // cleanupTestCase() has reset it.
    TMainForm *form = nullptr;
    TInfoSplash *splash = nullptr;

    grid::DBGrid *catalog() const { return control<grid::DBGrid>(form, "MainGrid"); }
    grid::DBGrid *batches() const { return control<grid::DBGrid>(form, "DBGridEh1"); }
    QTimer *catalogPause() const { return control<QTimer>(form, "Timer2"); }
    QString infoRow(const QString &label) const {
        return test::labelledText(
            control<grid::VertGrid>(prog.program().infoForm.get(), "DBVertGridEh1"), label);
    }
    // The catalog on the product, its pause stopped.
    void moveTo(const QString &code) {
        const int row = test::rowOf(catalog(), QStringLiteral("code"), code);
        QVERIFY2(row >= 0, qPrintable(code));
        test::setCurrentRow(catalog(), row);
        catalogPause()->stop();
    }
    // The catalog on the product and its batches in, once the pause has run
    // out and what follows it has come from the worker.
    void openProduct(const QString &code) {
        moveTo(code);
        test::runOut(form, "Timer2");
        QTRY_VERIFY(!form->batchesLoading() && !form->analogsLoading() &&
                    !form->openingProduct());
        catalogPause()->stop();
        QCOMPARE(test::currentText(batches(), QStringLiteral("code")), code);
    }
    static void press(QWidget *w) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_Plus, QStringLiteral("+"), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_Plus, QStringLiteral("+"), Qt::NoModifier);
    }
    // "+", and the entry's answer from the worker.
    void plus(QWidget *w) {
        press(w);
        QTRY_VERIFY(!form->addingRejection());
    }
    int entries(const QString &code) {
        return f.mysql
            .scalar(QStringLiteral("SELECT COUNT(*) FROM rejection WHERE code = '%1' AND apt = "
                                   "'12' AND add_date = CURDATE()")
                        .arg(code))
            .toInt();
    }
    // A till report, and the look-up's answer from the worker.
    void tillReport(const QString &tillCode) {
        form->workstation().newLinein1C(tillCode);
        QTRY_VERIFY(!form->lookingUpTillCode());
    }
    QString currentCode() const { return test::currentText(catalog(), QStringLiteral("code")); }

private slots:
    void initTestCase() {
        QVERIFY2(f.create(QStringLiteral("tilllink")), qPrintable(f.mysql.errorString()));
        QVERIFY2(f.mysql.runScript(QString::fromUtf8(kFixture)), qPrintable(f.mysql.errorString()));
        prog.writeConfig(test::counterKeys(f.settings()) +
                         // A till file that is not there yet: the watcher runs and waits for it.
                         ConfigKeys{{"DataBase", "tempTransaction", prog.filePath("till.sqlite")},
                                    {"DataBase", "timeout", "2"}});
        QVERIFY(prog.start());
        form = prog.mainForm();
        splash = prog.program().infoSplash.get();
        QVERIFY(form && splash);
        form->show();
        // The catalog comes from the worker, after the window.
        QTRY_VERIFY(!form->catalogLoading());
        QCOMPARE(test::rowCount(catalog()), 3);
        QVERIFY2(m_boxes.boxes.isEmpty(), qPrintable(m_boxes.boxes.value(0).text));
    }
    void init() { m_boxes.boxes.clear(); }
    void cleanupTestCase() { prog.stop(); }

    void theWatcherRunsWhenATillFileIsConfigured() {
        QVERIFY(form->workstation().tillWatcher());
        QVERIFY(form->workstation().tillWatcher()->isRunning());
        QCOMPARE(form->workstation().tillWatcher()->tillFile(), prog.filePath("till.sqlite"));
    }

    void theNoticeItsLabelsAndPlace() {
        QVERIFY(!splash->isVisible());
        QCOMPARE(splash->size(), QSize(402, 90));
        QVERIFY(splash->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(splash->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(control<QLabel>(splash, "Label1")->text(),
                 QStringLiteral("Отсутствующая позиция:"));
        QCOMPARE(control<QLabel>(splash, "Label3")->text(),
                 QStringLiteral("Добавлена в список желаемых"));
        QCOMPARE(control<QLabel>(splash, "Label1")->pos(), QPoint(16, 8));
        QCOMPARE(control<QLabel>(splash, "Label2")->pos(), QPoint(16, 33));
        QCOMPARE(control<QLabel>(splash, "Label3")->pos(), QPoint(16, 58));
        QCOMPARE(control<QLabel>(splash, "Label2")->font().pixelSize(), 16);
        QVERIFY(!control<QTimer>(splash, "Timer1")->isActive());
        QCOMPARE(control<QTimer>(splash, "Timer1")->interval(), 1500);
    }

    // "+" twice: two entries of the same code, pharmacy and day, the notice
    // twice; the second notice stays its own full time.
    void plusTwiceOnAProductWithoutStock() {
        openProduct("11");
        QVERIFY(test::currentText(batches(), QStringLiteral("price")).isEmpty());
        control<grid::DBGrid>(form, "MainGrid")->setFocus();
        QWidget *focused = QApplication::focusWidget();
        // Where the keyboard is as the notice comes up (the offscreen
        // platform of the tests activates every window shown a moment
        // later, which a real window manager does not do for this one).
        QWidget *focusAtNotice = nullptr;
        const auto watch = connect(&form->workstation(), &Workstation::wishListEntryAdded, this,
                                   [&] { focusAtNotice = QApplication::focusWidget(); });
        plus(control<grid::DBGrid>(form, "MainGrid"));
        disconnect(watch);
        QCOMPARE(entries("11"), 1);
        QVERIFY(splash->isVisible());
        QCOMPARE(control<QLabel>(splash, "Label2")->text(), QStringLiteral("Бинт без партии"));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(splash->pos(), QPoint(area.x() + (area.width() - 402) / 2,
                                       area.y() + (area.height() - 90) / 2));
        QVERIFY(prog.platform().raised.contains(splash));
        QCOMPARE(focusAtNotice, focused);

        QTest::qWait(1000);
        int remainingAtNotice = -1;
        const auto again = connect(&form->workstation(), &Workstation::wishListEntryAdded, this,
                                   [&] { remainingAtNotice = control<QTimer>(splash, "Timer1")->remainingTime(); });
        plus(control<grid::DBGrid>(form, "DBGridEh1")); // the nomenclature's "+" does the same
        disconnect(again);
        QCOMPARE(entries("11"), 2);
        QVERIFY2(remainingAtNotice > 1400, qPrintable(QString::number(remainingAtNotice)));
        QTest::qWait(700); // past the first notice's time
        QVERIFY(splash->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!splash->isVisible(), 1500);
        QVERIFY(m_boxes.boxes.isEmpty());
    }

    // The catalog moved from a product without stock to one with a price,
    // and "+" comes before that product's batches: in the pause before they
    // are asked, or while the server holds them. The batches on show are the
    // product's before, and say nothing of this one: no entry for either.
    void plusBeforeTheBatchesOfTheProductMovedToCame_data() {
        QTest::addColumn<bool>("serverHolds");
        QTest::newRow("in the pause") << false;
        QTest::newRow("the server holds the batches") << true;
    }
    void plusBeforeTheBatchesOfTheProductMovedToCame() {
        QFETCH(bool, serverHolds);
        openProduct("11");
        QVERIFY(form->catalog->FDQueryNomenklatura->text("price").isEmpty());
        const int withStock = entries("10"), without = entries("11");
        if (serverHolds)
            QVERIFY(f.mysql.exec("LOCK TABLES stock WRITE"));
        auto unlock = qScopeGuard([&] {
            if (serverHolds)
                f.mysql.exec("UNLOCK TABLES");
        });
        auto *grid = control<grid::DBGrid>(form, "MainGrid");
        grid->setFocus();
        form->catalog->FDQuery1->setCurrentRow(
            form->catalog->FDQuery1->find(QStringLiteral("code"), QStringLiteral("10")));
        if (serverHolds) {
            QTRY_VERIFY(form->catalog->batchesLoading());
        } else {
            QVERIFY(form->catalog->Timer2->isActive());
        }
        QCOMPARE(currentCode(), QStringLiteral("10"));
        plus(grid);
        plus(control<grid::DBGrid>(form, "DBGridEh1"));
        unlock.dismiss();
        if (serverHolds)
            QVERIFY(f.mysql.exec("UNLOCK TABLES"));
        QTRY_VERIFY(!form->catalog->batchesLoading() && !form->catalog->Timer2->isActive());
        QCOMPARE(entries("10"), withStock);
        QCOMPARE(entries("11"), without);
        QVERIFY(!splash->isVisible());
        QVERIFY(m_boxes.boxes.isEmpty());
        // Once its batches are there, "+" reads them: a price, no entry.
        QTRY_COMPARE(form->catalog->FDQueryNomenklatura->text("code"), QStringLiteral("10"));
        plus(grid);
        QCOMPARE(entries("10"), withStock);
    }

    void plusOnABatchWithAPriceDoesNothing() {
        openProduct("10");
        plus(control<grid::DBGrid>(form, "MainGrid"));
        plus(control<grid::DBGrid>(form, "DBGridEh1"));
        QCOMPARE(entries("10"), 0);
        QVERIFY(!splash->isVisible());
        QVERIFY(m_boxes.boxes.isEmpty());
    }

    void aFailedInsertShowsItsMessageAndNoNotice() {
        QVERIFY(f.mysql.exec("RENAME TABLE rejection TO rejection_away"));
        openProduct("11");
        plus(control<grid::DBGrid>(form, "MainGrid"));
        QVERIFY(f.mysql.exec("RENAME TABLE rejection_away TO rejection"));
        QCOMPARE(m_boxes.boxes.size(), 1);
        QCOMPARE(m_boxes.boxes[0].icon, MessageBoxes::Icon::Error);
        QVERIFY2(m_boxes.boxes[0].text.startsWith(QStringLiteral("Ошибка выполнения запроса\n\r")) &&
                     m_boxes.boxes[0].text.contains(QStringLiteral("rejection")),
                 qPrintable(m_boxes.boxes[0].text));
        QVERIFY(!splash->isVisible());
        QCOMPARE(entries("11"), 2);
    }

    // The server holds the entry past the read time-out (another session
    // holds the table, as a server that hangs would): the entry fails with
    // its box, is not stored when the server goes on, and the window works
    // on, its catalog shown and the next "+" stored once.
    void aPlusTheServerDoesNotAnswerIsNeitherStoredLaterNorStopsTheWindow() {
        openProduct("11");
        const int before = entries("11");
        const int rows = test::rowCount(catalog());
        QVERIFY(rows > 0);
        QVERIFY(f.mysql.exec("LOCK TABLES rejection WRITE"));
        plus(control<grid::DBGrid>(form, "MainGrid"));
        QVERIFY(f.mysql.exec("UNLOCK TABLES"));
        QCOMPARE(m_boxes.boxes.size(), 1);
        QVERIFY2(m_boxes.boxes[0].text.startsWith(QStringLiteral("Ошибка выполнения запроса\n\r")),
                 qPrintable(m_boxes.boxes[0].text));
        QVERIFY(!splash->isVisible());
        QTest::qWait(1500); // the server goes on with what it had been sent
        QCOMPARE(entries("11"), before);
        QCOMPARE(test::rowCount(catalog()), rows);
        QCOMPARE(currentCode(), QStringLiteral("11"));
        plus(control<grid::DBGrid>(form, "MainGrid"));
        QCOMPARE(entries("11"), before + 1);
        QCOMPARE(m_boxes.boxes.size(), 1);
        QVERIFY(splash->isVisible());
        splash->hide();
    }

    // "+" pressed again, and again, while the server holds the first entry
    // (the table locked by another session, for less than the time-out):
    // the window answers, and once the server goes on the entry is stored
    // once, with one notice.
    void plusPressedAgainWhileTheFirstWaitsIsStoredOnce() {
        openProduct("11");
        const int before = entries("11");
        QVERIFY(f.mysql.exec("LOCK TABLES rejection WRITE"));
        press(control<grid::DBGrid>(form, "MainGrid"));
        QVERIFY(form->addingRejection());
        QTest::qWait(300);
        press(control<grid::DBGrid>(form, "MainGrid"));
        press(control<grid::DBGrid>(form, "DBGridEh1"));
        QVERIFY(!splash->isVisible());
        QVERIFY(f.mysql.exec("UNLOCK TABLES"));
        QTRY_VERIFY(!form->addingRejection());
        QVERIFY(splash->isVisible());
        QCOMPARE(entries("11"), before + 1);
        QTest::qWait(300); // nothing else was on its way
        QCOMPARE(entries("11"), before + 1);
        QVERIFY(m_boxes.boxes.isEmpty());
        splash->hide();
    }

    // The first till report, what the till held at start, is ignored: here
    // the watcher found no file and said so at once. A later one moves the
    // catalog to the product rung up and opens it, whatever the catalog was on.
    void aTillReportOpensTheProductRungUp() {
        TInfoForm *info = prog.program().infoForm.get();
        info->hide();
        openProduct("10");
        QTRY_VERIFY(!form->workstation().firstRead());
        QVERIFY(form->tillProduct().isEmpty());
        QVERIFY(!info->isVisible());
        QCOMPARE(currentCode(), QStringLiteral("10"));

        tillReport("121");
        QCOMPARE(form->tillProduct(), QStringLiteral("12"));
        QCOMPARE(currentCode(), QStringLiteral("12"));
        // It opens when its batches have come from the worker.
        QTRY_VERIFY(info->isVisible());
        QCOMPARE(form->workstation().currentProduct(), QStringLiteral("12"));
        QCOMPARE(infoRow(QStringLiteral("Дозировка:")), QStringLiteral("60 мг"));
        QCOMPARE(infoRow(QStringLiteral("Категория:")), QStringLiteral("Сердечные"));
        QVERIFY(infoRow(QStringLiteral("Цена:")).endsWith(QStringLiteral(" руб.")));
        QVERIFY(infoRow(QStringLiteral("Цена:")).startsWith(QStringLiteral("70")));
        // The catalog's pause does not follow with another product.
        QVERIFY(!catalogPause()->isActive());
        QVERIFY(m_boxes.boxes.isEmpty());
    }

    // The till keeps the keyboard: the window a till report opens is kept
    // from activation (a window manager that activates what it maps would
    // take it otherwise) until the pharmacist clicks into it or opens a
    // product; the pharmacist's own opening never keeps it.
    void aTillReportKeepsTheDetailsFromActivation() {
        TInfoForm *info = prog.program().infoForm.get();
        const auto kept = [&] { return prog.platform().keptFromActivation.contains(info); };
        info->hide();
        form->workstation().newLinein1C("121");
        // It opens when its batches have come from the worker.
        QTRY_VERIFY(info->isVisible());
        QVERIFY(kept());
        QTest::mouseClick(control<grid::VertGrid>(info, "DBVertGridEh1")->viewport(), Qt::LeftButton,
                          {}, QPoint(4, 4));
        QVERIFY(!kept());

        form->workstation().newLinein1C("101");
        QTRY_VERIFY(kept());
        moveTo("12");
        QVERIFY(kept());
        QTest::keyClick(catalog(), Qt::Key_Return); // as a double click
        // It opens once its batches and the worker's link are there.
        QTRY_VERIFY(!form->batchesLoading() && !form->openingProduct());
        QVERIFY(info->isVisible());
        QVERIFY(!kept());
        // A click elsewhere after that changes nothing.
        QTest::mouseClick(control<grid::DBGrid>(form, "MainGrid")->viewport(), Qt::LeftButton, {},
                          QPoint(4, 4));
        QVERIFY(!kept());
    }

    void aTillCodeNoOwnBatchCarriesOpensNothing_data() {
        QTest::addColumn<QString>("tillCode");
        QTest::newRow("no batch at all") << "999";
        QTest::newRow("a batch of another pharmacy") << "111";
    }
    void aTillCodeNoOwnBatchCarriesOpensNothing() {
        QFETCH(QString, tillCode);
        TInfoForm *info = prog.program().infoForm.get();
        // A product found before is no longer the till's.
        form->OpenTillProduct(QStringLiteral("121"));
        QTRY_VERIFY(!form->lookingUpTillCode());
        QCOMPARE(form->tillProduct(), QStringLiteral("12"));
        // Its opening (the batches, then the worker's link) is over.
        QTRY_VERIFY(!form->batchesLoading() && !form->openingProduct());
        info->hide();
        openProduct("10");
        tillReport(tillCode);
        QVERIFY(form->tillProduct().isEmpty());
        QVERIFY(!info->isVisible());
        QCOMPARE(currentCode(), QStringLiteral("10"));
        QVERIFY(m_boxes.boxes.isEmpty());
    }

    // With the catalog closed (Escape, a lost link's close, never shown) the product
    // is looked up and its code kept; nothing opens and nothing is said.
    void aTillReportWithTheCatalogClosedOnlyKeepsTheCode() {
        TInfoForm *info = prog.program().infoForm.get();
        info->hide();
        if (!form->isVisible()) {
            form->show();
            QTRY_VERIFY(!form->catalogLoading());
        }
        QTest::keyClick(control<grid::DBGrid>(form, "MainGrid"), Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        QVERIFY(!form->workstation().central()->isOpen());
        tillReport("121");
        QCOMPARE(form->tillProduct(), QStringLiteral("12"));
        QVERIFY(!info->isVisible());
        QVERIFY2(m_boxes.boxes.isEmpty(), qPrintable(m_boxes.boxes.value(0).text));
        form->hide();
        form->show();
        // The catalog comes from the worker, after the window.
        QTRY_VERIFY(!form->catalogLoading());
        QCOMPARE(test::rowCount(catalog()), 3);
    }

    void aFailedTillLookUpIsShown() {
        QVERIFY(f.mysql.exec("RENAME TABLE stock TO stock_away"));
        tillReport("121");
        QVERIFY(f.mysql.exec("RENAME TABLE stock_away TO stock"));
        QCOMPARE(m_boxes.boxes.size(), 1);
        QVERIFY2(m_boxes.boxes[0].text.startsWith(QStringLiteral("Ошибка выполнения запроса\n\r")),
                 qPrintable(m_boxes.boxes[0].text));
    }

    // The server holds the look-up (another session holds stock, as a
    // server that hangs would): the report is taken at once and the window
    // answers; a second report while the first waits supersedes it. Once
    // the server goes on, the product rung up last is the one found: opened
    // quietly with the window up, only kept once Escape has put the window
    // away meanwhile. Held past the read time-out, the look-up's box.
    void aHeldTillLookUpHoldsNothingAndTheLastReportWins_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("window up") << false;
        QTest::newRow("Escape meanwhile") << true;
    }
    void aHeldTillLookUpHoldsNothingAndTheLastReportWins() {
        QFETCH(bool, escape);
        TInfoForm *info = prog.program().infoForm.get();
        const auto unlock = qScopeGuard([&] { f.mysql.exec("UNLOCK TABLES"); });
        info->hide();
        control<QTimer>(info, "Timer1")->stop();
        form->show();
        QTRY_VERIFY(!form->catalogLoading());
        openProduct("11");
        QVERIFY(f.mysql.exec("LOCK TABLES stock WRITE"));
        form->workstation().newLinein1C("101");
        QVERIFY(form->lookingUpTillCode());
        QTest::qWait(200);
        form->workstation().newLinein1C("121");
        QVERIFY(form->lookingUpTillCode());
        QTest::qWait(200);
        if (escape) {
            QTest::keyClick(catalog(), Qt::Key_Escape);
            QVERIFY(!form->isVisible());
        }
        QVERIFY(form->lookingUpTillCode());
        QCOMPARE(currentCode(), QStringLiteral("11"));
        QVERIFY(!info->isVisible());
        QVERIFY(m_boxes.boxes.isEmpty());
        QVERIFY(f.mysql.exec("UNLOCK TABLES"));
        QTRY_VERIFY(!form->lookingUpTillCode());
        QCOMPARE(form->tillProduct(), QStringLiteral("12"));
        if (escape) {
            QTest::qWait(500);
            QVERIFY(!info->isVisible());
            QCOMPARE(currentCode(), QStringLiteral("11"));
        } else {
            QTRY_VERIFY(info->isVisible());
            QCOMPARE(currentCode(), QStringLiteral("12"));
            QCOMPARE(form->workstation().currentProduct(), QStringLiteral("12"));
            QVERIFY(prog.platform().keptFromActivation.contains(info));
        }
        QVERIFY2(m_boxes.boxes.isEmpty(), qPrintable(m_boxes.boxes.value(0).text));

        // Past the link's read time-out (2 s here): the box, and the next
        // report goes through. (The details' own look-up of other
        // pharmacies, on the window's link, is not to wait for the lock.)
        info->hide();
        control<QTimer>(info, "Timer1")->stop();
        QVERIFY(f.mysql.exec("LOCK TABLES stock WRITE"));
        form->workstation().newLinein1C("101");
        QTRY_VERIFY_WITH_TIMEOUT(!m_boxes.boxes.isEmpty(), 30000);
        QVERIFY2(!form->lookingUpTillCode(), qPrintable(m_boxes.boxes[0].text));
        QCOMPARE(m_boxes.boxes.size(), 1);
        QVERIFY2(m_boxes.boxes[0].text.startsWith(QStringLiteral("Ошибка выполнения запроса\n\r")),
                 qPrintable(m_boxes.boxes[0].text));
        QCOMPARE(form->tillProduct(), QStringLiteral("12"));
        QVERIFY(f.mysql.exec("UNLOCK TABLES"));
        tillReport("101");
        QCOMPARE(form->tillProduct(), QStringLiteral("10"));
        QCOMPARE(m_boxes.boxes.size(), 1);
    }
};

QTEST_MAIN(TestTillLink)
#include "test_till_link.moc"
