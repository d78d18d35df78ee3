// The sales and average cheque reports of the running program against the
// private MariaDB, offscreen with the fake platform. The cheques come from
// till logs through the real loader (the program's own thread, woken by
// "Загрузить новые", and single cycles at pinned days), with small hand-made
// rows where a case needs a stamp the loader would never write (exact
// midnights, another pharmacy). Message boxes are captured.
#include "CentralFixture.h"
#include "Controls.h"
#include "GridRows.h"
#include "QueuedSpy.h"
#include "ReadOnlyFolder.h"
#include "LoaderFixture.h"
#include "TestProgram.h"
#include "logic/Contrast.h"
#include "platform/fake/FakePlatform.h"
#include "program/Program.h"
#include "settings/IniFile.h"
#include "settings/Keys.h"
#include "ui/MessageBoxes.h"
#include "windows/AverageChart.h"
#include "windows/ReportExport.h"
#include "workers/loader/ThreadLoadTransactions.h"

#include <QButtonGroup>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QJsonDocument>
#include <QLabel>
#include <QLocale>
#include <QScopeGuard>
#include <QProcess>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace tovirel;
using tovirel::test::CentralFixture;
using tovirel::test::ConfigKeys;
using tovirel::test::cellText;
using tovirel::test::control;
using tovirel::test::TestProgram;
using tovirel::test::loader::closingLine;
using tovirel::test::loader::CycleFixture;
using tovirel::test::loader::productLine;

namespace {

const QColor kRunningOut(0xE8, 0x50, 0x50);
const QColor kYellow(0xFF, 0xFF, 0x00);

// Pharmacy 12 is ours, 13 another. Анальгин has two batches here.
const char *kFixture = R"(
insert into apteki values (12,'Самара, ул. Ленина 12','',''),(13,'Тольятти, пр. Мира 3','','');
insert into products (code,name) values ('P1','Анальгин'),('P2','Бинт'),('P3','Цитрамон');
insert into stock (apt_number,code_part,code,price,balance,Manufacturer) values
 (12,'B1','P1',10,5,'Фармстандарт'),
 (12,'B4','P1',12,1,'Фармстандарт'),
 (12,'B2','P2',2.5,2,'Навтекс'),
 (13,'B1','P1',11,40,'Фармстандарт'),
 (13,'B3','P3',7,9,'Татхимфарм');
)";

QString stamp(const QDateTime &t) {
    return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The width a layout gives a fraction of the grid: to the nearest pixel,
// halves to even.
int fraction(const grid::DBGrid *g, double f) {
    return int(std::nearbyint(f * g->width()));
}

} // namespace

class TestReports : public QObject {
    Q_OBJECT

    CentralFixture f;
    TestProgram prog;
    CapturingMessageBoxes &m_boxes = prog.boxes;
    TSalesForm *sales = nullptr;
    TAverageChequeForm *avg = nullptr;
    QDate m_today;

    QString logFolder() const { return prog.filePath(QStringLiteral("logs")); }

    void writeConfig() {
        prog.writeConfig(
            test::counterKeys(f.settings()) +
            ConfigKeys{{"DataBase", "LogTransaction", logFolder()},
                       // An hour: within a test only "Загрузить новые" wakes the loader.
                       {"DataBase", "loadTransactionInterval", "3600000"},
                       {"Apteka", "kassa_num", "3"}});
    }

    bool given(const QString &sql) {
        if (f.mysql.runScript(sql))
            return true;
        qWarning("%s", qPrintable(f.mysql.errorString()));
        return false;
    }
    // A sold line written by hand: batch, quantity, pharmacy, time.
    bool soldLine(const QString &batch, int count, const QString &apt, const QDateTime &t,
                  const QString &product = QStringLiteral("P1")) {
        return given(QStringLiteral("insert into cheques values (900,'%1',10,%2,900,'%3','%4','%5',9);")
                         .arg(batch)
                         .arg(count)
                         .arg(apt, product, stamp(t)));
    }
    // A closed cheque written by hand, on a till (9) the loader does not read.
    bool closedCheque(double sum, const QString &apt, const QDateTime &t) {
        return given(QStringLiteral("insert into ChequeList values (900,'%1',%2,'%3',9);")
                         .arg(stamp(t))
                         .arg(sum)
                         .arg(apt));
    }

    // Runs one load cycle of pharmacy 12, till 4, at the pinned moment now,
    // on a log of that day.
    void loaderCycle(const QDateTime &now, const QStringList &lines) {
        CycleFixture cycle;
        const auto &s = f.mysql.server();
        QVERIFY(cycle.init(s.host, s.port, f.mysql.databaseName(), s.user, s.password, "12", "4"));
        QVERIFY(cycle.writeLog(now.date(), lines));
        const auto outcome = cycle.run(now);
        QCOMPARE(outcome.errorText, QString());
        QCOMPARE(outcome.status, tovirel::loader::CycleOutcome::Uploaded);
    }

