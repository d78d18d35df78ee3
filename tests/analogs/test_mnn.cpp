// The INN search window against the private MariaDB, offscreen with the
// fake platform; message boxes are captured. Searches are typed into the
// window and confirmed with Enter, as the pharmacist does. The program
// reaches the server through a proxy of the test's that can stop
// forwarding, as a hung server does.
#include "CentralFixture.h"
#include "Controls.h"
#include "GridRows.h"
#include "StallingProxy.h"
#include "TestProgram.h"
#include "database/Query.h"
#include "database/StatementRunner.h"
#include "platform/fake/FakePlatform.h"
#include "program/Program.h"
#include "ui/Application.h"
#include "ui/MessageBoxes.h"
#include "windows/Main.h"
#include "windows/mnn.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace tovirel;
using tovirel::test::CentralFixture;
using tovirel::test::ConfigKeys;
using tovirel::test::columnTexts;
using tovirel::test::control;
using tovirel::test::currentText;
using tovirel::test::rowOf;
using tovirel::test::StallingProxyThread;
using tovirel::test::TestProgram;

namespace {

// ЛАЗОЛВАН (303) and лазолван (304) differ only in case; only 304 carries
// an INN. ацетилцистеин has no products.
const char *kFixture = R"(
insert into mnn values
 ('00010','метамизол натрия'),('00013','амброксол'),('00014','ацетилцистеин'),
 ('00015','лазолвановая кислота');
insert into products (code,name,code_mnn) values
 ('100','Анальгин','00010'),('101','Баралгин','00010'),
 ('300','Амбробене','00013'),('301','Амброгексал','00013'),
 ('303','ЛАЗОЛВАН',''),('304','лазолван','00015'),
 ('400','Бинт','');
insert into stock (apt_number,code_part,code,price,balance,expirationDate) values
 (12,'a','100',10,1,CURDATE() + INTERVAL 400 DAY),
 (12,'b','300',20,1,CURDATE() + INTERVAL 400 DAY);
insert into analog (code,AnalogType,code_analog) values ('300',1,'301');
)";

} // namespace

class TestMnn : public QObject {
    Q_OBJECT

    CentralFixture f;
    std::unique_ptr<StallingProxyThread> proxy;
    TestProgram prog;
    CapturingMessageBoxes &m_boxes = prog.boxes;
    // Borrowed from m_program, as is mnn: both dangle once cleanupTestCase() has reset it.
    TMainForm *form = nullptr;
    TMnnForm *mnn = nullptr;

    void writeConfig() {
        CentralSettings through = f.settings();
        through.server = QStringLiteral("127.0.0.1");
        through.port = proxy->port();
        // A statement that waits while the proxy is stalled gets its answer
        // when it forwards again, not a time-out.
        prog.writeConfig(test::counterKeys(through) + ConfigKeys{{"DataBase", "timeout", "30"}});
    }
    // Until the worker has done everything asked of it before now.
    void workerCaughtUp() { QVERIFY(prog.centralWorkerCaughtUp()); }
    grid::DBGrid *catalog() { return control<grid::DBGrid>(form, "MainGrid"); }
    QString catalogCode() { return currentText(catalog(), QStringLiteral("code")); }
    void catalogTo(const QString &code) {
        test::setCurrentRow(catalog(), rowOf(catalog(), QStringLiteral("code"), code));
        QCOMPARE(catalogCode(), code);
    }
    grid::DBGrid *innList() { return control<grid::DBGrid>(mnn, "MnnDBGridEh"); }
    grid::DBGrid *productList() { return control<grid::DBGrid>(mnn, "ProductsDBGridEh"); }
    QTimer *searchPause() { return control<QTimer>(mnn, "SearchPause"); }
    QTimer *clickPause() { return control<QTimer>(mnn, "Timer1"); }
    // Types the text into the edit box and presses Enter.
    void search(const QString &text) {
        control<QLineEdit>(mnn, "MNNEdit")->setText(text);
        QTest::keyClick(control<QLineEdit>(mnn, "MNNEdit"), Qt::Key_Return);
    }
    // Until the INNs, the second's pause and the products have come.
    void searchAndSettle(const QString &text) {
        search(text);
        QTRY_VERIFY_WITH_TIMEOUT(!mnn->loading() && !searchPause()->isActive(), 3000);
    }
    QStringList inns() { return columnTexts(innList(), QStringLiteral("Международное наименование")); }
    QStringList products() { return columnTexts(productList(), QStringLiteral("Наименование")); }

private slots:
    void initTestCase() {
        QVERIFY2(f.create(QStringLiteral("mnn")), qPrintable(f.mysql.errorString()));
        QVERIFY2(f.mysql.runScript(QString::fromUtf8(kFixture)), qPrintable(f.mysql.errorString()));
        proxy = std::make_unique<StallingProxyThread>(f.settings().server, f.settings().port);
        QVERIFY(proxy->listening());
        writeConfig();
        QVERIFY(prog.start());
        form = prog.mainForm();
        mnn = &prog.program().mnn();
        QVERIFY(form && mnn);
    }
    void init() {
        m_boxes.boxes.clear();
        if (!form->isVisible())
            form->show();
        // Every showing opens the catalog; it comes from the worker, after the call.
        form->FormShow();
        QVERIFY(m_boxes.boxes.isEmpty());
        QTRY_VERIFY(!form->catalogLoading());
        QVERIFY(test::rowCount(catalog()) > 0);
        if (!mnn->isVisible())
            QVERIFY(prog.platform().pressHotKey(form->workstation().innHotKey()));
        QVERIFY(mnn->isVisible());
    }
    void cleanup() {
        // A test that failed while the server hung leaves it answering.
        proxy->resume();
    }
    void cleanupTestCase() {
        prog.stop();
        proxy.reset();
    }

