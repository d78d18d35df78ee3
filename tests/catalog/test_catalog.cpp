// The catalog and nomenclature panes of the main window against the private
// MariaDB, offscreen with the fake platform; message boxes are captured.
#include "CentralFixture.h"
#include "database/CentralConnection.h"
#include "database/StatementRunner.h"
#include "Controls.h"
#include "GridRows.h"
#include "TestMysql.h"
#include "TestProgram.h"
#include "database/CentralConnection.h"
#include "logic/Contrast.h"
#include "looks/Looks.h"
#include "program/Program.h"
#include "ui/Application.h"
#include "ui/MessageBoxes.h"

#include <QAbstractItemModelTester>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace tovirel;
using tovirel::grid::CellParams;
using tovirel::test::CentralFixture;
using tovirel::test::ConfigKeys;
using tovirel::test::cellText;
using tovirel::test::control;
using tovirel::test::currentRow;
using tovirel::test::currentText;
using tovirel::test::rowCount;
using tovirel::test::TestProgram;

namespace {

const QString kName = QStringLiteral("Наименование");

// The tests compare these exactly, both with the model's cell parameters and with single pixels of
// a grabbed image, so a shade that is off by one fails.
const QColor kBlue(0x33, 0xCC, 0xFF), kGreen(0x75, 0xFF, 0xB8), kGrey(0xDC, 0xDC, 0xDC),
    kLilac(0xA0, 0xA0, 0xF0), kPink(0xF6, 0x82, 0xE3), kRed(0xFF, 0x60, 0x60);

// One product per colour rule, each with one batch in pharmacy 12 unless
// said otherwise; srok is 180 days.
const char *kFixture = R"(
insert into mnn values ('00001','парацетамол');
insert into products (code,name,code_mnn,marketing,promoAction) values
 ('10','Аскорбинка драже','',NULL,NULL),
 ('11','Бинт без партии','',NULL,NULL),
 ('12','Валидол две партии','00001',NULL,NULL),
 ('13','Глицин цена ноль','',NULL,NULL),
 ('14','Димедрол ноль и минус','',NULL,NULL),
 ('15','Ессентуки срок ровно','',NULL,NULL),
 ('16','Жаропонижающее срок меньше','',NULL,NULL),
 ('17','Зеленка маркетинг','','скидка 5%',NULL),
 ('18','Йод маркетинг пробел','',' ',NULL),
 ('19','Календула акция','',NULL,'2+1'),
 ('20','Корвалол акция и маркетинг','','скидка','2+1'),
 ('21','Левомеколь акция без партии','',NULL,'2+1'),
 ('22','ПАРАцетамол таб.','00001',NULL,NULL),
 ('23','парацетамол сироп','00001',NULL,NULL),
 ('24','Пенталгин','',NULL,NULL);
insert into stock (apt_number,code_part,code,price,balance,expirationDate) values
 (12,'101','10',50,3,CURDATE() + INTERVAL 400 DAY),
 (13,'111','11',60,1,CURDATE() + INTERVAL 400 DAY),
 (12,'121','12',70,2,CURDATE() + INTERVAL 400 DAY),
 (12,'122','12',75,1,CURDATE() + INTERVAL 30 DAY),
 (12,'131','13',0,5,CURDATE() + INTERVAL 400 DAY),
 (12,'141','14',0,-1,CURDATE() + INTERVAL 400 DAY),
 (12,'151','15',10,1,CURDATE() + INTERVAL 180 DAY),
 (12,'161','16',10,1,CURDATE() + INTERVAL 179 DAY),
 (12,'171','17',10,1,CURDATE() + INTERVAL 400 DAY),
 (12,'181','18',10,1,CURDATE() + INTERVAL 400 DAY),
 (12,'191','19',10,1,CURDATE() + INTERVAL 400 DAY),
 (12,'201','20',10,1,CURDATE() + INTERVAL 400 DAY),
 (12,'221','22',10,1,CURDATE() + INTERVAL 400 DAY);
)";

} // namespace

class TestCatalog : public QObject {
    Q_OBJECT

    CentralFixture f;
    TestProgram prog;
    CapturingMessageBoxes &m_boxes = prog.boxes;
    // Points into m_program, which owns the window; it dangles once cleanupTestCase() has reset
    // the program.
    TMainForm *form = nullptr;

    // Makes a product current in the catalog and loads its batches.
    void openProduct(const QString &code) {
        const int row = test::rowOf(catalog(), QStringLiteral("code"), code);
        QVERIFY2(row >= 0, qPrintable(code));
        test::setCurrentRow(catalog(), row);
        QCOMPARE(currentText(catalog(), QStringLiteral("code")), code);
        // The pause runs out now; the batches and what follows them come
        // from the worker.
        test::runOut(form, "Timer2");
        QTRY_VERIFY(!form->batchesLoading() && !form->analogsLoading() &&
                    !form->openingProduct());
        QCOMPARE(currentText(batches(), QStringLiteral("code")), code);
    }
    grid::DBGrid *catalog() const { return control<grid::DBGrid>(form, "MainGrid"); }
    grid::DBGrid *batches() const { return control<grid::DBGrid>(form, "DBGridEh1"); }
    // Shows the window and waits for the worker's answer: the catalog
    // comes after the window.
    bool showForm() {
        form->show();
        return QTest::qWaitFor([&] { return !form->catalogLoading(); }, 15000);
    }
    QImage gridImage(grid::DBGrid *g) { return g->viewport()->grab().toImage(); }
    // Typed characters as the keyboard sends them (QTest::keyClicks knows ASCII only).
    static void type(QWidget *w, const QString &text) {
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Press, w, Qt::Key(0), QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, w, Qt::Key(0), QString(c), Qt::NoModifier);
        }
    }