    // The sales rows as "name|count|balance|probable" (probable "-" when the
    // column is missing), in the grid's order.
    // As the grid shows them.
    grid::DBGrid *salesGrid() { return control<grid::DBGrid>(sales, "SalesGrid"); }
    grid::DBGrid *averageGrid() { return control<grid::DBGrid>(avg, "AvgGrid"); }
    QButtonGroup *grouping() { return control<QButtonGroup>(sales, "RadioGroup1Items"); }
    QStringList salesRows() {
        const grid::DBGrid *g = salesGrid();
        const QString probable = QStringLiteral("Вероятный остаток");
        const bool withProbable = test::findColumn(g, probable) >= 0;
        QStringList rows;
        for (int r = 0; r < test::rowCount(g); ++r)
            rows << QStringLiteral("%1|%2|%3|%4")
                        .arg(cellText(g, r, QStringLiteral("Наименование")),
                             cellText(g, r, QStringLiteral("Колчество")),
                             cellText(g, r, QStringLiteral("Баланс")),
                             withProbable ? cellText(g, r, probable) : QStringLiteral("-"));
        return rows;
    }
    // The day as the grid shows it, in the short regional form, and the mean.
    QStringList averageRows() {
        const grid::DBGrid *g = averageGrid();
        QStringList rows;
        for (int r = 0; r < test::rowCount(g); ++r)
            rows << QStringLiteral("%1|%2").arg(
                        g->model()->index(r, 0).data().toString(),
                        g->model()->index(r, 1).data().toString());
        return rows;
    }
    static QString day(int y, int m, int d) {
        return QLocale().toString(QDate(y, m, d), QLocale::ShortFormat);
    }
    void setCleared(bool cleared) {
        if (control<QCheckBox>(sales, "CheckBox1")->isChecked() == cleared)
            QTest::mouseClick(control<QCheckBox>(sales, "CheckBox1"), Qt::LeftButton, {},
                              QPoint(5, 8));
        QCOMPARE(control<QCheckBox>(sales, "CheckBox1")->isChecked(), !cleared);
    }
    // "Сформировать", and the report from the central worker.
    template <class Form>
    static void build(Form *form) {
        QTest::mouseClick(control<QPushButton>(form, "Button1"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!form->loading(), 15000);
    }
    void noBoxes() {
        QVERIFY2(m_boxes.boxes.isEmpty(),
                 m_boxes.boxes.isEmpty() ? "" : qPrintable(m_boxes.boxes.first().text));
    }
    static void saveShot(QWidget *w, const QString &name) {
        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
        QVERIFY(w->grab().save(QDir(QStringLiteral(SCREENSHOT_DIR)).filePath(name)));
    }
    // Whether the footer row, as painted, holds pixels of colour under column.
    static bool footerHas(grid::DBGrid *g, int column, const QColor &colour) {
        QWidget *row = g->footerRow();
        const QImage image = row->grab().toImage();
        const int dx = g->viewport()->geometry().left() - row->geometry().left();
        const int x0 = dx + g->horizontalHeader()->sectionViewportPosition(column);
        for (int x = x0 + 1; x < x0 + g->columnWidth(column) - 1 && x < image.width(); ++x)
            for (int y = 1; y < image.height() - 1; ++y)
                if (image.pixelColor(x, y) == colour)
                    return true;
        return false;
    }

    // The records of a saved CSV as a CSV parser reads them (';', the byte
    // order mark taken off); empty with a warning when it fails.
    static QList<QStringList> parsedCsv(const QString &path) {
        QProcess p;
        p.start(QStringLiteral("python3"), {QStringLiteral(READ_CSV), path});
        if (!p.waitForFinished(20000) || p.exitCode() != 0) {
            qWarning("read_csv: %s", p.readAllStandardError().constData());
            return {};
        }
        QList<QStringList> records;
        for (const QJsonValue &record : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
            QStringList fields;
            for (const QJsonValue &field : record.toArray())
                fields << field.toString();
            records << fields;
        }
        return records;
    }
    // What the grid shows: the titles, the rows as drawn, the totals.
    static QList<QStringList> shownRecords(grid::DBGrid *g) {
        const QAbstractItemModel *m = g->model();
        QList<QStringList> records;
        QStringList header, totals;
        for (int c = 0; c < m->columnCount(); ++c) {
            header << m->headerData(c, Qt::Horizontal).toString();
            totals << g->footerText(c);
        }
        records << header;
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < m->columnCount(); ++c)
                row << m->data(m->index(r, c), Qt::DisplayRole).toString();
            records << row;
        }
        if (g->footerShown())
            records << totals;
        return records;
    }
    // The text pdftotext reads from a PDF, blanks and breaks made single blanks.
    static QString pdfText(const QString &path) {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        if (!p.waitForFinished(20000) || p.exitCode() != 0)
            return {};
        return QString::fromUtf8(p.readAllStandardOutput()).simplified();
    }
    // Answers the next file dialog with name and filter.
    void answerFileDialog(const QString &name, const QString &filter) {
        QTimer::singleShot(200, this, [name, filter] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->selectNameFilter(filter);
            dialog->setDirectory(QFileInfo(name).path());
            if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                edit->setText(QFileInfo(name).fileName());
            QMetaObject::invokeMethod(dialog, "accept");
        });
    }