    void windowAndF11() {
        QCOMPARE(mnn->windowTitle(), QStringLiteral("МНН"));
        QCOMPARE(mnn->size(), QSize(382, 711));
        QCOMPARE(control<QGroupBox>(mnn, "GroupBox1")->title(), QStringLiteral("Поиск по МНН"));
        QCOMPARE(control<QGroupBox>(mnn, "GroupBox1")->height(), 89);
        QCOMPARE(control<QGroupBox>(mnn, "GroupBox2")->title(), QStringLiteral("Найденные МНН"));
        QCOMPARE(control<QGroupBox>(mnn, "GroupBox2")->height(), 192);
        QCOMPARE(control<QGroupBox>(mnn, "GroupBox3")->title(),
                 QStringLiteral("Позиции соответствующие МНН"));
        QCOMPARE(control<QGroupBox>(mnn, "GroupBox3")->height(), 711 - 89 - 192);
        QCOMPARE(control<QLineEdit>(mnn, "MNNEdit")->width(), 289);
        QVERIFY(mnn->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!clickPause()->isActive());
        QCOMPARE(clickPause()->interval(), 500);

        // F11 closes it and opens it again 1 pixel right of the main window,
        // the keyboard in the edit box.
        QVERIFY(prog.platform().pressHotKey(form->workstation().innHotKey()));
        QVERIFY(!mnn->isVisible());
        QVERIFY(prog.platform().pressHotKey(form->workstation().innHotKey()));
        QVERIFY(mnn->isVisible());
        const QRect main = form->frameGeometry();
        QCOMPARE(mnn->frameGeometry().topLeft(), QPoint(main.x() + main.width() + 1, main.y()));
        QTRY_COMPARE(QApplication::focusWidget(), control<QLineEdit>(mnn, "MNNEdit"));
        // Escape anywhere in it hides it.
        QTest::keyClick(control<QLineEdit>(mnn, "MNNEdit"), Qt::Key_Escape);
        QVERIFY(!mnn->isVisible());
        QVERIFY(form->isVisible());
        // Opened again, the last text is selected: what is typed replaces it.
        control<QLineEdit>(mnn, "MNNEdit")->setText(QStringLiteral("ибуп"));
        QVERIFY(prog.platform().pressHotKey(form->workstation().innHotKey()));
        QVERIFY(mnn->isVisible());
        QCOMPARE(control<QLineEdit>(mnn, "MNNEdit")->selectedText(), QStringLiteral("ибуп"));
        QTest::keyClicks(control<QLineEdit>(mnn, "MNNEdit"), QStringLiteral("ambr"));
        QCOMPARE(control<QLineEdit>(mnn, "MNNEdit")->text(), QStringLiteral("ambr"));
        QTest::keyClick(control<QLineEdit>(mnn, "MNNEdit"), Qt::Key_Escape);
        control<QLineEdit>(mnn, "MNNEdit")->clear();
    }

