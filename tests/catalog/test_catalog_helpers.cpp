// The catalog's helpers beyond the name's start, on the private MariaDB,
// offscreen with the fake platform: the typed words anywhere in the name,
// the Latin layout read as the Russian one, the batch to sell first, each
// switched off by its key in Config.ini.
#include "CentralFixture.h"
#include "Controls.h"
#include "GridRows.h"
#include "TestProgram.h"
#include "program/Program.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QTextBrowser>

using namespace tovirel;
using tovirel::test::CentralFixture;
using tovirel::test::cellText;
using tovirel::test::control;
using tovirel::test::currentRow;
using tovirel::test::currentText;
using tovirel::test::rowCount;
using tovirel::test::runOut;
using tovirel::test::TestProgram;

namespace {

// "таб 500" fits Парацетамол таб. and Цитрамон; the first of them in the
// catalog's order is Парацетамол. Ибупрофен has "таб." but not "500".
const char *kFixture = R"(
insert into products (code,name,code_mnn,marketing,promoAction) values
 ('30','Аспирин кардио 100мг','',NULL,NULL),
 ('31','Bepanthen крем 5%','',NULL,NULL),
 ('32','Ибупрофен таб. 200мг','',NULL,NULL),
 ('33','Парацетамол таб. 500мг №10','',NULL,NULL),
 ('34','Парацетамол сироп','',NULL,NULL),
 ('35','Цитрамон таб. 500мг','',NULL,NULL);
insert into stock (apt_number,code_part,code,price,balance,expirationDate) values
 (12,'331','33',50,0,CURDATE() + INTERVAL 20 DAY),
 (12,'332','33',50,5,CURDATE() + INTERVAL 400 DAY),
 (12,'333','33',50,2,CURDATE() + INTERVAL 90 DAY),
 (12,'334','33',50,-1,CURDATE() + INTERVAL 40 DAY),
 (13,'335','33',50,9,CURDATE() + INTERVAL 10 DAY),
 (12,'341','34',50,0,CURDATE() + INTERVAL 90 DAY);
)";

const QString kName = QStringLiteral("Наименование");

} // namespace

class TestCatalogHelpers : public QObject {
    Q_OBJECT

    CentralFixture f;
    TestProgram prog;
    TMainForm *form = nullptr;

    void writeConfig(bool helpers) {
        prog.writeConfig(test::counterKeys(f.settings()));
        // Absent keys: on.
        if (!helpers)
            for (const char *key : {"anyWordSearch", "layoutSearch", "sellFirstMark", "quickHelp"})
                prog.writeConfig({{"Conf", key, "0"}});
    }
    void startProgram() {
        QVERIFY(prog.start());
        form = prog.mainForm();
        form->show();
        QTRY_COMPARE(rowCount(catalog()), 6);
    }
    grid::DBGrid *catalog() const { return control<grid::DBGrid>(form, "MainGrid"); }
    grid::DBGrid *batches() const { return control<grid::DBGrid>(form, "DBGridEh1"); }
    static void type(QWidget *w, const QString &text) {
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Press, w, Qt::Key(0), QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, w, Qt::Key(0), QString(c), Qt::NoModifier);
        }
    }
    // Types into the catalog from its first row, with an empty filter edit.
    void typeAfresh(const QString &text) {
        runOut(form, "Timer1"); // the filter edit goes
        test::setCurrentRow(catalog(), 0);
        control<grid::DBGrid>(form, "MainGrid")->setFocus();
        type(control<grid::DBGrid>(form, "MainGrid"), text);
    }
    // The catalog on the product, and its batches once the pause has passed.
    void openProduct(const QString &code) {
        const int row = test::rowOf(catalog(), QStringLiteral("code"), code);
        QVERIFY(row >= 0);
        test::setCurrentRow(catalog(), row);
        runOut(form, "Timer2");
        QTRY_VERIFY(!form->batchesLoading());
        QCOMPARE(currentText(batches(), QStringLiteral("code")), code);
    }