private slots:
    void initTestCase() {
        QVERIFY2(f.create(QStringLiteral("reports")), qPrintable(f.mysql.errorString()));
        QVERIFY(given(QString::fromUtf8(kFixture)));
        QVERIFY(QDir(prog.dir()).mkdir(QStringLiteral("logs")));
        writeConfig();
        QVERIFY(prog.start());
        sales = &prog.program().sales();
        avg = &prog.program().averageCheque();
        QVERIFY(sales && avg && prog.program().mainForm->workstation().loader());
        m_today = QDate::currentDate();
        // The log lines below are stamped from 00:00:01 on, one a second,
        // and must not lie in the future.
        if (QTime::currentTime() < QTime(0, 1))
            QTest::qWait(QTime::currentTime().msecsTo(QTime(0, 1, 5)));
        m_today = QDate::currentDate();
        m_boxes.boxes.clear();
    }
    void init() { m_boxes.boxes.clear(); }
    void cleanupTestCase() { prog.stop(); }

    void startsTickedByBatchOnToday() {
        QVERIFY(control<QCheckBox>(sales, "CheckBox1")->isChecked());
        QCOMPARE(grouping()->checkedId(), 0);
        QCOMPARE(control<QDateEdit>(sales, "StartPeriod")->date(), m_today);
        QCOMPARE(control<QDateEdit>(sales, "EndPeriod")->date(), m_today);
        QCOMPARE(sales->windowTitle(), QStringLiteral("Продажи"));
        QCOMPARE(sales->size(), QSize(984, 500));
        QCOMPARE(avg->windowTitle(), QStringLiteral("Средний чек"));
        // The chart beside the grid widens the window by its own width.
        QCOMPARE(avg->size(), QSize(953, 369));
        QCOMPARE(control<grid::DBGrid>(avg, "AvgGrid")->height(), 230);
    }

    // The menu shows the window at (1, 1), raised, with the keyboard; with
    // the box ticked the pickers are today's and locked.
    void showingPlacesAndLocksThePickers() {
        TMainForm *main = prog.mainForm();
        main->show();
        main->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), main);
        control<QDateEdit>(sales, "StartPeriod")->setDate(m_today.addDays(-3));
        prog.platform().raised.clear();
        main->N8Click();
        QVERIFY(sales->isVisible());
        QCOMPARE(sales->frameGeometry().topLeft(), QPoint(1, 1));
        QVERIFY(prog.platform().raised.contains(sales));
        // The pharmacist works in it at once.
        QVERIFY(!sales->testAttribute(Qt::WA_ShowWithoutActivating));
        QTRY_COMPARE(QApplication::activeWindow(), sales);
        QCOMPARE(control<QDateEdit>(sales, "StartPeriod")->date(), m_today);
        QVERIFY(!control<QDateEdit>(sales, "StartPeriod")->isEnabled());
        QVERIFY(!control<QDateEdit>(sales, "EndPeriod")->isEnabled());
        QVERIFY(control<QGroupBox>(sales, "RadioGroup1")->isEnabled());
        main->hide();
    }

    // A cheque in today's log reaches the report at the next "Сформировать"
    // once "Загрузить новые" has woken the loader, an hour before its period
    // would have. The batch B1 sold twice (1 and 2) shows once, with 3 and
    // its balance less 3; a batch with less than 2 left is red. Sales at
    // 00:00:00 and 23:59:59 of the day and another pharmacy's are not counted.
    void loadNewThenBuildByBatch() {
        const QDateTime t0(m_today, QTime(0, 0, 1));
        QVERIFY(soldLine("B1", 50, "12", QDateTime(m_today, QTime(0, 0, 0))));
        QVERIFY(soldLine("B1", 60, "12", QDateTime(m_today, QTime(23, 59, 59))));
        QVERIFY(soldLine("B1", 70, "13", t0.addSecs(30)));
        sales->show();
        build(sales);
        noBoxes();
        QCOMPARE(salesRows(), QStringList());

        QFile log(QDir(logFolder()).filePath(m_today.toString(QStringLiteral("yyyyMMdd")) + ".log"));
        QVERIFY(log.open(QIODevice::WriteOnly));
        const QStringList lines = {
            productLine(1, t0, 1, "B1", "10", "1"),
            productLine(2, t0.addSecs(1), 1, "B2", "2.5", "1"),
            closingLine(3, t0.addSecs(2), 1, "12.50"),
            productLine(4, t0.addSecs(3), 2, "B1", "10", "2"),
            closingLine(5, t0.addSecs(4), 2, "20.00"),
        };
        for (const QString &l : lines)
            log.write(CycleFixture::toCp1251(l) + "\r\n");
        log.close();

        tovirel::test::QueuedSpy cycles(prog.program().mainForm->workstation().loader(),
                                        &TThreadLoadTransactions::cycleFinished);
        // A click while the loader is not yet waiting is not remembered.
        QTRY_VERIFY_WITH_TIMEOUT(
            (QTest::mouseClick(control<QPushButton>(sales, "Button3"), Qt::LeftButton),
             !cycles.isEmpty()),
            20000);
        QCOMPARE(cycles.first().first().toBool(), true);
        noBoxes();
        build(sales);
        noBoxes();
        QCOMPARE(salesRows(), QStringList({"Анальгин|3|5|2", "Бинт|1|2|1"}));
        QCOMPARE(cellText(salesGrid(), 0, QStringLiteral("Производитель")),
                 QStringLiteral("Фармстандарт"));
        // The stock price times the quantity.
        QCOMPARE(cellText(salesGrid(), 1, QStringLiteral("Сумма")), QStringLiteral("2,5"));

        grid::DatasetModel *model = control<grid::DBGrid>(sales, "SalesGrid")->datasetModel();
        for (int c = 0; c < 7; ++c) {
            QVERIFY(!model->cellParams(0, c).background.isValid());
            QCOMPARE(model->cellParams(1, c).background, kRunningOut);
        }
        QCOMPARE(model->data(model->index(1, 0), Qt::BackgroundRole).value<QColor>(), kRunningOut);
        // Widths and footers.
        grid::DBGrid *g = control<grid::DBGrid>(sales, "SalesGrid");
        const double widths[] = {0.25, 0.26, 0.05, 0.08, 0.10, 0.06, 0.12};
        for (int c = 0; c < 7; ++c)
            QCOMPARE(g->columnWidth(c), fraction(g, widths[c]));
        QVERIFY(g->footerShown());
        QCOMPARE(g->footerText(2), QStringLiteral("Итого:"));
        QCOMPARE(g->footerText(3), QStringLiteral("4,00"));
        QCOMPARE(g->footerText(4), QStringLiteral("32,50"));
        QCOMPARE(g->footerText(0), QString());
        QCOMPARE(g->footer(3).alignment, Qt::AlignCenter);
        QCOMPARE(g->footer(2).alignment, Qt::AlignCenter);
        QVERIFY(g->footer(3).bold);
        QCOMPARE(g->footer(4).pointSize, 10);
        // Red, dark enough to read on the yellow.
        const QColor red = g->footer(4).color;
        QVERIFY(red.red() > 0xC0 && red.green() == 0 && red.blue() == 0);
        QVERIFY(logic::contrastRatio(red.rgb() & 0xFFFFFF, 0xFFFF00) >= logic::kReadableContrast);
        // Painted under the rows, yellow under the sums, not under the text.
        QVERIFY(g->footerRow()->isVisible());
        QCOMPARE(g->footerRow()->geometry().top(), g->viewport()->geometry().bottom() + 1);
        QVERIFY(footerHas(g, 3, kYellow));
        QVERIFY(footerHas(g, 4, red));
        QVERIFY(!footerHas(g, 2, kYellow));
        // A column moved by the user takes its footer along.
        g->horizontalHeader()->moveSection(3, 0);
        QVERIFY(footerHas(g, 3, kYellow));
        QVERIFY(!footerHas(g, 0, kYellow));
        g->horizontalHeader()->moveSection(0, 3);
        QVERIFY(!footerHas(g, 0, kYellow));
        saveShot(sales, QStringLiteral("sales-by-batch.png"));
    }

    // The sales report taken away: the CSV a spreadsheet reads holds the
    // grid's rows as shown, quotes and ";" in a name included; the PDF holds
    // their texts. "Сохранить" asks for the file, a name without a kind
    // takes the chosen filter's.
    void salesSavedAsCsvAndPdf() {
#ifdef Q_OS_WIN
        // The files are read back by the host's python3 and pdftotext, whose
        // output a Windows program under Wine never sees.
        QSKIP("reads its files back with Unix programs");
#endif
        QVERIFY(control<QPushButton>(sales, "SaveButton") &&
                control<QPushButton>(sales, "PrintButton"));
        QVERIFY(given("update products set name='Бинт \"Люкс\"; 5 м' where code='P2';"));
        build(sales);
        QVERIFY(given("update products set name='Бинт' where code='P2';"));
        noBoxes();
        const QList<QStringList> shown = shownRecords(control<grid::DBGrid>(sales, "SalesGrid"));
        QCOMPARE(shown.size(), 4); // titles, two rows, totals
        QVERIFY(shown.at(2).contains(QStringLiteral("Бинт \"Люкс\"; 5 м")));
        QVERIFY(shown.last().contains(QStringLiteral("32,50")));

        const QString csv = prog.filePath(QStringLiteral("продажи.csv"));
        answerFileDialog(csv, QStringLiteral("Таблица CSV (*.csv)"));
        QTest::mouseClick(control<QPushButton>(sales, "SaveButton"), Qt::LeftButton);
        noBoxes();
        QCOMPARE(parsedCsv(csv), shown);

        // No kind in the name: the PDF filter makes it a PDF.
        const QString pdfBase = prog.filePath(QStringLiteral("продажи"));
        answerFileDialog(pdfBase, QStringLiteral("Документ PDF (*.pdf)"));
        QTest::mouseClick(control<QPushButton>(sales, "SaveButton"), Qt::LeftButton);
        noBoxes();
        const QString pdf = pdfBase + QStringLiteral(".pdf");
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5) == "%PDF-");
        const QString text = pdfText(pdf);
        QVERIFY2(!text.isEmpty(), "pdftotext read nothing");
        QVERIFY(text.contains(QStringLiteral("Продажи")));
        for (const QStringList &record : shown)
            for (const QString &field : record)
                QVERIFY2(text.contains(field.simplified()), qPrintable(field));

        // A file that cannot be written is told, and nothing claims success.
        const QString locked = prog.filePath(QStringLiteral("закрыто"));
        QVERIFY(QDir().mkpath(locked));
        for (const QString &filter :
             {QStringLiteral("Таблица CSV (*.csv)"), QStringLiteral("Документ PDF (*.pdf)")}) {
            const QString name = locked + QStringLiteral("/такой") +
                                 (filter.contains(QStringLiteral("csv")) ? ".csv" : ".pdf");
            {
                const test::ReadOnlyFolder readOnly(locked);
                QVERIFY(!readOnly.writable());
                answerFileDialog(name, filter);
                QTest::mouseClick(control<QPushButton>(sales, "SaveButton"), Qt::LeftButton);
            }
            QVERIFY(!QFile::exists(name));
            QCOMPARE(m_boxes.boxes.size(), 1);
            QCOMPARE(m_boxes.boxes.first().icon, MessageBoxes::Icon::Error);
            QVERIFY2(m_boxes.boxes.first().text.startsWith(QStringLiteral("Не удалось записать файл")),
                     qPrintable(m_boxes.boxes.first().text));
            m_boxes.boxes.clear();
        }

        // No report built (the box's click drops the last one): said, no file.
        setCleared(true);
        setCleared(false);
        const QString none = prog.filePath(QStringLiteral("пусто.csv"));
        answerFileDialog(none, QStringLiteral("Таблица CSV (*.csv)"));
        QTest::mouseClick(control<QPushButton>(sales, "SaveButton"), Qt::LeftButton);
        QCOMPARE(m_boxes.boxes.size(), 1);
        QCOMPARE(m_boxes.boxes.first().text, QStringLiteral("Сначала сформируйте отчет"));
        QVERIFY(!QFile::exists(none));
        // The pending answer finds no dialog.
        QTest::qWait(300);
        m_boxes.boxes.clear();
        build(sales);
        noBoxes();
    }

    // By product: both of Анальгин's batches in one row.
    void byProduct() {
        QVERIFY(soldLine("B4", 1, "12", QDateTime(m_today, QTime(0, 0, 30))));
        QTest::mouseClick(grouping()->button(1), Qt::LeftButton, {}, QPoint(5, 8));
        QCOMPARE(grouping()->checkedId(), 1);
        build(sales);
        noBoxes();
        const QStringList rows = salesRows();
        QCOMPARE(rows.size(), 2);
        QVERIFY2(rows[0].startsWith(QStringLiteral("Анальгин|4|")), qPrintable(rows[0]));
        QCOMPARE(rows[1], QStringLiteral("Бинт|1|2|1"));
        QCOMPARE(control<grid::DBGrid>(sales, "SalesGrid")->footerText(3), QStringLiteral("5,00"));
        grouping()->button(0)->setChecked(true);
    }

    // The footer follows the data: the same statement run again with a new
    // line sums it in, without the layout being applied again.
    void footerFollowsTheData() {
        build(sales);
        QCOMPARE(control<grid::DBGrid>(sales, "SalesGrid")->footerText(3), QStringLiteral("5,00"));
        QVERIFY(soldLine("B2", 2, "12", QDateTime(m_today, QTime(0, 0, 40)), "P2"));
        salesGrid()->dataset()->open(); // the statement as it stands
        QCOMPARE(control<grid::DBGrid>(sales, "SalesGrid")->footerText(3), QStringLiteral("7,00"));
        QCOMPARE(control<grid::DBGrid>(sales, "SalesGrid")->footerText(4), QStringLiteral("49,50"));
    }

    // Clearing the box empties the grid, frees the pickers and locks the
    // grouping; each sale is then a row of its own, without the probable
    // balance and its marks.
    void clearedBoxShowsEveryLine() {
        QVERIFY(control<grid::DBGrid>(sales, "SalesGrid")->footerShown());
        setCleared(true);
        QVERIFY(!salesGrid()->dataset()->isOpen());
        QCOMPARE(control<grid::DBGrid>(sales, "SalesGrid")->model()->rowCount(), 0);
        QVERIFY(!control<grid::DBGrid>(sales, "SalesGrid")->footerShown());
        QVERIFY(control<QDateEdit>(sales, "StartPeriod")->isEnabled());
        QVERIFY(control<QDateEdit>(sales, "EndPeriod")->isEnabled());
        QVERIFY(!control<QGroupBox>(sales, "RadioGroup1")->isEnabled());
        build(sales);
        noBoxes();
        QCOMPARE(salesGrid()->model()->columnCount(), 6);
        QStringList rows = salesRows();
        QCOMPARE(rows.count(QStringLiteral("Анальгин|1|5|-")), 1);
        QCOMPARE(rows.count(QStringLiteral("Анальгин|2|5|-")), 1);
        QCOMPARE(rows.count(QStringLiteral("Бинт|1|2|-")), 1);
        for (int r = 0; r < test::rowCount(salesGrid()); ++r)
            QVERIFY(!control<grid::DBGrid>(sales, "SalesGrid")
                         ->datasetModel()
                         ->cellParams(r, 0)
                         .background.isValid());
        grid::DBGrid *g = control<grid::DBGrid>(sales, "SalesGrid");
        const double widths[] = {0.35, 0.35, 0.05, 0.05, 0.05, 0.05};
        for (int c = 0; c < 6; ++c)
            QCOMPARE(g->columnWidth(c), fraction(g, widths[c]));
        QCOMPARE(g->footerText(2), QStringLiteral("Итого:"));
        saveShot(sales, QStringLiteral("sales-lines.png"));
    }

    // A period of past days, its lines from the loader at a pinned day and
    // by hand at the bounds: 00:00:00 of the first day and 23:59:59 of the
    // last are outside, a second inside each is in; another pharmacy never.
    void periodBounds() {
        const QDate d1(2024, 3, 4), d2(2024, 3, 5), d3(2024, 3, 6);
        const QDateTime noon(d2, QTime(12, 0));
        loaderCycle(noon.addSecs(3600), {productLine(1, noon, 1, "B2", "2.5", "3"),
                                         closingLine(2, noon.addSecs(1), 1, "7.50")});
        QVERIFY(soldLine("B1", 11, "12", QDateTime(d1, QTime(0, 0, 0))));
        QVERIFY(soldLine("B1", 12, "12", QDateTime(d1, QTime(0, 0, 1))));
        QVERIFY(soldLine("B1", 13, "12", QDateTime(d3, QTime(23, 59, 58))));
        QVERIFY(soldLine("B1", 14, "12", QDateTime(d3, QTime(23, 59, 59))));
        QVERIFY(soldLine("B1", 15, "12", QDateTime(d1.addDays(-1), QTime(23, 59, 59))));
        QVERIFY(soldLine("B1", 16, "13", QDateTime(d2, QTime(10, 0))));
        setCleared(true);
        control<QDateEdit>(sales, "StartPeriod")->setDate(d1);
        control<QDateEdit>(sales, "EndPeriod")->setDate(d3);
        build(sales);
        noBoxes();
        QStringList rows = salesRows();
        // Ordered by name alone: the two lines of one product in either order.
        std::sort(rows.begin(), rows.end());
        QCOMPARE(rows, QStringList({"Анальгин|12|5|-", "Анальгин|13|5|-", "Бинт|3|2|-"}));
        QCOMPARE(control<grid::DBGrid>(sales, "SalesGrid")->footerText(3), QStringLiteral("28,00"));
        // The pickers keep the user's days across showings while cleared.
        sales->hide();
        sales->show();
        QCOMPARE(control<QDateEdit>(sales, "StartPeriod")->date(), d1);
        QVERIFY(control<QDateEdit>(sales, "StartPeriod")->isEnabled());
    }

    // A resize lays the columns out again; hiding keeps the report, and
    // showing again does not rebuild it.
    void resizeAndHiding() {
        grid::DBGrid *g = control<grid::DBGrid>(sales, "SalesGrid");
        const int rows = test::rowCount(salesGrid());
        QVERIFY(rows > 0);
        sales->resize(1200, 500);
        QTRY_COMPARE(g->columnWidth(0), fraction(g, 0.35));
        QTest::mouseClick(control<QPushButton>(sales, "Button2"), Qt::LeftButton); // Закрыть
        QVERIFY(!sales->isVisible());
        QCOMPARE(test::rowCount(salesGrid()), rows);
        QVERIFY(soldLine("B1", 1, "12", QDateTime(QDate(2024, 3, 5), QTime(9, 0))));
        sales->show();
        QCOMPARE(test::rowCount(salesGrid()), rows);
        QVERIFY(g->footerShown());
        sales->resize(984, 500);
    }

    // A report on screen keeps its rows whatever the main window does:
    // Escape there closes the shared connection, not the report.
    void theMainWindowsEscapeLeavesTheReport() {
        const int rows = test::rowCount(salesGrid());
        QVERIFY(rows > 0);
        TMainForm *main = prog.mainForm();
        main->show();
        sales->show();
        QTest::keyClick(control<grid::DBGrid>(main, "MainGrid"), Qt::Key_Escape);
        QVERIFY(!main->isVisible());
        QVERIFY(!main->workstation().central()->isOpen());
        QVERIFY(sales->isVisible());
        QCOMPARE(test::rowCount(salesGrid()), rows);
        QVERIFY(control<grid::DBGrid>(sales, "SalesGrid")->footerShown());
        // The next report runs on the connection opened again.
        build(sales);
        QVERIFY(test::rowCount(salesGrid()) > 0);
        noBoxes();
    }

    // Escape anywhere in the window hides it: in the grid, on a picker.
    void escapeHides_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("grid") << "grid";
        QTest::newRow("picker") << "picker";
        QTest::newRow("button") << "button";
    }
    void escapeHides() {
        QFETCH(QString, where);
        sales->show();
        QWidget *w =
            where == "grid"     ? static_cast<QWidget *>(control<grid::DBGrid>(sales, "SalesGrid"))
            : where == "picker" ? static_cast<QWidget *>(control<QDateEdit>(sales, "StartPeriod"))
                                : static_cast<QWidget *>(control<QPushButton>(sales, "Button1"));
        QTest::keyClick(w, Qt::Key_Escape);
        QVERIFY(!sales->isVisible());
    }

    // A failing statement: the error box, an empty grid, no footers.
    void databaseErrorLeavesTheGridEmpty() {
        QVERIFY(control<grid::DBGrid>(sales, "SalesGrid")->footerShown());
        QVERIFY(given(QStringLiteral("rename table cheques to cheques_away;")));
        build(sales);
        QVERIFY(given(QStringLiteral("rename table cheques_away to cheques;")));
        QCOMPARE(m_boxes.boxes.size(), 1);
        QCOMPARE(m_boxes.boxes.first().icon, MessageBoxes::Icon::Error);
        QVERIFY2(m_boxes.boxes.first().text.startsWith(
                     QStringLiteral("Ошибка выполнения запроса\n\r")) &&
                     m_boxes.boxes.first().text.contains(QStringLiteral("cheques")),
                 qPrintable(m_boxes.boxes.first().text));
        QCOMPARE(control<grid::DBGrid>(sales, "SalesGrid")->model()->rowCount(), 0);
        QVERIFY(!control<grid::DBGrid>(sales, "SalesGrid")->footerShown());
        QVERIFY(!control<grid::DBGrid>(sales, "SalesGrid")->footerRow()->isVisible());
    }

    // The pharmacy's cheques of the loader's cycles, by day: 100, 200 and
    // 300 give 200.00; days of 100 and 300 give a footer of 200.00 although
    // the second has three cheques (the mean of the days, not of the cheques).
    void averageCheque() {
        const QDate d1(2024, 4, 1), d2(2024, 4, 2), d3(2024, 4, 3);
        auto cheque = [](int n, const QDateTime &t, const char *sum) {
            return QStringList{productLine(n * 10, t, n, "B1", "10", "1"),
                               closingLine(n * 10 + 1, t.addSecs(1), n, QString::fromLatin1(sum))};
        };
        const QDateTime a(d1, QTime(10, 0)), b(d2, QTime(10, 0)), c(d3, QTime(10, 0));
        loaderCycle(a.addSecs(3600), cheque(1, a, "100") + cheque(2, a.addSecs(60), "200") +
                                         cheque(3, a.addSecs(120), "300"));
        loaderCycle(b.addSecs(3600), cheque(4, b, "100"));
        loaderCycle(c.addSecs(3600), cheque(5, c, "200") + cheque(6, c.addSecs(60), "300") +
                                         cheque(7, c.addSecs(120), "400"));
        QVERIFY(closedCheque(5000, "13", QDateTime(d1, QTime(11, 0))));

        avg->show();
        control<QDateEdit>(avg, "StartPeriod")->setDate(d1);
        control<QDateEdit>(avg, "EndPeriod")->setDate(d1);
        build(avg);
        noBoxes();
        QCOMPARE(averageRows(), QStringList({day(2024, 4, 1) + "|200"}));
        QCOMPARE(control<grid::DBGrid>(avg, "AvgGrid")->footerText(1), QStringLiteral("200,00"));
        QCOMPARE(control<grid::DBGrid>(avg, "AvgGrid")->footerText(0),
                 QStringLiteral("Средний чек за выбранный период"));

        control<QDateEdit>(avg, "StartPeriod")->setDate(d2);
        control<QDateEdit>(avg, "EndPeriod")->setDate(d3);
        build(avg);
        noBoxes();
        QCOMPARE(averageRows(), QStringList({day(2024, 4, 2) + "|100", day(2024, 4, 3) + "|300"}));
        grid::DBGrid *g = control<grid::DBGrid>(avg, "AvgGrid");
        QCOMPARE(g->footerText(1), QStringLiteral("200,00"));
        QCOMPARE(g->columnWidth(0), fraction(g, 0.45));
        QCOMPARE(g->columnWidth(1), fraction(g, 0.45));
        QVERIFY(footerHas(g, 1, kYellow));
        QCOMPARE(g->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Дата"));
        QCOMPARE(g->model()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("Средняя сумма чека"));
        saveShot(avg, QStringLiteral("average-cheque.png"));
        averageChart(g);
    }

    // The chart beside the table: a bar per day as the table shows it, the
    // period's mean as a dashed line; the average CSV equals its grid too.
    void averageChart(grid::DBGrid *g) {
        windows::AverageChart *chart = control<windows::AverageChart>(avg, "AvgChart");
        QVERIFY(chart && chart->isVisible());
        QVERIFY(chart->geometry().left() >= g->geometry().right());
        QCOMPARE(chart->days().size(), 2);
        QCOMPARE(chart->days().at(0).label,
                 g->model()->data(g->model()->index(0, 0)).toString());
        QCOMPARE(chart->days().at(1).value, 300.0);
        QCOMPARE(chart->mean(), 200.0);
        const QImage image = chart->grab().toImage();
        QVERIFY(image.save(QDir(QStringLiteral(SCREENSHOT_DIR)).filePath("average-chart.png")));
        // The bars' heights: the columns of the bar colour in each half.
        const QRgb bar = chart->palette().color(QPalette::Highlight).rgb();
        auto height = [&](int x0, int x1) {
            int best = 0;
            for (int x = x0; x < x1; ++x) {
                int n = 0;
                for (int y = 0; y < image.height(); ++y)
                    n += image.pixel(x, y) == bar;
                best = std::max(best, n);
            }
            return best;
        };
        const int left = height(0, image.width() / 2), right = height(image.width() / 2, image.width());
        QVERIFY2(left > 10 && right > 2.5 * left && right < 3.5 * left,
                 qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));

        // A month: the labels thin out, every bar and the mean stay.
        {
            windows::AverageChart month;
            month.resize(chart->size());
            QList<windows::AverageChart::Day> days;
            for (int d = 1; d <= 31; ++d)
                days.append({QDate(2024, 5, d).toString(QStringLiteral("dd.MM.yyyy")), 100.0 + 7 * (d % 9)});
            month.setDays(days);
            QVERIFY(month.grab().save(
                QDir(QStringLiteral(SCREENSHOT_DIR)).filePath("average-chart-month.png")));
        }

#ifndef Q_OS_WIN
        // "Печать" asks through the print dialog; cancelled, nothing is said.
        // (On Windows that dialog is the system's own, which no Qt widget
        // stands for, and the file is read back by a Unix program.)
        bool printDialog = false;
        QTimer::singleShot(200, this, [&printDialog] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            printDialog = dialog && dialog->inherits("QPrintDialog");
            if (dialog)
                dialog->reject();
        });
        QTest::mouseClick(control<QPushButton>(avg, "PrintButton"), Qt::LeftButton);
        QVERIFY(printDialog);
        noBoxes();

        const QString csv = prog.filePath(QStringLiteral("средний.csv"));
        answerFileDialog(csv, QStringLiteral("Таблица CSV (*.csv)"));
        QTest::mouseClick(control<QPushButton>(avg, "SaveButton"), Qt::LeftButton);
        QVERIFY(QFile::exists(csv));
        const QList<QStringList> records = parsedCsv(csv);
        QCOMPARE(records, shownRecords(g));
        QCOMPARE(records.last(), QStringList({QStringLiteral("Средний чек за выбранный период"),
                                              QStringLiteral("200,00")}));
        noBoxes();