    void fourCharactersAtLeast() {
        QSignalSpy searches(innList()->dataset(), &db::Query::opened);
        search(QStringLiteral("амб"));
        QCOMPARE(m_boxes.boxes.size(), 1);
        QCOMPARE(m_boxes.boxes[0].icon, MessageBoxes::Icon::None);
        QCOMPARE(m_boxes.boxes[0].text, QStringLiteral("Минимум 4 символа!"));
        QCOMPARE(searches.size(), 0);
        QVERIFY(!searchPause()->isActive());

        searchAndSettle(QStringLiteral("амбр"));
        QCOMPARE(m_boxes.boxes.size(), 1);
        QCOMPARE(searches.size(), 1);
        QCOMPARE(inns(), QStringList({"амброксол"}));
        QCOMPARE(innList()->dataset()->sqlLines(),
                 QStringList({"select code,name as \"Международное наименование\" from mnn "
                              "where name like :name order by name"}));
        QCOMPARE(productList()->dataset()->sqlLines(),
                 QStringList({"select code,name as \"Наименование\" from products where "
                              "code_mnn = :code_mnn order by name"}));
        QCOMPARE(products(), QStringList({"Амбробене", "Амброгексал"}));
        QVERIFY(control<grid::DBGrid>(mnn, "MnnDBGridEh")->isColumnHidden(0));
        QCOMPARE(control<grid::DBGrid>(mnn, "MnnDBGridEh")->columnWidth(1),
                 int(std::nearbyint(0.95 * control<grid::DBGrid>(mnn, "MnnDBGridEh")->width())));
        QVERIFY(control<grid::DBGrid>(mnn, "ProductsDBGridEh")->isColumnHidden(0));
        QCOMPARE(
            control<grid::DBGrid>(mnn, "ProductsDBGridEh")->columnWidth(1),
            int(std::nearbyint(0.95 * control<grid::DBGrid>(mnn, "ProductsDBGridEh")->width())));
    }