private slots:
    void initTestCase() {
        QVERIFY2(f.create(QStringLiteral("catalog_helpers")), qPrintable(f.mysql.errorString()));
        QVERIFY2(f.mysql.runScript(QString::fromUtf8(kFixture)), qPrintable(f.mysql.errorString()));
        writeConfig(true);
        startProgram();
    }
    void cleanupTestCase() { prog.stop(); }

    // What is typed, the name found, what the edit then holds and what it
    // says of the match.
    void typedTextFindsItsName_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("kind");
        QTest::newRow("the name's start wins") << "пара" << "Парацетамол сироп" << "пара" << "";
        QTest::newRow("any word, the first in order")
            << "таб 500" << "Парацетамол таб. 500мг №10" << "таб 500" << "по словам";
        QTest::newRow("a single later word") << "сир" << "Парацетамол сироп" << "сир"
                                             << "по словам";
        QTest::newRow("Latin layout") << "gfhf" << "Парацетамол сироп" << "пара" << "раскладка";
        QTest::newRow("Latin layout, words, comma key")
            << "nf, 500" << "Парацетамол таб. 500мг №10" << "таб 500" << "раскладка, по словам";
        QTest::newRow("a Latin name as typed") << "bep" << "Bepanthen крем 5%" << "bep" << "";
        QTest::newRow("nothing") << "щщщ" << "" << "щщщ" << "не найдено";
        QTest::newRow("nothing either way") << "qqq" << "" << "qqq"
                                            << "не найдено";
    }
    void typedTextFindsItsName() {
        QFETCH(QString, typed);
        QFETCH(QString, found);
        QFETCH(QString, edit);
        QFETCH(QString, kind);
        typeAfresh(typed);
        // Nothing found: the first row stays.
        QCOMPARE(currentText(catalog(), kName),
                 found.isEmpty() ? cellText(catalog(), 0, kName) : found);
        if (found.isEmpty())
            QCOMPARE(currentRow(catalog()), 0);
        QVERIFY(control<QLineEdit>(form, "FiltrTuneEdit")->isVisible());
        QCOMPARE(control<QLineEdit>(form, "FiltrTuneEdit")->text(), edit);
        QCOMPARE(control<QLabel>(form, "FiltrKindLabel")->text(), kind);
        QCOMPARE(control<QLineEdit>(form, "FiltrTuneEdit")->accessibleDescription(), kind);
        // The typed text never runs under the note.
        QVERIFY(control<QLabel>(form, "FiltrKindLabel")->isVisible());
        if (!kind.isEmpty())
            QVERIFY(control<QLineEdit>(form, "FiltrTuneEdit")->textMargins().right() >=
                    control<QLabel>(form, "FiltrKindLabel")->fontMetrics().horizontalAdvance(kind));
    }

    // Typing on after a layout match goes on from the searched text; the
    // filter's end clears the note.
    void typingOnAfterTheLayoutMatch() {
        typeAfresh(QStringLiteral("gfhfwtnfvjk nf"));
        QCOMPARE(control<QLineEdit>(form, "FiltrTuneEdit")->text(),
                 QStringLiteral("парацетамол та"));
        QCOMPARE(currentText(catalog(), kName), QStringLiteral("Парацетамол таб. 500мг №10"));
        QCOMPARE(control<QLabel>(form, "FiltrKindLabel")->text(), QStringLiteral("раскладка"));
        QTest::keyClick(control<grid::DBGrid>(form, "MainGrid"), Qt::Key_Backspace);
        QCOMPARE(control<QLineEdit>(form, "FiltrTuneEdit")->text(),
                 QStringLiteral("парацетамол т"));
        // The edit still holds the converted text.
        QCOMPARE(control<QLabel>(form, "FiltrKindLabel")->text(), QStringLiteral("раскладка"));
        QTRY_VERIFY_WITH_TIMEOUT(!control<QLineEdit>(form, "FiltrTuneEdit")->isVisible(), 3000);
        QCOMPARE(control<QLabel>(form, "FiltrKindLabel")->text(), QString());
        // A new filter starts as typed again: a Latin name is found as such.
        typeAfresh(QStringLiteral("bep"));
        QCOMPARE(currentText(catalog(), kName), QStringLiteral("Bepanthen крем 5%"));
        QCOMPARE(control<QLabel>(form, "FiltrKindLabel")->text(), QString());
    }

    // Among the own pharmacy's batches: the nearest expiry with stock left.
    void batchToSellFirstIsMarked() {
        openProduct(QStringLiteral("33"));
        QCOMPARE(rowCount(batches()), 4);
        const QDate want = QDate::currentDate().addDays(90);
        const int first = form->sellFirstRow();
        QVERIFY(first >= 0);
        // The list shows a date in the short regional form.
        QCOMPARE(cellText(batches(), first, QStringLiteral("expirationDate")),
                 QLocale().toString(want, QLocale::ShortFormat));
        QCOMPARE(control<grid::DBGrid>(form, "DBGridEh1")->accessibleDescription(),
                 QStringLiteral("Продать первой: партия %1 до %2")
                     .arg(first + 1)
                     .arg(want.toString(QStringLiteral("dd.MM.yyyy"))));
        // The amber box at the right end of that row's name, on no other row.
        grid::DBGrid *g = control<grid::DBGrid>(form, "DBGridEh1");
        g->resize(g->width(), 200); // all four rows in sight
        QApplication::processEvents();
        const QImage image = g->viewport()->grab().toImage();
        const int column = test::columnOf(g, kName);
        for (int r = 0; r < rowCount(g); ++r) {
            const QRect cell = g->visualRect(g->model()->index(r, column));
            QVERIFY(cell.isValid());
            const QColor right = image.pixelColor(cell.right() - 2, cell.center().y());
            QCOMPARE(right == QColor(0xA0, 0x50, 0x00), r == first);
        }
        // A product whose only batch here has no stock: no mark.
        openProduct(QStringLiteral("34"));
        QCOMPARE(form->sellFirstRow(), -1);
        QVERIFY(control<grid::DBGrid>(form, "DBGridEh1")->accessibleDescription().isEmpty());
    }

    // F1 in the main window brings the help; F1 or Escape in it puts it away.
    void quickHelpOnF1() {
        // Built by the first F1, not before.
        QVERIFY(!prog.program().quickHelpForm);
        runOut(form, "Timer1");
        form->activateWindow();
        control<grid::DBGrid>(form, "MainGrid")->setFocus();
        const QString before = currentText(catalog(), kName);
        QTest::keyClick(control<grid::DBGrid>(form, "MainGrid"), Qt::Key_F1);
        TQuickHelpForm *help = prog.program().quickHelpForm.get();
        QVERIFY(help);
        QVERIFY(help->isVisible());
        QCOMPARE(help->windowTitle(), QStringLiteral("Подсказка"));
        // The key went to the help, not into the type-ahead.
        QVERIFY(control<QLineEdit>(form, "FiltrTuneEdit")->text().isEmpty());
        QCOMPARE(currentText(catalog(), kName), before);
        const QString page = control<QTextBrowser>(help, "HelpText")->toPlainText();
        for (const char *text : {"F1", "F11", "F12", "Escape", "Alt+Windows", "Enter",
                                 "по словам", "раскладка", "синий", "зелёный", "серый",
                                 "сиреневый", "розовый", "красный", "меньше 180 дн.", "М", "П",
                                 "первой", "ближайший срок годности"})
            QVERIFY2(page.contains(QString::fromUtf8(text)), text);
        // The page's marks in the lists' colours.
        QVERIFY(
            control<QTextBrowser>(help, "HelpText")->toHtml().contains(QStringLiteral("#a05000")));
        QTest::keyClick(control<QTextBrowser>(help, "HelpText"), Qt::Key_Escape);
        QVERIFY(!help->isVisible());
        QVERIFY(form->isVisible()); // Escape there does not hide the main window
        QTest::keyClick(control<grid::DBGrid>(form, "DBGridEh1"), Qt::Key_F1);
        QVERIFY(help->isVisible());
        QTest::keyClick(control<QTextBrowser>(help, "HelpText"), Qt::Key_F1);
        QVERIFY(!help->isVisible());
        // F1 on the main window again, while the help shows: it goes.
        QTest::keyClick(control<grid::DBGrid>(form, "MainGrid"), Qt::Key_F1);
        QVERIFY(help->isVisible());
        QTest::keyClick(control<grid::DBGrid>(form, "MainGrid"), Qt::Key_F1);
        QVERIFY(!help->isVisible());
    }

    // Config.ini's keys at 0: the name's start alone, and no mark.
    void settingsSwitchTheHelpersOff() {
        writeConfig(false);
        startProgram();
        typeAfresh(QStringLiteral("таб 500"));
        QCOMPARE(currentRow(catalog()), 0);
        QCOMPARE(control<QLabel>(form, "FiltrKindLabel")->text(), QStringLiteral("не найдено"));
        typeAfresh(QStringLiteral("gfhf"));
        QCOMPARE(currentRow(catalog()), 0);
        QCOMPARE(control<QLineEdit>(form, "FiltrTuneEdit")->text(), QStringLiteral("gfhf"));
        openProduct(QStringLiteral("33"));
        QCOMPARE(rowCount(batches()), 4);
        QCOMPARE(form->sellFirstRow(), -1);
        control<grid::DBGrid>(form, "MainGrid")->setFocus();
        QTest::keyClick(control<grid::DBGrid>(form, "MainGrid"), Qt::Key_F1);
        // No help: not even built.
        const TQuickHelpForm *help = prog.program().quickHelpForm.get();
        QVERIFY(!help || !help->isVisible());
    }
};

QTEST_MAIN(TestCatalogHelpers)
#include "test_catalog_helpers.moc"