#endif
    }

    // [Conf] switches each addition off; the windows then are the basic ones.
    void additionsSwitchOff() {
        IniFile &config = prog.program().mainForm->workstation().config();
        config.writeString(keys::kConf, keys::kReportExport, QStringLiteral("0"));
        config.writeString(keys::kConf, keys::kAverageChart, QStringLiteral("0"));
        {
            TSalesForm s(prog.program().mainForm->workstation());
            TAverageChequeForm a(prog.program().mainForm->workstation());
            QVERIFY(!s.findChild<QPushButton *>("PrintButton") &&
                    !s.findChild<QPushButton *>("SaveButton") &&
                    !s.findChild<windows::ReportActions *>());
            QVERIFY(!a.findChild<QPushButton *>("PrintButton") &&
                    !a.findChild<QPushButton *>("SaveButton") &&
                    !a.findChild<windows::AverageChart *>());
            QCOMPARE(a.width(), 593);
        }
        config.writeString(keys::kConf, keys::kReportExport, QStringLiteral("1"));
        {
            TAverageChequeForm a(prog.program().mainForm->workstation());
            QVERIFY(a.findChild<QPushButton *>("PrintButton") &&
                    a.findChild<QPushButton *>("SaveButton") &&
                    !a.findChild<windows::AverageChart *>());
            // Within the window's basic width.
            QVERIFY(control<QPushButton>(&a, "SaveButton")->geometry().right() < a.width());
        }
        config.writeString(keys::kConf, keys::kAverageChart, QStringLiteral("1"));
    }

    // The bounds: midnight at the start of the first day and the second
    // before it are out, the second before midnight at the end is in.
    void averageBounds() {
        const QDate d(2024, 4, 10);
        QVERIFY(closedCheque(9000, "12", QDateTime(d, QTime(0, 0, 0))));
        QVERIFY(closedCheque(9000, "12", QDateTime(d.addDays(-1), QTime(23, 59, 59))));
        QVERIFY(closedCheque(50, "12", QDateTime(d, QTime(12, 0))));
        QVERIFY(closedCheque(150, "12", QDateTime(d, QTime(23, 59, 59))));
        QVERIFY(closedCheque(9000, "12", QDateTime(d.addDays(1), QTime(0, 0, 0))));
        QVERIFY(closedCheque(7000, "13", QDateTime(d, QTime(12, 0))));
        control<QDateEdit>(avg, "StartPeriod")->setDate(d);
        control<QDateEdit>(avg, "EndPeriod")->setDate(d);
        build(avg);
        noBoxes();
        QCOMPARE(averageRows(), QStringList({day(2024, 4, 10) + "|100"}));
        QCOMPARE(control<grid::DBGrid>(avg, "AvgGrid")->footerText(1), QStringLiteral("100,00"));

        // The picker's last day has no day after it that the server reads.
        const QDate last = control<QDateEdit>(avg, "EndPeriod")->maximumDate();
        QCOMPARE(last, QDate(9999, 12, 31));
        QVERIFY(closedCheque(80, "12", QDateTime(last, QTime(23, 59, 58))));
        control<QDateEdit>(avg, "StartPeriod")->setDate(d);
        control<QDateEdit>(avg, "EndPeriod")->setDate(last);
        build(avg);
        const QStringList rows = averageRows();
        QVERIFY(given("delete from ChequeList where DateTimeCheque > '9999-01-01';"));
        noBoxes();
        // Earlier cases leave cheques of later days between the two.
        QVERIFY2(rows.size() >= 3, qPrintable(rows.join(' ')));
        QCOMPARE(rows.first(), day(2024, 4, 10) + QStringLiteral("|100"));
        QCOMPARE(rows.last(), day(9999, 12, 31) + QStringLiteral("|80"));
    }

    // An empty result: no rows, no footers, no layout (the new result's
    // columns keep the grid's default width).
    void emptyResultsShowNoFooters() {
        grid::DBGrid *g = control<grid::DBGrid>(avg, "AvgGrid");
        QVERIFY(g->footerShown());
        control<QDateEdit>(avg, "StartPeriod")->setDate(QDate(2020, 1, 1));
        control<QDateEdit>(avg, "EndPeriod")->setDate(QDate(2020, 1, 2));
        build(avg);
        noBoxes();
        QCOMPARE(g->model()->rowCount(), 0);
        QVERIFY(control<windows::AverageChart>(avg, "AvgChart")->days().isEmpty());
        QVERIFY(!g->footerShown());
        QVERIFY(!g->footerRow()->isVisible());
        QCOMPARE(g->footerText(1), QString());
        QCOMPARE(g->columnWidth(0), g->horizontalHeader()->defaultSectionSize());
        QVERIFY(g->columnWidth(0) != fraction(g, 0.45));

        sales->show();
        setCleared(true);
        control<QDateEdit>(sales, "StartPeriod")->setDate(QDate(2020, 1, 1));
        control<QDateEdit>(sales, "EndPeriod")->setDate(QDate(2020, 1, 1));
        build(sales);
        noBoxes();
        QCOMPARE(control<grid::DBGrid>(sales, "SalesGrid")->model()->rowCount(), 0);
        QVERIFY(!control<grid::DBGrid>(sales, "SalesGrid")->footerShown());
        sales->hide();
    }

    // Modal from the menu; Escape in the window or in the grid, and
    // "Закрыть", end it and hide it; the report stays.
    void averageIsModalAndCloses_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape in the grid") << "grid";
        QTest::newRow("Escape on a picker") << "picker";
        QTest::newRow("Закрыть") << "button";
    }
    void averageIsModalAndCloses() {
        QFETCH(QString, how);
        avg->hide();
        bool wasModal = false;
        QTimer::singleShot(100, this, [&] {
            wasModal = avg->isVisible() && avg->isModal() &&
                       avg->frameGeometry().topLeft() == QPoint(1, 1);
            if (how == "grid")
                QTest::keyClick(control<grid::DBGrid>(avg, "AvgGrid"), Qt::Key_Escape);
            else if (how == "picker")
                QTest::keyClick(control<QDateEdit>(avg, "StartPeriod"), Qt::Key_Escape);
            else
                QTest::mouseClick(control<QPushButton>(avg, "Button2"), Qt::LeftButton);
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, avg, &QDialog::reject);
        watchdog.start(10000);
        prog.program().mainForm->N9Click();
        QVERIFY(watchdog.isActive()); // ended by the test's own key or click
        QVERIFY(wasModal);
        QVERIFY(!avg->isVisible());
        QCOMPARE(control<QDateEdit>(avg, "StartPeriod")->date(), QDate(2020, 1, 1));
    }

    // The server holds the report's statement (another session holds its
    // table, as a server that hangs would). The window empties its grid and
    // says the report is being built, and answers Escape at once; what the
    // server sends once it goes on binds nothing and says nothing. Left
    // open, a second "Сформировать" supersedes the first: one result, the
    // second's, is bound. Held past the link's read time-out, the report
    // says its statement failed.
    void aHeldReportLeavesTheWindowAnswering_data() {
        QTest::addColumn<bool>("isSales");
        QTest::newRow("sales") << true;
        QTest::newRow("average cheque") << false;
    }
    void aHeldReportLeavesTheWindowAnswering() {
        QFETCH(bool, isSales);
        QWidget *window = isSales ? static_cast<QWidget *>(sales) : static_cast<QWidget *>(avg);
        grid::DBGrid *g = isSales ? salesGrid() : averageGrid();
        db::Query *query = g->dataset();
        const auto loading = [&] { return isSales ? sales->loading() : avg->loading(); };
        const QString table = isSales ? QStringLiteral("cheques") : QStringLiteral("ChequeList");
        auto lock = [&] { return f.mysql.exec(QStringLiteral("LOCK TABLES %1 WRITE").arg(table)); };
        auto unlock = qScopeGuard([&] { f.mysql.exec(QStringLiteral("UNLOCK TABLES")); });
        QLabel *note = g->viewport()->findChild<QLabel *>(QStringLiteral("LoadingLabel"));
        QVERIFY(note);

        window->show();
        // The first choice: today's sales by batch, or three days of cheques.
        if (isSales) {
            setCleared(false);
            grouping()->button(0)->setChecked(true);
        } else {
            control<QDateEdit>(avg, "StartPeriod")->setDate(QDate(2024, 4, 1));
            control<QDateEdit>(avg, "EndPeriod")->setDate(QDate(2024, 4, 3));
        }
        isSales ? build(sales) : build(avg);
        noBoxes();
        QVERIFY(test::rowCount(g) > 0);
        QVERIFY(!note->isVisible());

        QVERIFY(lock());
        QTest::mouseClick(control<QPushButton>(window, "Button1"), Qt::LeftButton);
        QVERIFY(loading());
        QCOMPARE(g->model()->rowCount(), 0);
        QVERIFY(!g->footerShown());
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), QStringLiteral("Отчет формируется…"));
        QTest::qWait(300);
        QVERIFY(loading());
        noBoxes();
        QTest::keyClick(g, Qt::Key_Escape);
        QVERIFY(!window->isVisible());
        QVERIFY(!loading());
        QSignalSpy bound(query, &db::Query::opened);
        QVERIFY(f.mysql.exec(QStringLiteral("UNLOCK TABLES")));
        QTest::qWait(1000);
        QCOMPARE(bound.size(), 0);
        QVERIFY(!query->isOpen());
        noBoxes();

        // Two clicks while held: the second's choice is the one bound, once.
        window->show();
        QVERIFY(lock());
        QTest::mouseClick(control<QPushButton>(window, "Button1"), Qt::LeftButton);
        QTest::qWait(200);
        if (isSales) {
            QTest::mouseClick(grouping()->button(1), Qt::LeftButton, {}, QPoint(5, 8));
            QCOMPARE(grouping()->checkedId(), 1);
        } else {
            control<QDateEdit>(avg, "EndPeriod")->setDate(QDate(2024, 4, 1));
        }
        QTest::mouseClick(control<QPushButton>(window, "Button1"), Qt::LeftButton);
        QVERIFY(loading());
        QVERIFY(f.mysql.exec(QStringLiteral("UNLOCK TABLES")));
        QTRY_VERIFY_WITH_TIMEOUT(!loading(), 15000);
        QTest::qWait(300); // nothing else is on its way
        QCOMPARE(bound.size(), 1);
        noBoxes();
        QVERIFY(!note->isVisible());
        if (isSales) {
            // By product: Анальгин's two batches in one row.
            const QStringList rows = salesRows();
            QCOMPARE(rows.count(), 2);
            QVERIFY2(rows[0].startsWith(QStringLiteral("Анальгин|")), qPrintable(rows[0]));
            QCOMPARE(query->sql().count(QStringLiteral("group by c.Code_nomenklatura")), 1);
            grouping()->button(0)->setChecked(true);
        } else {
            QCOMPARE(averageRows(), QStringList({day(2024, 4, 1) + "|200"}));
        }
        QVERIFY(g->footerShown());

        // Held past the read time-out: the box, the grid empty, no layout.
        QVERIFY(lock());
        QTest::mouseClick(control<QPushButton>(window, "Button1"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_boxes.boxes.isEmpty(), 60000);
        QVERIFY(!loading());
        QCOMPARE(m_boxes.boxes.size(), 1);
        QCOMPARE(m_boxes.boxes.first().icon, MessageBoxes::Icon::Error);
        QVERIFY2(m_boxes.boxes.first().text.startsWith(
                     QStringLiteral("Ошибка выполнения запроса\n\r")),
                 qPrintable(m_boxes.boxes.first().text));
        QCOMPARE(g->model()->rowCount(), 0);
        QVERIFY(!g->footerShown());
        QVERIFY(!note->isVisible());
        QVERIFY(f.mysql.exec(QStringLiteral("UNLOCK TABLES")));
        m_boxes.boxes.clear();
        // The next report goes through.
        isSales ? build(sales) : build(avg);
        noBoxes();
        QVERIFY(test::rowCount(g) > 0);
        window->hide();
    }
};

QTEST_MAIN(TestReports)
#include "test_reports.moc"