private slots:
    void initTestCase() {
        QVERIFY2(f.create(QStringLiteral("catalog")), qPrintable(f.mysql.errorString()));
        QVERIFY2(f.mysql.runScript(QString::fromUtf8(kFixture)), qPrintable(f.mysql.errorString()));
        prog.writeConfig(test::counterKeys(f.settings()) + ConfigKeys{{"Apteka", "srok", "180"}});
        QVERIFY(prog.start());
        form = prog.mainForm();
        m_boxes.boxes.clear();
    }
    void init() {
        m_boxes.boxes.clear();
        if (!form->isVisible())
            QVERIFY(showForm());
    }
    void cleanupTestCase() { prog.stop(); }

    void showingLoadsAndLaysOutTheCatalog() {
        QVERIFY2(m_boxes.boxes.isEmpty(),
                 m_boxes.boxes.isEmpty() ? "" : qPrintable(m_boxes.boxes.first().text));
        QCOMPARE(rowCount(catalog()), 15);
        QCOMPARE(control<grid::DBGrid>(form, "MainGrid")->model()->rowCount(), 15);
        QCOMPARE(form->focusWidget(), control<grid::DBGrid>(form, "MainGrid"));
        QCOMPARE(cellText(catalog(), 0, QStringLiteral("Наименование")),
                 QStringLiteral("Аскорбинка драже"));
        for (int i = 0; i < 7; ++i)
            QCOMPARE(control<grid::DBGrid>(form, "MainGrid")->isColumnHidden(i), i != 1);
        const int w = control<grid::DBGrid>(form, "MainGrid")->width();
        QCOMPARE(control<grid::DBGrid>(form, "MainGrid")->columnWidth(1),
                 int(std::nearbyint(0.868 * w)));
        // The current cell stands in the name column, so the arrows move.
        QCOMPARE(control<grid::DBGrid>(form, "MainGrid")->currentIndex().column(), 1);
        QCOMPARE(currentRow(catalog()), 0);
        QTest::keyClick(control<grid::DBGrid>(form, "MainGrid"), Qt::Key_Down);
        QCOMPARE(currentRow(catalog()), 1);
        QTest::keyClick(control<grid::DBGrid>(form, "MainGrid"), Qt::Key_Up);
        QCOMPARE(currentRow(catalog()), 0);
        control<QTimer>(form, "Timer2")->stop();
        // The catalog's own colours: marketing blue, promotion wins over it.
        auto *model = control<grid::DBGrid>(form, "MainGrid")->datasetModel();
        auto rowOf = [&](const char *code) {
            return test::rowOf(catalog(), QStringLiteral("code"), QString::fromLatin1(code));
        };
        QCOMPARE(model->cellParams(rowOf("17"), 1).background, kBlue);
        QCOMPARE(model->cellParams(rowOf("20"), 1).background, kGreen);
        QVERIFY(!model->cellParams(rowOf("18"), 1).background.isValid());
    }

    void nomenclatureRowsAndLayout() {
        openProduct(QStringLiteral("11")); // held only by another pharmacy
        QCOMPARE(rowCount(batches()), 1);
        QVERIFY(currentText(batches(), QStringLiteral("price")).isEmpty());
        QVERIFY(currentText(batches(), QStringLiteral("balance")).isEmpty());
        QVERIFY(
            currentText(batches(), QStringLiteral("expirationDate")).isEmpty());
        QCOMPARE(
            control<grid::DBGrid>(form, "DBGridEh1")->datasetModel()->cellParams(0, 3).background,
            kGrey);

        openProduct(QStringLiteral("12"));
        QCOMPARE(rowCount(batches()), 2);
        QCOMPARE(currentText(batches(), QStringLiteral("МНН")),
                 QStringLiteral("парацетамол"));
        grid::DBGrid *g = control<grid::DBGrid>(form, "DBGridEh1");
        const QList<int> shown = {0, 1, 3, 15};
        for (int i = 0; i < 16; ++i)
            QCOMPARE(g->isColumnHidden(i), !shown.contains(i));
        QCOMPARE(g->columnWidth(0), 10);
        QCOMPARE(g->columnWidth(1), 10);
        // The name as in the catalog, unless the INN would keep fewer than 60
        // pixels; the INN the rest: no column past the right edge.
        QCOMPARE(
            g->columnWidth(3),
            std::min(int(std::nearbyint(0.868 * control<grid::DBGrid>(form, "MainGrid")->width())),
                     g->viewport()->width() - 20 - 60));
        QTRY_COMPARE_WITH_TIMEOUT(g->horizontalScrollBar()->maximum(), 0, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(g->horizontalHeader()->length(), g->viewport()->width(), 2000);
    }

    void nomenclatureColours_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QColor>("background"); // invalid: the grid's own
        QTest::addColumn<bool>("bold");
        QTest::newRow("plain batch") << "10" << QColor() << false;
        QTest::newRow("no batch here: grey") << "11" << kGrey << false;
        QTest::newRow("price 0: lilac") << "13" << kLilac << false;
        QTest::newRow("price 0, balance -1: pink") << "14" << kPink << false;
        QTest::newRow("days equal to srok: not red") << "15" << QColor() << false;
        QTest::newRow("one day less: red, bold") << "16" << kRed << true;
        QTest::newRow("marketing: blue, bold") << "17" << kBlue << true;
        QTest::newRow("marketing a single blank: nothing") << "18" << QColor() << false;
        QTest::newRow("promotion: green") << "19" << kGreen << false;
        QTest::newRow("promotion after marketing: green, still bold") << "20" << kGreen << true;
        QTest::newRow("promotion without batch: grey") << "21" << kGrey << false;
    }
    void nomenclatureColours() {
        QFETCH(QString, code);
        QFETCH(QColor, background);
        QFETCH(bool, bold);
        openProduct(code);
        QCOMPARE(rowCount(batches()), 1);
        for (int column : {0, 3, 15}) {
            const CellParams p =
                control<grid::DBGrid>(form, "DBGridEh1")->datasetModel()->cellParams(0, column);
            QCOMPARE(p.background, background);
            QCOMPARE(p.bold, bold);
        }
    }

    // The dark looks' text is light; on the light row colours the grid's text
    // turns dark enough to read (the rule's table over every look is in
    // test_looks).
    void colouredRowsReadInADarkLook() {
        QVERIFY(looks::applyLook(QStringLiteral("Onyx Blue")));
        auto readable = [&](grid::DBGrid *g, int row) {
            const QModelIndex i =
                g->model()->index(row, g == control<grid::DBGrid>(form, "MainGrid") ? 1 : 3);
            const QColor back = i.data(Qt::BackgroundRole).value<QColor>();
            const QVariant fore = i.data(Qt::ForegroundRole);
            const QColor text =
                fore.isValid() ? fore.value<QColor>() : g->palette().color(QPalette::Text);
            return logic::contrastRatio(back.rgb() & 0xFFFFFF, text.rgb() & 0xFFFFFF);
        };
        for (const char *code : {"11", "13", "14", "16", "17", "19"}) {
            openProduct(QString::fromLatin1(code));
            const double ratio = readable(control<grid::DBGrid>(form, "DBGridEh1"), 0);
            QVERIFY2(ratio >= logic::kReadableContrast,
                     qPrintable(QString("%1: %2").arg(code).arg(ratio)));
        }
        for (const char *code : {"17", "19"}) {
            const int row =
                test::rowOf(catalog(), QStringLiteral("code"), QString::fromLatin1(code));
            QVERIFY(readable(control<grid::DBGrid>(form, "MainGrid"), row) >=
                    logic::kReadableContrast);
        }
        looks::applyLook(looks::defaultLookName());
    }

    void marks() {
        // Drawn over the first two columns: "M" on marketing blue, "П" on
        // promotion green; a single blank is no note and gets no mark.
        control<grid::DBGrid>(form, "DBGridEh1")->clearSelection();
        auto markColour = [&](const char *code, int column) {
            openProduct(QString::fromLatin1(code));
            control<grid::DBGrid>(form, "DBGridEh1")->clearSelection();
            const QRect r =
                control<grid::DBGrid>(form, "DBGridEh1")
                    ->visualRect(
                        control<grid::DBGrid>(form, "DBGridEh1")->model()->index(0, column));
            return gridImage(control<grid::DBGrid>(form, "DBGridEh1"))
                .pixelColor(r.right() - 1, r.bottom() - 1);
        };
        QCOMPARE(markColour("17", 0), kBlue);
        QCOMPARE(markColour("19", 1), kGreen);
        QCOMPARE(markColour("10", 0), kBlue); // an empty note also gets the mark
        QVERIFY(markColour("18", 0) != kBlue);
    }

    void typeAheadMovesAndHides() {
        test::setCurrentRow(catalog(), 0);
        control<grid::DBGrid>(form, "MainGrid")->setFocus();
        // Three letters in another case: the first name beginning with them.
        type(control<grid::DBGrid>(form, "MainGrid"), QStringLiteral("пАР"));
        QCOMPARE(currentText(catalog(), QStringLiteral("Наименование")),
                 QStringLiteral("парацетамол сироп"));
        QVERIFY(control<QLineEdit>(form, "FiltrTuneEdit")->isVisible());
        QCOMPARE(control<QLineEdit>(form, "FiltrTuneEdit")->text(), QStringLiteral("пАР"));
        const QRect g = control<grid::DBGrid>(form, "MainGrid")->geometry();
        QCOMPARE(control<QLineEdit>(form, "FiltrTuneEdit")->geometry(),
                 QRect(g.left() + 5, g.top() + g.height() - 22, 225, 21));
        // A letter no name continues with: the catalog stays, the text keeps it.
        type(control<grid::DBGrid>(form, "MainGrid"), QStringLiteral("ж"));
        QCOMPARE(control<QLineEdit>(form, "FiltrTuneEdit")->text(), QStringLiteral("пАРж"));
        QCOMPARE(currentText(catalog(), QStringLiteral("Наименование")),
                 QStringLiteral("парацетамол сироп"));
        QTest::keyClick(control<grid::DBGrid>(form, "MainGrid"), Qt::Key_Backspace);
        QCOMPARE(control<QLineEdit>(form, "FiltrTuneEdit")->text(), QStringLiteral("пАР"));
        // Two seconds after the last letter: empty and hidden, the catalog stays.
        QTest::qWait(1500);
        QVERIFY(control<QLineEdit>(form, "FiltrTuneEdit")->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!control<QLineEdit>(form, "FiltrTuneEdit")->isVisible(), 2000);
        QVERIFY(control<QLineEdit>(form, "FiltrTuneEdit")->text().isEmpty());
        QCOMPARE(currentText(catalog(), QStringLiteral("Наименование")),
                 QStringLiteral("парацетамол сироп"));
        // 400 ms after the move the nomenclature followed it (no batch here).
        QCOMPARE(currentText(batches(), QStringLiteral("code")),
                 QStringLiteral("23"));
    }

    // Names have several words: a blank goes into the filter. A text that no
    // name begins with still shows in the edit, and the catalog stays.
    void typeAheadTakesBlanksAndShowsWhatFindsNothing() {
        test::setCurrentRow(catalog(), 0);
        control<grid::DBGrid>(form, "MainGrid")->setFocus();
        type(control<grid::DBGrid>(form, "MainGrid"), QStringLiteral("парацетамол т"));
        QCOMPARE(control<QLineEdit>(form, "FiltrTuneEdit")->text(),
                 QStringLiteral("парацетамол т"));
        QCOMPARE(currentText(catalog(), QStringLiteral("Наименование")),
                 QStringLiteral("ПАРАцетамол таб."));
        QVERIFY(control<QLineEdit>(form, "FiltrTuneEdit")->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!control<QLineEdit>(form, "FiltrTuneEdit")->isVisible(), 3000);

        const int row = currentRow(catalog());
        const int scrolled = control<grid::DBGrid>(form, "MainGrid")->verticalScrollBar()->value();
        type(control<grid::DBGrid>(form, "MainGrid"), QStringLiteral("щю"));
        QVERIFY(control<QLineEdit>(form, "FiltrTuneEdit")->isVisible());
        QCOMPARE(control<QLineEdit>(form, "FiltrTuneEdit")->text(), QStringLiteral("щю"));
        QCOMPARE(currentRow(catalog()), row);
        QCOMPARE(control<grid::DBGrid>(form, "MainGrid")->verticalScrollBar()->value(), scrolled);
        QTRY_VERIFY_WITH_TIMEOUT(!control<QLineEdit>(form, "FiltrTuneEdit")->isVisible(), 3000);
    }

    // The grid scrolls a match just into view, at the bottom, where the
    // filter edit lies: the match must stay readable above (or, at the end
    // of the list, below) the edit.
    void typeAheadKeepsTheMatchInSightOfTheFilterEdit_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found");
        QTest::newRow("further down the list") << "ле"
                                               << "Левомеколь акция без партии";
        QTest::newRow("the last row") << "пен"
                                      << "Пенталгин";
        QTest::newRow("the row before the last") << "пар"
                                                 << "парацетамол сироп";
    }
    void typeAheadKeepsTheMatchInSightOfTheFilterEdit() {
        QFETCH(QString, typed);
        QFETCH(QString, found);
        test::runOut(form, "Timer1");
        test::setCurrentRow(catalog(), 0);
        control<grid::DBGrid>(form, "MainGrid")->verticalScrollBar()->setValue(0);
        control<grid::DBGrid>(form, "MainGrid")->setFocus();
        type(control<grid::DBGrid>(form, "MainGrid"), typed);
        QCOMPARE(currentText(catalog(), QStringLiteral("Наименование")), found);
        QVERIFY(control<QLineEdit>(form, "FiltrTuneEdit")->isVisible());
        const QRect row = control<grid::DBGrid>(form, "MainGrid")
                              ->visualRect(control<grid::DBGrid>(form, "MainGrid")->currentIndex());
        const QRect edit(control<grid::DBGrid>(form, "MainGrid")
                             ->viewport()
                             ->mapFrom(control<QLineEdit>(form, "FiltrTuneEdit")->parentWidget(),
                                       control<QLineEdit>(form, "FiltrTuneEdit")->pos()),
                         control<QLineEdit>(form, "FiltrTuneEdit")->size());
        QVERIFY2(control<grid::DBGrid>(form, "MainGrid")->viewport()->rect().contains(row),
                 "the match is out of sight");
        QVERIFY2(!row.intersects(edit), "the filter edit covers the match");
        // Hidden again, the edit is back over the lower left corner.
        QTRY_VERIFY_WITH_TIMEOUT(!control<QLineEdit>(form, "FiltrTuneEdit")->isVisible(), 3000);
        const QRect g = control<grid::DBGrid>(form, "MainGrid")->geometry();
        QCOMPARE(control<QLineEdit>(form, "FiltrTuneEdit")->geometry(),
                 QRect(g.left() + 5, g.top() + g.height() - 22, 225, 21));
    }

    void statementErrorKeepsTheWindow() {
        openProduct(QStringLiteral("12"));
        QVERIFY(f.mysql.exec(QStringLiteral("rename table mnn to mnn_away")));
        test::setCurrentRow(catalog(), test::rowOf(catalog(), QStringLiteral("code"), "10"));
        test::runOut(form, "Timer2");
        QTRY_VERIFY(!form->batchesLoading());
        QVERIFY(f.mysql.exec(QStringLiteral("rename table mnn_away to mnn")));
        QCOMPARE(m_boxes.boxes.size(), 1);
        QCOMPARE(m_boxes.boxes[0].icon, MessageBoxes::Icon::Error);
        QVERIFY2(
            m_boxes.boxes[0].text.startsWith(QStringLiteral("Ошибка выполнения запроса\n\r")) &&
                m_boxes.boxes[0].text.contains(QStringLiteral("mnn")),
            qPrintable(m_boxes.boxes[0].text));
        QCOMPARE(rowCount(catalog()), 15);
        QCOMPARE(currentText(catalog(), QStringLiteral("code")), QStringLiteral("10"));
        QVERIFY(!batches()->dataset()->isOpen());
        // A statement's failure is no lost link.
        QVERIFY(!form->serverAway());
    }

    // Escape closes the link: the lists that follow a product close with
    // it, the catalog keeps its rows, and the next showing starts again at
    // the first row and refills the panes after the pause.
    void closingTheConnectionKeepsTheCatalogAlone() {
        openProduct(QStringLiteral("12"));
        QTest::keyClick(control<grid::DBGrid>(form, "MainGrid"), Qt::Key_Escape);
        QCOMPARE(rowCount(catalog()), 15);
        QCOMPARE(control<grid::DBGrid>(form, "MainGrid")->model()->rowCount(), 15);
        QVERIFY(!batches()->dataset()->isOpen());
        QCOMPARE(control<grid::DBGrid>(form, "DBGridEh1")->model()->rowCount(), 0);
        form->hide();
        QVERIFY(showForm());
        QVERIFY(!form->serverAway());
        QCOMPARE(rowCount(catalog()), 15);
        QCOMPARE(currentRow(catalog()), 0);
        QVERIFY(control<QTimer>(form, "Timer2")->isActive());
        QTRY_COMPARE(currentText(batches(), QStringLiteral("code")),
                     QStringLiteral("10"));
        QVERIFY(m_boxes.boxes.isEmpty());
    }

    // The catalog moves on while the server holds the batches of the product
    // it moved to: a moment later the batches, the position's balance and
    // price and the analogs of the product before go, and the pane says it
    // is loading, so none of them passes for this product's; the rows come
    // when the server answers.
    void thePanesOfTheProductBeforeGoWhileTheServerHoldsTheNewBatches() {
        const auto settle = [&](const QString &code) {
            form->catalog->FDQuery1->setCurrentRow(
                form->catalog->FDQuery1->find(QStringLiteral("code"), code));
            QTRY_VERIFY(!form->catalog->Timer2->isActive() && !form->catalog->batchesLoading());
        };
        auto *batches = control<grid::DBGrid>(form, "DBGridEh1");
        auto *analogs = control<grid::DBGrid>(form, "AnalogGrid");
        auto *price = control<QLabel>(form, "PriceLabel");
        auto *loading = control<QLabel>(form, "BatchesLoadingLabel");
        QVERIFY(f.mysql.exec("insert into analog values ('12',1,'22'),('12',2,'22'),('12',3,'22')"));
        auto noAnalogs = qScopeGuard([&] { f.mysql.exec("delete from analog where code = '12'"); });
        settle(QStringLiteral("12"));
        QCOMPARE(batches->model()->rowCount(), 2);
        QTRY_VERIFY(analogs->model()->rowCount() > 0);
        QVERIFY(price->text().startsWith(QStringLiteral("7")));
        QVERIFY(!loading->isVisible());

        QVERIFY(f.mysql.exec("LOCK TABLES stock WRITE"));
        auto unlock = qScopeGuard([&] { f.mysql.exec("UNLOCK TABLES"); });
        form->catalog->FDQuery1->setCurrentRow(
            form->catalog->FDQuery1->find(QStringLiteral("code"), QStringLiteral("10")));
        QTRY_VERIFY(form->catalog->batchesLoading());
        QTRY_VERIFY(loading->isVisible());
        QCOMPARE(batches->model()->rowCount(), 0);
        QCOMPARE(analogs->model()->rowCount(), 0);
        QVERIFY2(!price->text().contains(QStringLiteral("7")), qPrintable(price->text()));

        unlock.dismiss();
        QVERIFY(f.mysql.exec("UNLOCK TABLES"));
        QTRY_VERIFY(!form->catalog->batchesLoading());
        QVERIFY(!loading->isVisible());
        QCOMPARE(batches->model()->rowCount(), 1);
        QCOMPARE(form->catalog->FDQueryNomenklatura->text(QStringLiteral("code")),
                 QStringLiteral("10"));
        QTRY_VERIFY(price->text().startsWith(QStringLiteral("50")));
        QVERIFY(m_boxes.boxes.isEmpty());
    }

    // A showing asks the server only for the products' change stamp; a
    // change made there, also one in the very second the rows were read,
    // is loaded by the next showing.
    void showingsReloadOnlyWhatChanged() {
        // Left on when the test ends: the server is the run's own, and a
        // test putting the setting back would switch the log off under
        // another test of the run that is reading it.
        QVERIFY(f.mysql.exec(QStringLiteral("SET GLOBAL log_output = 'TABLE'")));
        QVERIFY(f.mysql.exec(QStringLiteral("SET GLOBAL general_log = 1")));
        db::CentralConnection *central = form->workstation().central();
        const auto ran = [&](qint64 session, const QString &text) {
            return f.mysql
                .scalar(QStringLiteral("SELECT COUNT(*) FROM mysql.general_log WHERE thread_id = "
                                       "%1 AND command_type IN ('Query', 'Execute') "
                                       "AND CAST(argument AS CHAR) LIKE %2")
                            .arg(session)
                            .arg(test::sqlString('%' + text + '%')))
                .toInt();
        };
        const QString catalogStatement = QStringLiteral("FROM `products` order by name");
        const auto nameOf = [&](const QString &code) {
            const int row = test::rowOf(catalog(), QStringLiteral("code"), code);
            return cellText(catalog(), row, kName);
        };
        // Escape, then the hot key; or the hot key twice (the link stays).
        const auto showAgain = [&](bool escape) {
            if (escape)
                central->close();
            if (escape)
                form->workstation().centralRunner()->closeLink();
            form->hide();
            if (!showForm())
                return qint64(-1);
            // The session of this test's account that asked the showing's
            // stamp last: the worker's (the log is the whole server's).
            return f.mysql
                .scalar(QStringLiteral("SELECT thread_id FROM mysql.general_log WHERE "
                                       "CAST(argument AS CHAR) LIKE "
                                       "'SELECT UPDATE_TIME, CREATE_TIME%' AND thread_id IN "
                                       "(SELECT thread_id FROM mysql.general_log WHERE "
                                       "command_type = 'Connect' AND CAST(argument AS CHAR) "
                                       "LIKE %1) ORDER BY event_time DESC LIMIT 1")
                            .arg(test::sqlString(f.user + QStringLiteral("@%"))))
                .toLongLong();
        };
        // Loaded once more, so that the stamp of what is held is known.
        catalog()->dataset()->close();
        showAgain(true);
        QTest::qWait(2100); // the last change is settled: the change time alone answers
        for (const bool escape : {true, false}) {
            const qint64 session = showAgain(escape);
            QCOMPARE(ran(session, catalogStatement), 0);
            QCOMPARE(ran(session, QStringLiteral("CHECKSUM TABLE")), 0);
            QCOMPARE(ran(session, QStringLiteral("information_schema.TABLES")), 1 + !escape);
        }
        QCOMPARE(rowCount(catalog()), 15);

        for (const bool escape : {true, false}) {
            const QString name = escape ? QStringLiteral("Бинт переименован")
                                        : QStringLiteral("Бинт переименован снова");
            QVERIFY(f.mysql.exec(QStringLiteral("update products set name = %1 where code = '11'")
                                     .arg(test::sqlString(name))));
            const qint64 session = showAgain(escape);
            QCOMPARE(nameOf(QStringLiteral("11")), name);
            // A change a moment ago: the stamp read to compare stands for
            // the rows read next, so the table's checksum is taken once per
            // showing (without Escape the session is the one before, whose
            // statements count too).
            QCOMPARE(ran(session, catalogStatement), 1 + !escape);
            QCOMPARE(ran(session, QStringLiteral("CHECKSUM TABLE")), 1 + !escape);
        }

        // The rename in the second of the load: the change time says nothing
        // new, the checksum does. Tried until the two fall in one second.
        bool sameSecond = false;
        for (int attempt = 0; attempt < 5 && !sameSecond; ++attempt) {
            const QString name = QStringLiteral("Бинт в ту же секунду %1").arg(attempt);
            QVERIFY(f.mysql.exec(QStringLiteral("update products set name = 'x%1' where code = '11'")
                                     .arg(attempt)));
            showAgain(true); // loads the rows just changed
            const QDateTime loaded = form->catalogReadAt();
            QVERIFY(f.mysql.exec(QStringLiteral("update products set name = %1 where code = '11'")
                                     .arg(test::sqlString(name))));
            const QDateTime changed =
                f.mysql
                    .scalar(QStringLiteral("SELECT UPDATE_TIME FROM information_schema.TABLES "
                                           "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
                                           "'products'"))
                    .toDateTime();
            sameSecond = changed == loaded;
            const qint64 session = showAgain(true);
            QCOMPARE(nameOf(QStringLiteral("11")), name);
            QCOMPARE(ran(session, catalogStatement), 1);
        }
        QVERIFY2(sameSecond, "no rename fell into the second of its load");
        // Unchanged since, but changed recently: the checksum answers.
        const qint64 session = showAgain(true);
        QCOMPARE(ran(session, catalogStatement), 0);
        QCOMPARE(ran(session, QStringLiteral("CHECKSUM TABLE")), 1);
        QVERIFY(f.mysql.exec(QStringLiteral("update products set name = 'Бинт без партии' "
                                            "where code = '11'")));
        showAgain(true);
        QCOMPARE(nameOf(QStringLiteral("11")), QStringLiteral("Бинт без партии"));
        QVERIFY(m_boxes.boxes.isEmpty());
    }

    // The server gone: the kept catalog shows, marked, with its box once;
    // the panes that need the server stay empty and ask nothing; the mark
    // goes when it answers again, and a change made meanwhile is loaded.
    void serverAwayShowsTheKeptCatalogMarked() {
        db::CentralConnection *central = form->workstation().central();
        const CentralSettings s = f.settings();
        QTcpServer probe; // a loopback port that nobody listens on
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int deadPort = probe.serverPort();
        probe.close();
        const auto restore = qScopeGuard([&] { central->setServer(s.server, s.port); });
        openProduct(QStringLiteral("12"));
        central->close(); // Escape
        form->hide();
        central->setServer(QStringLiteral("127.0.0.1"), deadPort);
        QVERIFY(showForm());
        QCOMPARE(m_boxes.boxes.size(), 1);
        QVERIFY2(m_boxes.boxes[0].text.startsWith(QStringLiteral("Ошибка подключения к серверу\n\r")),
                 qPrintable(m_boxes.boxes[0].text));
        QVERIFY(form->serverAway());
        QVERIFY(control<QLabel>(form, "AwayLabel")->isVisible());
        QVERIFY2(control<QLabel>(form, "AwayLabel")
                     ->text()
                     .startsWith(QStringLiteral("Нет связи с сервером — каталог на ")),
                 qPrintable(control<QLabel>(form, "AwayLabel")->text()));
        QCOMPARE(rowCount(catalog()), 15);
        QCOMPARE(form->focusWidget(), control<grid::DBGrid>(form, "MainGrid"));
        // Moves, the pause, Enter, another showing: no box, no batches.
        QTest::keyClick(control<grid::DBGrid>(form, "MainGrid"), Qt::Key_Down);
        QTest::qWait(600);
        QTest::keyClick(control<grid::DBGrid>(form, "MainGrid"), Qt::Key_Return);
        type(control<grid::DBGrid>(form, "MainGrid"), QStringLiteral("вал"));
        QCOMPARE(currentText(catalog(), QStringLiteral("code")), QStringLiteral("12"));
        form->hide();
        QVERIFY(showForm());
        QTest::qWait(600);
        QCOMPARE(m_boxes.boxes.size(), 1);
        QVERIFY(!batches()->dataset()->isOpen());
        QVERIFY(control<QLabel>(form, "AwayLabel")->isVisible());

        QVERIFY(f.mysql.exec(
            QStringLiteral("update products set name = 'Бинт после связи' where code = '11'")));
        central->setServer(s.server, s.port);
        form->hide();
        QVERIFY(showForm());
        QVERIFY(!form->serverAway());
        QVERIFY(!control<QLabel>(form, "AwayLabel")->isVisible());
        const int row = test::rowOf(catalog(), QStringLiteral("code"), QStringLiteral("11"));
        QCOMPARE(cellText(catalog(), row, kName),
                 QStringLiteral("Бинт после связи"));
        QTRY_VERIFY(batches()->dataset()->isOpen());
        QCOMPARE(m_boxes.boxes.size(), 1);
        QVERIFY(f.mysql.exec(
            QStringLiteral("update products set name = 'Бинт без партии' where code = '11'")));
        m_boxes.boxes.clear();
    }

    // The catalog saved at its last load: shown marked when the server is
    // away, loaded again when the server has changed it, never read when
    // damaged.
    void savedCatalogStandsInOnlyForWhatItIs() {
        TCatalogPanes *c = form->catalog;
        db::CentralConnection *central = form->workstation().central();
        const CentralSettings s = f.settings();
        const auto restore = qScopeGuard([&] { central->setServer(s.server, s.port); });
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int deadPort = probe.serverPort();
        probe.close();
        const QString path = c->savedCatalogPath();
        QVERIFY(path.startsWith(
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + '/'));
        // A load saves.
        catalog()->dataset()->close();
        central->close();
        form->hide();
        QVERIFY(showForm());
        QVERIFY(QFileInfo::exists(path));
        const int code11 = test::rowOf(catalog(), QStringLiteral("code"), QStringLiteral("11"));
        const QString before = cellText(catalog(), code11, kName);

        // Unchanged on the server: the saved rows are shown as they are.
        catalog()->dataset()->close();
        QVERIFY(c->loadSavedCatalog());
        QCOMPARE(rowCount(catalog()), 15);
        {
            QSignalSpy reloads(catalog()->dataset(), &db::Query::aboutToReset);
            central->close();
            form->hide();
            QVERIFY(showForm());
            QCOMPARE(reloads.size(), 0);
        }

        // Changed on the server since it was saved: loaded again at once.
        QVERIFY(f.mysql.exec(
            QStringLiteral("update products set name = 'Бинт из файла' where code = '11'")));
        catalog()->dataset()->close();
        QVERIFY(c->loadSavedCatalog());
        central->close();
        form->hide();
        // While away: the saved rows, marked with their time.
        central->setServer(QStringLiteral("127.0.0.1"), deadPort);
        QVERIFY(showForm());
        QVERIFY(form->serverAway());
        QCOMPARE(cellText(catalog(), code11, kName), before);
        QVERIFY(control<QLabel>(form, "AwayLabel")->isVisible());
        QVERIFY(control<QLabel>(form, "AwayLabel")
                    ->text()
                    .startsWith(QStringLiteral("Нет связи с сервером — каталог на ")));
        QCOMPARE(m_boxes.boxes.size(), 1);
        m_boxes.boxes.clear();
        central->setServer(s.server, s.port);
        form->hide();
        QVERIFY(showForm());
        QVERIFY(!control<QLabel>(form, "AwayLabel")->isVisible());
        QCOMPARE(cellText(catalog(), test::rowOf(catalog(), QStringLiteral("code"), QStringLiteral("11")),
                                    kName),
                 QStringLiteral("Бинт из файла"));

        // Damaged: never read; the showing then has nothing to show while away.
        QByteArray bytes;
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            bytes = file.readAll();
        }
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x10);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(bytes), bytes.size());
        }
        catalog()->dataset()->close();
        QVERIFY(!c->loadSavedCatalog());
        QVERIFY((rowCount(catalog()) == 0));
        QVERIFY(f.mysql.exec(
            QStringLiteral("update products set name = 'Бинт без партии' where code = '11'")));
        // The server's rows again, saved anew over the damaged file.
        form->hide();
        QVERIFY(showForm());
        QCOMPARE(rowCount(catalog()), 15);
        catalog()->dataset()->close();
        QVERIFY(c->loadSavedCatalog());
        form->hide();
        QVERIFY(showForm());
        QCOMPARE(rowCount(catalog()), 15);
        QVERIFY(m_boxes.boxes.isEmpty());
    }

    // Qt's own checks of a model, over the catalog's and the nomenclature's
    // models through what their lists live through: a product chosen (the
    // nomenclature opened again), the type-ahead's sort and locate, the
    // connection closed under them (the lists emptied, the catalog kept until
    // closed itself), the catalog loaded
    // again by the next showing.
    void theDatasetModelsKeepQtsModelRules() {
        QAbstractItemModelTester catalogTester(
            control<grid::DBGrid>(form, "MainGrid")->datasetModel(),
            QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester nomenclatureTester(
            control<grid::DBGrid>(form, "DBGridEh1")->datasetModel(),
            QAbstractItemModelTester::FailureReportingMode::QtTest);
        openProduct(QStringLiteral("12"));
        QVERIFY(control<grid::DBGrid>(form, "DBGridEh1")->model()->rowCount() > 0);
        catalog()->dataset()->sortBy(QStringLiteral("Наименование"));
        QVERIFY(catalog()->dataset()->locatePrefix(QStringLiteral("Наименование"),
                                                      QStringLiteral("В")));
        form->workstation().central()->close();
        QCOMPARE(control<grid::DBGrid>(form, "MainGrid")->model()->rowCount(), 15);
        QCOMPARE(control<grid::DBGrid>(form, "DBGridEh1")->model()->rowCount(), 0);
        catalog()->dataset()->close();
        QCOMPARE(control<grid::DBGrid>(form, "MainGrid")->model()->rowCount(), 0);
        form->hide();
        QVERIFY(showForm());
        QCOMPARE(control<grid::DBGrid>(form, "MainGrid")->model()->rowCount(), 15);
        QVERIFY(m_boxes.boxes.isEmpty());
    }

    void keysDoNothingWithAnEmptyCatalog() {
        form->workstation().central()->close();
        catalog()->dataset()->close();
        Timer1Quiet();
        const QList<int> keys = {Qt::Key_F12, Qt::Key_Plus, Qt::Key_Return, Qt::Key_Backspace,
                                 Qt::Key_A};
        for (grid::DBGrid *g :
             {control<grid::DBGrid>(form, "MainGrid"), control<grid::DBGrid>(form, "DBGridEh1")}) {
            for (int key : keys)
                QTest::keyClick(g, Qt::Key(key));
            type(g, QStringLiteral("пар+"));
        }
        QVERIFY(control<QLineEdit>(form, "FiltrTuneEdit")->text().isEmpty());
        QVERIFY(!control<QLineEdit>(form, "FiltrTuneEdit")->isVisible());
        QVERIFY(!control<QTimer>(form, "Timer1")->isActive());
        QVERIFY(!batches()->dataset()->isOpen());
        QTest::qWait(500); // a pending pause finds nothing to load
        QVERIFY(!batches()->dataset()->isOpen());
        QVERIFY(!form->batchesLoading());
        QVERIFY(!form->workstation().central()->isOpen());
        QVERIFY(m_boxes.boxes.isEmpty());
    }

private:
    void Timer1Quiet() {
        control<QTimer>(form, "Timer1")->stop();
        control<QLineEdit>(form, "FiltrTuneEdit")->clear();
        control<QLineEdit>(form, "FiltrTuneEdit")->hide();
    }
};

int main(int argc, char *argv[]) {
    QStandardPaths::setTestModeEnabled(true);
    Application app(argc, argv);
    Application::setQuitOnLastWindowClosed(false);
    TestCatalog t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_catalog.moc"