    // One second after Enter, by a timer: the window and the hot keys answer
    // in between; then the INN list takes the keyboard and the catalog moves
    // to the first product, and the main window's panes follow it.
    void theSecondAfterASearch() {
        catalogTo(QStringLiteral("400"));
        QElapsedTimer clock;
        clock.start();
        search(QStringLiteral("метамизол"));
        // The INNs come from the worker.
        QTRY_COMPARE(inns(), QStringList({"метамизол натрия"}));
        QVERIFY(searchPause()->isActive());
        QCOMPARE(catalogCode(), QStringLiteral("400"));
        // The main window's hot key is answered at once.
        QVERIFY(prog.platform().pressHotKey(form->workstation().mainHotKey()));
        QVERIFY(!form->isVisible());
        QVERIFY(prog.platform().pressHotKey(form->workstation().mainHotKey()));
        QVERIFY(form->isVisible());
        // Still inside the pause: the search has not moved the catalog yet.
        QCOMPARE(catalogCode(), QStringLiteral("400"));
        QVERIFY(searchPause()->isActive());
        // The pharmacist is back in the INN window when the second ends.
        mnn->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(mnn));
        QTRY_VERIFY_WITH_TIMEOUT(catalogCode() == QStringLiteral("100"), 3000);
        QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(products(), QStringList({"Анальгин", "Баралгин"}));
        QTRY_COMPARE(QApplication::focusWidget(), control<grid::DBGrid>(mnn, "MnnDBGridEh"));
        // Both lists stand on a shown column: the arrows move in them.
        for (const grid::DBGrid *g : {control<grid::DBGrid>(mnn, "MnnDBGridEh"),
                                      control<grid::DBGrid>(mnn, "ProductsDBGridEh")})
            QVERIFY(!g->isColumnHidden(g->currentIndex().column()));
        // 400 ms later the main window's panes follow the catalog.
        QTRY_COMPARE_WITH_TIMEOUT(
            currentText(control<grid::DBGrid>(form, "DBGridEh1"), QStringLiteral("code")),
            QStringLiteral("100"), 2000);
    }

    // An Enter during the second starts a new search whose products win.
    void aNewSearchOvertakesThePendingOne() {
        catalogTo(QStringLiteral("400"));
        QSignalSpy loads(productList()->dataset(), &db::Query::opened);
        search(QStringLiteral("метамизол"));
        QTest::qWait(400);
        search(QStringLiteral("амброксол"));
        QTRY_VERIFY_WITH_TIMEOUT(!mnn->loading() && !searchPause()->isActive(), 3000);
        QCOMPARE(loads.size(), 1);
        QCOMPARE(products(), QStringList({"Амбробене", "Амброгексал"}));
        QCOMPARE(catalogCode(), QStringLiteral("300"));
    }

    // The typed % and _ act as LIKE wildcards: in "мета%натр" the % covers "мизол " with its
    // blank, and in "бр_кс" the _ stands for the "о" of "амброксол".
    void wildcardsAndMatchesAnywhere() {
        searchAndSettle(QStringLiteral("мета%натр"));
        QCOMPARE(inns(), QStringList({"метамизол натрия"}));
        searchAndSettle(QStringLiteral("бр_кс"));
        QCOMPARE(inns(), QStringList({"амброксол"}));
        searchAndSettle(QStringLiteral("цисте")); // inside the name
        QCOMPARE(inns(), QStringList({"ацетилцистеин"}));
    }

    void nothingFoundKeepsTheProductsAndTheCatalog() {
        searchAndSettle(QStringLiteral("амброксол"));
        catalogTo(QStringLiteral("400"));
        QSignalSpy loads(productList()->dataset(), &db::Query::opened);
        searchAndSettle(QStringLiteral("яяяя"));
        QCOMPARE(test::rowCount(innList()), 0);
        QCOMPARE(loads.size(), 0);
        QCOMPARE(products(), QStringList({"Амбробене", "Амброгексал"}));
        QCOMPARE(catalogCode(), QStringLiteral("400"));
    }

    void anInnWithoutProductsEmptiesTheProducts() {
        searchAndSettle(QStringLiteral("амброксол"));
        catalogTo(QStringLiteral("400"));
        searchAndSettle(QStringLiteral("ацетилцистеин"));
        QCOMPARE(inns(), QStringList({"ацетилцистеин"}));
        QVERIFY(productList()->dataset()->isOpen());
        QVERIFY(products().isEmpty());
        QCOMPARE(control<grid::DBGrid>(mnn, "ProductsDBGridEh")->model()->rowCount(), 0);
        QCOMPARE(catalogCode(), QStringLiteral("400"));
    }

    // Two clicks within 500 ms: one load, for the row selected when the
    // timer fires.
    void twoQuickClicksLoadOnce() {
        searchAndSettle(QStringLiteral("ол")); // refused: too short
        QCOMPARE(m_boxes.boxes.size(), 1);
        searchAndSettle(QStringLiteral("м%о%л")); // амброксол, метамизол натрия
        QCOMPARE(inns(), QStringList({"амброксол", "метамизол натрия"}));
        QSignalSpy loads(productList()->dataset(), &db::Query::opened);
        grid::DBGrid *g = control<grid::DBGrid>(mnn, "MnnDBGridEh");
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                          g->visualRect(g->model()->index(0, 1)).center());
        QVERIFY(clickPause()->isActive());
        QTest::qWait(200);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                          g->visualRect(g->model()->index(1, 1)).center());
        QTRY_VERIFY_WITH_TIMEOUT(!clickPause()->isActive() && !mnn->loading(), 2000);
        QTest::qWait(600); // nothing else follows
        QCOMPARE(loads.size(), 1);
        QCOMPARE(products(), QStringList({"Анальгин", "Баралгин"}));
        QCOMPARE(catalogCode(), QStringLiteral("100"));
        // A click on a product moves the catalog to it.
        grid::DBGrid *p = control<grid::DBGrid>(mnn, "ProductsDBGridEh");
        QTest::mouseClick(p->viewport(), Qt::LeftButton, {},
                          p->visualRect(p->model()->index(1, 1)).center());
        QCOMPARE(catalogCode(), QStringLiteral("101"));
    }

    // By name, without regard to case: of two names that differ only in
    // case, the first in the catalog's order, whichever carries the INN.
    void theCatalogIsFoundByName() {
        catalogTo(QStringLiteral("400"));
        int first = -1;
        for (int r = 0; r < test::rowCount(catalog()) && first < 0; ++r)
            if (test::cellText(catalog(), r, QStringLiteral("Наименование"))
                    .compare(QStringLiteral("лазолван"), Qt::CaseInsensitive) == 0)
                first = r;
        QCOMPARE(test::cellText(catalog(), first, QStringLiteral("code")), QStringLiteral("303"));
        searchAndSettle(QStringLiteral("лазолвановая"));
        QCOMPARE(products(), QStringList({"лазолван"}));
        QCOMPARE(test::currentRow(catalog()), first);
        QCOMPARE(catalogCode(), QStringLiteral("303"));
    }

    void aFailingStatementGoesToTheGeneralReport() {
        QVERIFY(f.mysql.exec(QStringLiteral("rename table mnn to mnn_away")));
        search(QStringLiteral("амброксол"));
        QTRY_VERIFY(!mnn->loading());
        QVERIFY(f.mysql.exec(QStringLiteral("rename table mnn_away to mnn")));
        QCOMPARE(m_boxes.boxes.size(), 1);
        QCOMPARE(m_boxes.boxes[0].icon, MessageBoxes::Icon::Error);
        QVERIFY2(m_boxes.boxes[0].text.contains(QStringLiteral("mnn")),
                 qPrintable(m_boxes.boxes[0].text));
        QVERIFY(!searchPause()->isActive());
        QVERIFY(!innList()->dataset()->isOpen());
    }

    // The server hangs with a search on its way: the window says so and
    // answers, the main window's hot key too; a second search overtakes the
    // first, whose INNs and products never come, and the second's list, its
    // second and its products follow once the server answers again.
    void aSearchOnAHungServer() {
        searchAndSettle(QStringLiteral("амброксол"));
        catalogTo(QStringLiteral("400"));
        QSignalSpy searches(innList()->dataset(), &db::Query::opened);
        proxy->stall();
        search(QStringLiteral("метамизол"));
        QVERIFY(mnn->loading());
        QVERIFY(control<QLabel>(mnn, "SearchingLabel")->isVisible());
        QVERIFY(prog.platform().pressHotKey(form->workstation().mainHotKey()));
        QVERIFY(!form->isVisible());
        QVERIFY(prog.platform().pressHotKey(form->workstation().mainHotKey()));
        QVERIFY(form->isVisible());
        search(QStringLiteral("ацетилцистеин"));
        QTest::qWait(200);
        QCOMPARE(inns(), QStringList({"амброксол"}));
        QVERIFY(m_boxes.boxes.isEmpty());
        proxy->resume();
        QTRY_COMPARE_WITH_TIMEOUT(inns(), QStringList({"ацетилцистеин"}), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!mnn->loading() && !searchPause()->isActive(), 3000);
        QCOMPARE(searches.size(), 1);
        QVERIFY(!control<QLabel>(mnn, "SearchingLabel")->isVisible());
        QVERIFY(products().isEmpty());
        QCOMPARE(catalogCode(), QStringLiteral("400"));
        QVERIFY(m_boxes.boxes.isEmpty());
    }

    // Escape while the search waits: the window goes at once and waits for
    // nothing; when the answer comes it fills no list and moves nothing.
    void escapeWhileASearchWaits() {
        searchAndSettle(QStringLiteral("амброксол"));
        catalogTo(QStringLiteral("400"));
        proxy->stall();
        search(QStringLiteral("метамизол"));
        QVERIFY(mnn->loading());
        QTest::keyClick(control<QLineEdit>(mnn, "MNNEdit"), Qt::Key_Escape);
        QVERIFY(!mnn->isVisible());
        QVERIFY(!mnn->loading());
        proxy->resume();
        workerCaughtUp();
        QTest::qWait(1200); // the second the search would have waited
        QCOMPARE(inns(), QStringList({"амброксол"}));
        QCOMPARE(products(), QStringList({"Амбробене", "Амброгексал"}));
        QCOMPARE(catalogCode(), QStringLiteral("400"));
        QVERIFY(m_boxes.boxes.isEmpty());
    }
};

int main(int argc, char *argv[]) {
    Application app(argc, argv);
    // Tests hide windows; hiding the last visible one must not ask the application to quit.
    Application::setQuitOnLastWindowClosed(false);
    // Created after the application object and so destroyed before it, as widgets require.
    TestMnn t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_mnn.moc"
