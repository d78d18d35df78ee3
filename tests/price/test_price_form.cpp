// The offers window against the accounting stand-in: an SQLite file read
// through the real ODBC driver manager and the SQLite ODBC driver, the
// statements as they go to the accounting server save for the driver's
// dialect step. Offscreen; message boxes are captured; "now" is pinned to
// 10.03.2025 14:00, so the price lists from 03.03 to 10.03 count.
#include "AccountingDemo.h"
#include "Controls.h"
#include "OdbcFilePath.h"
#include "database/OdbcConnection.h"
#include "database/Query.h"
#include "database/SqliteConnection.h"
#include "database/StatementRunner.h"
#include "grid/DBGrid.h"
#include "settings/IniFile.h"
#include "settings/Session.h"
#include "ui/MessageBoxes.h"
#include "windows/Price.h"
#include "windows/PriceStatements.h"

#include <QLabel>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace tovirel;
using tovirel::test::control;

namespace {

const QDateTime kNow(QDate(2025, 3, 10), QTime(14, 0));

// The offers statement as the accounting server is to receive it, every
// line with its trailing blank.
const QString kOffersText = QStringLiteral(R"sql(SELECT 
ВыборкаПозиций.Товар,ВыборкаПозиций.Дифицит 
,ВыборкаПозиций.ЦеноваяКатегория 
,ВыборкаПозиций.ДатаПр as ДатаПр 
,ВыборкаПозиций.Дозировка as Дозировка 
,ВыборкаПозиций.Завод as Завод 
,ВыборкаПозиций.СрокГодности 
,ВыборкаПозиций.Количество as Количество 
,ВыборкаПозиций.РекЦенаРозн 
,ВыборкаПозиций.РекЦенаРозн2 
,ВыборкаПозиций.РекЦенаРозн3 
,ВыборкаПозиций.РекЦенаРозн4 
,ВыборкаПозиций.РекЦенаРозн5 
,ВыборкаПозиций.РекЦенаРозн6 
,ВыборкаПозиций.РекЦенаРозн7 
,ВыборкаПозиций.РекЦенаРозн8 
,ВыборкаПозиций.РекЦенаРознБаз 
,ВыборкаПозиций.Цена4 as Цена 
,ВыборкаПозиций.ЦенИзготовителя as ЦенИзготовителя 
,ВыборкаПозиций.МинЗаказ as МинЗаказ 
,ВыборкаПозиций.Марк as Марк 
,ВыборкаПозиций.НеУчитывать as НеУчитывать 
,ВыборкаПозиций.СтавкаНДС as СтавкаНДС 
,ВыборкаПозиций.ЖВ as ЖВ 
FROM 
( 
SELECT 
GSJNP.DESCR as Товар, GSJNP.SP16764 as Дифицит 
,GSJNP.SP15074 as ЦеноваяКатегория 
,SJNP.SP18060 as РекЦенаРозн 
,SJNP.SP18285 as РекЦенаРозн2 
,SJNP.SP18286 as РекЦенаРозн3 
,SJNP.SP18287 as РекЦенаРозн4 
,SJNP.SP18288 as РекЦенаРозн5 
,SJNP.SP18289 as РекЦенаРозн6 
,SJNP.SP18290 as РекЦенаРозн7 
,SJNP.SP18291 as РекЦенаРозн8 
,SJNP.SP18384 as РекЦенаРознБаз 
,CAST(LEFT(Журнал.Date_Time_IDDoc, 8) as DateTime) as ДатаПр 
,СпрАналоги.sp11860 as Дозировка 
,СпрАналоги.sp13043 as Завод 
,СпрАналоги.sp11861 as Поставщик 
,ДокСтрокиПрайс.sp13058 as Количество 
,ДокСтрокиПрайс.sp13059 as Цена1 
,ДокСтрокиПрайс.sp13060 as Цена2 
,ДокСтрокиПрайс.sp13061 as Цена3 
,ДокСтрокиПрайс.sp13062 as Цена4 
,ДокСтрокиПрайс.sp18085 as ЦенИзготовителя 
,ДокСтрокиПрайс.sp18133 as ОригУпак 
,ДокСтрокиПрайс.sp18132 as МинЗаказ 
,ДокСтрокиПрайс.sp18143 as Марк 
,ДокСтрокиПрайс.sp18332 as НеУчитывать 
,ДокСтрокиПрайс.sp18353 as СтавкаНДС,GSJNP.SP3417 as ЖВ 
,ДокСтрокиПрайс.sp14119 as СрокГодности 
,Журнал.IDDOC as Док 
,Журнал.IDDocDef as Док_вид 
,СпрАналоги.ID as Аналог 
FROM 
dh13066 as ДокПрайс (nolock) 
INNER JOIN 
dt13066 as ДокСтрокиПрайс (nolock) on ДокПрайс.IDDOC = ДокСтрокиПрайс.IDDOC 
INNER JOIN 
sc11859 as СпрАналоги (nolock) on СпрАналоги.ID = ДокСтрокиПрайс.sp13056 
and СпрАналоги.IsMark=0 
INNER JOIN 
_1Sjourn as Журнал (nolock) on Журнал.IDDOC = ДокПрайс.IDDOC 
INNER JOIN SC3414 as SJNP on SJNP.ID = СпрАналоги.ParentExt 
INNER JOIN SC3414 as GSJNP on GSJNP.ID = SJNP.ParentID and  GSJNP.CODE = :code 
WHERE 
Журнал.Date_Time_IDDoc BETWEEN :DateS AND :DateE 
and Журнал.Closed & 1 = 1 
and ДокСтрокиПрайс.sp13058 > 0 
) as ВыборкаПозиций 
INNER JOIN 
( 
SELECT 
ДокПрайс.sp13054 as Поставщик 
,MAX(CAST(LEFT(Журнал.Date_Time_IDDoc, 8) as DateTime)) as ДатаПр 
FROM 
dh13066 as ДокПрайс (nolock) 
INNER JOIN 
_1Sjourn as Журнал (nolock) on Журнал.IDDOC = ДокПрайс.IDDOC 
WHERE 
Журнал.Date_Time_IDDoc BETWEEN :DateS AND :DateE 
and Журнал.Closed & 1 = 1 
GROUP BY 
ДокПрайс.sp13054 
) as ВыборкаСвежийПрайс on ВыборкаПозиций.Поставщик = ВыборкаСвежийПрайс.Поставщик 
and ВыборкаПозиций.ДатаПр = ВыборкаСвежийПрайс.ДатаПр 
ORDER BY 
ВыборкаПозиций.Цена2 )sql");

// Pharmacies "  7" (variant 1, 30 %), "123" (variant 2, automatic markup),
// "1234" (variant 3) and "  9" twice; region R1 with three bands, R2 (of
// "123") with four. Products " 12345" (markup group 1), "100002" (vital,
// group 1), "100003" (no offers), "100004" (no markup group, scarce).
// Suppliers: S1 has lists on 05.03 and 08.03 (and an unposted one on 09.03),
// S2 two lists on 09.03 and one on 01.03, S3 only a deletion-marked item, S4
// only a line of quantity 0, S5 a list on 03.03, the first day of the range.
const char *const kFixture[] = {
    "insert into SC31 values ('A7','  7',1,0,'R1')",
    "insert into SC31 values ('A123','123',2,1,'R2')",
    "insert into SC31 values ('A1234','1234',3,0,'R1')",
    "insert into SC31 values ('A9a','  9',1,0,'R1')",
    "insert into SC31 values ('A9b','  9',2,0,'R1')",
    "insert into SC18017 values ('     1',20,30,40,50,60,70,80,90,99)",
    "insert into SC15194 values ('R1',0,50,30)",
    "insert into SC15194 values ('R1',50,500,25)",
    "insert into SC15194 values ('R1',500,100000,15)",
    "insert into SC15194 values ('R2',0,10,1)",
    "insert into SC15194 values ('R2',10,20,2)",
    "insert into SC15194 values ('R2',20,30,3)",
    "insert into SC15194 values ('R2',30,40,4)",
    "insert into SC18317 values (0,90,10)",
    "insert into SC15076 values ('     7',0,1000)",
    "insert into _1SCONST values (15025,'27.5')",
    "insert into SC3414 (ID,ParentID,CODE,DESCR,SP16764,SP15074,SP3417,SP18001) values "
    "('P1','     0',' 12345','Нурофен таб. 200мг №10','     0','     7','     0','     1')",
    "insert into SC3414 (ID,ParentID,CODE,DESCR,SP16764,SP15074,SP3417,SP18001) values "
    "('P2','     0','100002','Эналаприл таб. 10мг №20','     0','     7','   2N1','     1')",
    "insert into SC3414 (ID,ParentID,CODE,DESCR,SP16764,SP15074,SP3417,SP18001) values "
    "('P3','     0','100003','Бинт','     0','     7','     0','     1')",
    "insert into SC3414 (ID,ParentID,CODE,DESCR,SP16764,SP15074,SP3417,SP18001) values "
    "('P4','     0','100004','Йод','     1','     7','     0','   0')",
    "insert into SC3414 (ID,ParentID,SP18060,SP18384) values ('E1','P1',0,0)",
    "insert into SC3414 (ID,ParentID,SP18060,SP18384) values ('E2','P2',0,0)",
    "insert into SC3414 (ID,ParentID,SP18060,SP18384) values ('E4','P4',0,0)",
    "insert into sc11859 values ('I1',0,'E1','200мг №10','Рекитт','S1')",
    "insert into sc11859 values ('I2',0,'E1','200мг №10 блистер','Фармстандарт','S2')",
    "insert into sc11859 values ('I3',1,'E1','200мг №10','Рекитт','S3')",
    "insert into sc11859 values ('I4',0,'E2','10мг №20','КРКА','S1')",
    "insert into sc11859 values ('I5',0,'E1','200мг №10','Озон','S4')",
    "insert into sc11859 values ('I6',0,'E1','200мг №10','Озон','S5')",
    "insert into sc11859 values ('I7',0,'E4','5% 10мл','Ява','S1')",
    "insert into dh13066 values ('D1','S1')",
    "insert into dh13066 values ('D2','S1')",
    "insert into dh13066 values ('D3','S1')",
    "insert into dh13066 values ('D4','S2')",
    "insert into dh13066 values ('D5','S2')",
    "insert into dh13066 values ('D6','S2')",
    "insert into dh13066 values ('D7','S3')",
    "insert into dh13066 values ('D8','S4')",
    "insert into dh13066 values ('D9','S5')",
    "insert into _1Sjourn values ('D1',13066,'20250305 AAAA0001',1)",
    "insert into _1Sjourn values ('D2',13066,'20250308 AAAA0002',3)",
    "insert into _1Sjourn values ('D3',13066,'20250309 AAAA0003',2)",
    "insert into _1Sjourn values ('D4',13066,'20250309 AAAA0004',1)",
    "insert into _1Sjourn values ('D5',13066,'20250309 AAAA0005',1)",
    "insert into _1Sjourn values ('D6',13066,'20250301 AAAA0006',1)",
    "insert into _1Sjourn values ('D7',13066,'20250310 ZZZZ0007',1)",
    "insert into _1Sjourn values ('D8',13066,'20250310 AAAA0008',1)",
    "insert into _1Sjourn values ('D9',13066,'20250303 AAAA0009',1)",
    // IDDOC, item, quantity, prices 1..4, maker's, packaging, minimum, Марк,
    // НеУчитывать, VAT, expiry.
    "insert into dt13066 values ('D1','I1',5,1,1,1,100,0,0,1,1,0,0,'2026-01-01 00:00:00')",
    "insert into dt13066 values ('D2','I1',10,1,300,1,105,0,0,2,1,0,0,'2026-01-01 00:00:00')",
    "insert into dt13066 values ('D2','I4',2,1,50,1,110,100,0,1,1,0,10,'2026-06-30 00:00:00')",
    "insert into dt13066 values ('D2','I7',3,1,60,1,110,0,0,1,1,0,10,'2026-06-30 00:00:00')",
    "insert into dt13066 values ('D3','I1',3,1,1,1,90,0,0,1,1,0,0,'2026-01-01 00:00:00')",
    "insert into dt13066 values ('D4','I2',7,1,100,1,2000,0,0,5,0,0,0,'2027-02-28 00:00:00')",
    "insert into dt13066 values ('D5','I2',8,1,200,1,110,0,0,1,NULL,0,0,'2027-02-28 00:00:00')",
    "insert into dt13066 values ('D6','I2',9,1,1,1,95,0,0,1,1,0,0,'2027-02-28 00:00:00')",
    "insert into dt13066 values ('D7','I3',4,1,1,1,80,0,0,1,1,0,0,'2027-02-28 00:00:00')",
    "insert into dt13066 values ('D8','I5',0,1,1,1,70,0,0,1,1,0,0,'2027-02-28 00:00:00')",
    "insert into dt13066 values ('D9','I6',6,1,250,1,120,0,0,1,1,0,0,'2027-02-28 00:00:00')",
};

// One row of the offers table as text, in the order in which offers() fills it by position: a
// field moved here would silently take another column's value. Strings are kept so that the tests
// compare the day and the price as formatted.
struct Offer {
    QString day, dosage, maker, quantity, price, minimum, expiry;
    bool mark;
};

} // namespace

class TestPriceForm : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_file;
    CapturingMessageBoxes m_boxes;
    std::unique_ptr<Session> m_session;
    // Declared after m_session and m_windows, from which it is built, so it would be destroyed
    // before them; cleanup() already drops it after each test.
    std::unique_ptr<TPriceForm> form;

    QString configFile() const { return m_dir.filePath(QStringLiteral("Config.ini")); }
    QString connection() const {
        return QStringLiteral("DRIVER={SQLite3};Database=") + test::odbcFilePath(m_file);
    }
    void exec(const QString &sql) {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("fixture"));
        QSqlQuery q(db);
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text() + QStringLiteral(": ") + sql));
    }
    // The offers statement and the accounting connection of a window.
    db::Query *offersStatement() const { return control<db::Query>(form.get(), "FDQuery1"); }
    static db::OdbcConnection *accounting(const TPriceForm *window) {
        return control<db::OdbcConnection>(window, "FDConnection1");
    }
    // Opens the window for a product as the main window does.
    void open(const QString &code) {
        form->setProductCode(code);
        form->show();
        QVERIFY(form->isVisible());
    }
    QList<Offer> offers() const {
        QList<Offer> list;
        const db::Query *t = form->offersTable();
        for (int r = 0; t && r < t->recordCount(); ++r)
            list.append({t->value(r, 0).toString(), t->value(r, 2).toString(),
                         t->value(r, 3).toString(), t->value(r, 4).toString(),
                         t->value(r, 5).toString(), t->value(r, 6).toString(),
                         t->value(r, 7).toString(), t->value(r, 8).toBool()});
        return list;
    }
    // An accounting worker over connection, as the workstation makes one.
    static std::unique_ptr<db::StatementRunner> runnerFor(const QString &connection) {
        return std::make_unique<db::StatementRunner>([connection]() -> std::unique_ptr<db::Connection> {
            auto link = std::make_unique<db::OdbcConnection>();
            link->setConnectionString(connection);
            link->setConnectTimeoutS(2);
            return link;
        });
    }
    QString label1() const { return control<QLabel>(form.get(), "Label1")->text(); }
    void expectFailureBoxes(int count) {
        QCOMPARE(m_boxes.boxes.size(), count);
        for (const auto &box : std::as_const(m_boxes.boxes)) {
            QCOMPARE(box.icon, MessageBoxes::Icon::Error);
            QVERIFY2(box.text.startsWith(QStringLiteral("Ошибка выполнения запроса\n\r")),
                     qPrintable(box.text));
        }
    }
    QStringList prices() const {
        QStringList p;
        for (const Offer &o : offers())
            p << o.price;
        return p;
    }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        setMessageBoxes(&m_boxes);
        QVERIFY(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("accounting.sqlite"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                        QStringLiteral("fixture"));
            db.setDatabaseName(m_file);
            QVERIFY(db.open());
            QString error;
            QVERIFY2(accounting::createSchema(db, &error), qPrintable(error));
        }
        for (const char *sql : kFixture)
            exec(QString::fromUtf8(sql));

        IniFile ini(configFile());
        ini.writeString("Accounting", "connection", connection());
        m_session = std::make_unique<Session>(configFile());
        m_session->setAptNumber(QStringLiteral("7"));
    }
    void init() {
        m_boxes.boxes.clear();
        form = std::make_unique<TPriceForm>(*m_session);
        form->setClock([] { return kNow; });
    }
    void cleanup() { form.reset(); }
    void cleanupTestCase() {
        setMessageBoxes(nullptr);
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    }

    // The statement the accounting server receives is the one written;
    // only the SQLite driver's copy drops the hints and reads the day keys.
    void offersStatementText() {
        QCOMPARE(windows::sql::offers().size(), 91);
        QCOMPARE(windows::sql::offers().join(QLatin1Char('\n')), kOffersText);

        // Neither connection is opened here: the connection string alone decides whether the text
        // is rewritten.
        db::OdbcConnection server;
        server.setConnectionString(
            QStringLiteral("DRIVER={FreeTDS};SERVER=127.0.0.1;DATABASE=Apteki"));
        QVERIFY(!server.rewritesForSqlite());
        QCOMPARE(server.statementText(kOffersText), kOffersText);

        db::OdbcConnection standIn;
        standIn.setConnectionString(connection());
        QVERIFY(standIn.rewritesForSqlite());
        const QStringList sent = standIn.statementText(kOffersText).split(QLatin1Char('\n'));
        const QStringList written = kOffersText.split(QLatin1Char('\n'));
        // The loop below pairs lines by index, so the rewrite has to keep their number.
        QCOMPARE(sent.size(), written.size());
        QStringList changed;
        for (int i = 0; i < sent.size(); ++i)
            if (sent[i] != written[i])
                changed << QString::number(i + 1) + QStringLiteral(": ") + sent[i];
        // Eight of the 91 lines differ. Six lose only their (nolock) hint; the two with LEFT(...,
        // 8) build a date from the day key, so '20250305 AAAA0001' becomes 2025-03-05, which
        // SQLite can compare and take the MAX of.
        QCOMPARE(changed,
                 QStringList({
                     QStringLiteral("39: ,date(substr(Журнал.Date_Time_IDDoc, 1, 4) || '-' || "
                                    "substr(Журнал.Date_Time_IDDoc, 5, 2) || '-' || "
                                    "substr(Журнал.Date_Time_IDDoc, 7, 2)) as ДатаПр "),
                     QStringLiteral("59: dh13066 as ДокПрайс "),
                     QStringLiteral("61: dt13066 as ДокСтрокиПрайс on ДокПрайс.IDDOC = "
                                    "ДокСтрокиПрайс.IDDOC "),
                     QStringLiteral("63: sc11859 as СпрАналоги on СпрАналоги.ID = "
                                    "ДокСтрокиПрайс.sp13056 "),
                     QStringLiteral("66: _1Sjourn as Журнал on Журнал.IDDOC = ДокПрайс.IDDOC "),
                     QStringLiteral("78: ,MAX(date(substr(Журнал.Date_Time_IDDoc, 1, 4) || '-' || "
                                    "substr(Журнал.Date_Time_IDDoc, 5, 2) || '-' || "
                                    "substr(Журнал.Date_Time_IDDoc, 7, 2))) as ДатаПр "),
                     QStringLiteral("80: dh13066 as ДокПрайс "),
                     QStringLiteral("82: _1Sjourn as Журнал on Журнал.IDDOC = ДокПрайс.IDDOC "),
                 }));
    }

    // Of each supplier only the latest posted day of the range, both lists of
    // S2's day, nothing of a quantity 0, an unposted list or a marked item;
    // in the order of the second price, not of the price shown.
    void offersOfTheLatestDays() {
        open(QStringLiteral("12345"));
        QVERIFY2(m_boxes.boxes.isEmpty(), qPrintable(m_boxes.boxes.value(0).text));
        QCOMPARE(form->productCode(), QStringLiteral(" 12345"));
        QCOMPARE(offersStatement()->sql(), kOffersText);
        const QList<Offer> rows = offers();
        QCOMPARE(rows.size(), 4);
        // Variant 1's 30 %: 2000 carries it on the category's 1000 only.
        QCOMPARE(prices(), QStringList({"2300", "143", "156", "136"}));
        QCOMPARE(rows[0].day, QStringLiteral("09.03.2025"));
        QCOMPARE(rows[0].dosage, QStringLiteral("200мг №10 блистер"));
        QCOMPARE(rows[0].maker, QStringLiteral("Фармстандарт"));
        QCOMPARE(rows[0].quantity, QStringLiteral("7"));
        QCOMPARE(rows[0].minimum, QStringLiteral("5"));
        QCOMPARE(rows[0].expiry, QStringLiteral("28.02.2027"));
        QCOMPARE(rows[1].day, QStringLiteral("09.03.2025"));
        QCOMPARE(rows[2].day, QStringLiteral("03.03.2025"));
        QCOMPARE(rows[3].day, QStringLiteral("08.03.2025"));
        QCOMPARE(rows[3].quantity, QStringLiteral("10"));
        // Марк: 0 is the only value left clear, NULL included.
        QCOMPARE(rows[0].mark, false);
        QCOMPARE(rows[1].mark, true);
        QCOMPARE(rows[3].mark, true);
        QCOMPARE(control<QLabel>(form.get(), "Label1")->text(),
                 QStringLiteral("Нурофен таб. 200мг №10"));
        QCOMPARE(control<QLabel>(form.get(), "Label2")->text(), QString());

        // The layout: Товар hidden, widths as fractions of the grid; the days,
        // quantities and prices at least as wide as their texts, and the dosage
        // and the maker giving up what would pass the right edge.
        grid::DBGrid *g = control<grid::DBGrid>(form.get(), "DBGridEh2");
        QVERIFY(g->isColumnHidden(1));
        for (int c : {0, 4, 5, 6, 7})
            QVERIFY(g->columnWidth(c) >= std::max(g->widthFraction(0.07), g->contentWidth(c)));
        QVERIFY(g->columnWidth(2) <= g->widthFraction(0.30));
        QVERIFY(g->columnWidth(2) >= g->widthFraction(0.30) - 40);
        QCOMPARE(g->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(g->columnWidth(8), g->widthFraction(0.05));
        QCOMPARE(g->model()->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Цена"));

        // Escape closes the window and releases the connection; the next
        // showing connects again.
        QVERIFY(accounting(form.get())->isOpen());
        QTest::keyClick(control<grid::DBGrid>(form.get(), "DBGridEh2"), Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        QVERIFY(!accounting(form.get())->isOpen());
        QVERIFY(!offersStatement()->isOpen());
    }

    // The window's in-memory table, and with it SQLite, comes with the
    // first offers shown, not with the window; later offers reuse it.
    void theOffersTableComesWithTheFirstOffers() {
        const auto tables = [] {
            int n = 0;
            for (const QString &name : QSqlDatabase::connectionNames())
                if (name.startsWith(QLatin1String("tovirel-")) &&
                    QSqlDatabase::database(name, false).driverName() == QLatin1String("QSQLITE"))
                    ++n;
            return n;
        };
        QCOMPARE(tables(), 0);
        open(QStringLiteral("12345"));
        QCOMPARE(offers().size(), 4);
        QCOMPARE(tables(), 1);
        form->close();
        open(QStringLiteral("100002"));
        QCOMPARE(prices(), QStringList({"137"}));
        QCOMPARE(tables(), 1);
    }

    void vitalAndNone() {
        open(QStringLiteral("100002"));
        QCOMPARE(prices(), QStringList({"137"})); // 143 lowered to the ceiling
        QCOMPARE(control<QLabel>(form.get(), "Label2")->text(), QStringLiteral("ЖВ"));
        QCOMPARE(control<QLabel>(form.get(), "Label1")->text(),
                 QStringLiteral("Эналаприл таб. 10мг №20"));
        form->close();

        open(QStringLiteral("100003"));
        QVERIFY(offers().isEmpty());
        QCOMPARE(control<QLabel>(form.get(), "Label1")->text(), QStringLiteral("Нет предложений"));
        QCOMPARE(control<QLabel>(form.get(), "Label2")->text(), QString());
        QVERIFY(m_boxes.boxes.isEmpty());
    }

    // A second request while the window is up changes nothing in it.
    void secondRequestWhileShown() {
        open(QStringLiteral("100002"));
        const db::Query *shown = form->offersTable();
        open(QStringLiteral("12345"));
        QCOMPARE(form->offersTable(), shown);
        QCOMPARE(prices(), QStringList({"137"}));
        QCOMPARE(control<QLabel>(form.get(), "Label1")->text(),
                 QStringLiteral("Эналаприл таб. 10мг №20"));
        QCOMPARE(form->productCode(), QStringLiteral("12345"));
    }

    // The loads: the pharmacy's code right-aligned in three characters, the
    // product's markup group, the constant for a product without one.
    void pricingLoads() {
        form->setProductCode(QStringLiteral("100002"));
        form->GetAptRascenka(QStringLiteral("7"));
        QCOMPARE(form->pricingRules().apt_var_nac, 1);
        QVERIFY(!form->pricingRules().apt_auto_nac);
        QCOMPARE(form->pricingRules().procent_nac, 30);
        form->GetAptRascenka(QStringLiteral("1234"));
        QCOMPARE(form->pricingRules().apt_var_nac, 3);
        QCOMPARE(form->pricingRules().procent_nac, 50);
        form->GetAptRascenka(QStringLiteral("123"));
        QCOMPARE(form->pricingRules().apt_var_nac, 2);
        QVERIFY(form->pricingRules().apt_auto_nac);
        QCOMPARE(form->pricingRules().procent_nac, 40);
        // Two pharmacies under one code, or none: not found, markup kept.
        form->GetAptRascenka(QStringLiteral("9"));
        QCOMPARE(form->pricingRules().apt_var_nac, -1);
        QCOMPARE(form->pricingRules().procent_nac, 40);
        form->GetAptRascenka(QStringLiteral("55"));
        QCOMPARE(form->pricingRules().apt_var_nac, -1);
        QVERIFY(!form->pricingRules().apt_auto_nac);

        // A five-character code finds its product's markup too.
        form->setProductCode(QStringLiteral("12345"));
        form->GetAptRascenka(QStringLiteral("1234"));
        QCOMPARE(form->pricingRules().procent_nac, 50);

        // No markup group: the constant 27.5, rounded half to even.
        form->setProductCode(QStringLiteral("100004"));
        form->GetAptRascenka(QStringLiteral("7"));
        QCOMPARE(form->pricingRules().procent_nac, 28);
        exec(QStringLiteral("update _1SCONST set VALUE = '26.5'"));
        QCOMPARE(form->GetCostPerscent(), 26.5f);
        exec(QStringLiteral("delete from _1SCONST"));
        QCOMPARE(form->GetCostPerscent(), 25.0f);
        exec(QStringLiteral("insert into _1SCONST values (15025,'27.5')"));

        // Region R2 has four bands: the state keeps three.
        form->GetJVProcents(QStringLiteral("123"));
        QCOMPARE(form->pricingRules().pjv[2].Kcena, 30.0f);
        QCOMPARE(form->pricingRules().GetMargin(35), 0.0f);
        form->GetJVProcents(QStringLiteral("7"));
        QCOMPARE(form->pricingRules().GetMargin(100), 25.0f);
        form->GetDiscounts(QStringLiteral("7"));
        QCOMPARE(form->pricingRules().Skidka[0].ДО, 90);
        QCOMPARE(form->pricingRules().Skidka[0].Скидка, 10.0f);
        QVERIFY(m_boxes.boxes.isEmpty());
    }

    // A scarce product without a markup group, and the price category's
    // statement once per row that needs it.
    void scarceProduct() {
        // Its one offer is item I7 on D2 with a fourth price of 110, and SP16764 is 1, where the
        // other products have 0.
        open(QStringLiteral("100004"));
        // 1.1 x (110 + 110 x 25 %) = 151.25.
        QCOMPARE(prices(), QStringList({"151"}));
    }

    // Through the accounting worker the window is up at once and says it is
    // loading; the answer binds the same offers and labels the window's own
    // connection gives, and the offers query holds the statement and rows.
    // A showing closed before its answer is superseded by the next one.
    void offersThroughTheWorker() {
        auto runner = runnerFor(connection());
        form->useRunner(runner.get());
        open(QStringLiteral("100004"));
        QVERIFY(form->loading());
        QCOMPARE(label1(), QStringLiteral("Загрузка предложений…"));
        form->close();
        QVERIFY(!form->loading());
        open(QStringLiteral("12345"));
        QTRY_VERIFY(!form->loading());
        QVERIFY2(m_boxes.boxes.isEmpty(), qPrintable(m_boxes.boxes.value(0).text));
        QCOMPARE(form->productCode(), QStringLiteral(" 12345"));
        QCOMPARE(offersStatement()->sql(), kOffersText);
        QCOMPARE(offersStatement()->recordCount(), 4);
        QCOMPARE(prices(), QStringList({"2300", "143", "156", "136"}));
        QCOMPARE(label1(), QStringLiteral("Нурофен таб. 200мг №10"));
        // The closed showing's answer never came: nothing of 100004 shows.
        QVERIFY(!runner->pending(QStringLiteral("offers")));
        QCOMPARE(prices(), QStringList({"2300", "143", "156", "136"}));

        // The next product's offers and its pricing rules.
        form->close();
        open(QStringLiteral("100004"));
        QTRY_VERIFY(!form->loading());
        QCOMPARE(prices(), QStringList({"151"}));
        QVERIFY(m_boxes.boxes.isEmpty());
    }

    // An accounting server that says nothing: a loopback listener that
    // accepts and never answers (the TDS driver waits in its login), or the
    // stand-in's file held by another connection's exclusive transaction
    // (the SQLite driver waits for its busy time-out). The window is up and
    // answers Escape at once, no box comes while the server is silent, and
    // the answer of a closed showing is dropped; left open, the window
    // keeps what it showed once the wait ends. A connect that fails ends
    // the showing with its one box: every showing knocks once (the closed
    // one too, whose statements go on without anyone waiting for them);
    // statements that reach the file and wait for it each say so.
    void silentServer_data() {
        QTest::addColumn<bool>("listener");
        QTest::addColumn<int>("boxes");
        QTest::newRow("silent listener") << true << 1;
        QTest::newRow("locked file") << false << 4;
    }
    void silentServer() {
        QFETCH(bool, listener);
        QFETCH(int, boxes);
        // The window's first, good showing, over its own connection.
        open(QStringLiteral("12345"));
        const QStringList shown = prices();
        QCOMPARE(shown.size(), 4);
        form->close();

        QTcpServer silent;
        // The connects the listener took, each kept open and unanswered.
        int knocks = 0;
        connect(&silent, &QTcpServer::newConnection, this, [&] {
            while (silent.nextPendingConnection())
                ++knocks;
        });
        QString link;
        if (listener) {
            QVERIFY(silent.listen(QHostAddress::LocalHost));
            link = QStringLiteral("DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=%1;DATABASE=Apteki;"
                                  "UID=tovirel;PWD=x;TDS_Version=7.4")
                       .arg(silent.serverPort());
        } else {
            link = connection() + QStringLiteral(";Timeout=1000");
            exec(QStringLiteral("begin exclusive"));
            exec(QStringLiteral("update SC31 set CODE = CODE"));
        }
        // Whatever the test ends with, the file is left for the others.
        auto release = qScopeGuard([&] {
            if (!listener)
                exec(QStringLiteral("rollback"));
        });
        auto runner = runnerFor(link);
        form->useRunner(runner.get());
        open(QStringLiteral("100003"));
        QVERIFY(form->loading());
        QTest::qWait(300);
        QVERIFY(form->loading());
        QVERIFY(m_boxes.boxes.isEmpty());
        QTest::keyClick(control<grid::DBGrid>(form.get(), "DBGridEh2"), Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        QVERIFY(!form->loading());
        QCOMPARE(label1(), QStringLiteral("Нурофен таб. 200мг №10"));
        QVERIFY(!runner->pending(QStringLiteral("offers")));

        open(QStringLiteral("100003"));
        QVERIFY(form->loading());
        QTRY_VERIFY_WITH_TIMEOUT(!form->loading(), 60000);
        expectFailureBoxes(boxes);
        QCOMPARE(prices(), shown);
        QCOMPARE(label1(), QStringLiteral("Нурофен таб. 200мг №10"));
        if (listener) {
            QCOMPARE(knocks, 2);
            // The next showing tries again.
            m_boxes.boxes.clear();
            form->close();
            open(QStringLiteral("100003"));
            QTRY_VERIFY_WITH_TIMEOUT(!form->loading(), 30000);
            expectFailureBoxes(1);
            QCOMPARE(knocks, 3);
            QCOMPARE(prices(), shown);
        }
    }

    // Leaving the program while a statement waits: the worker stops, and
    // the showing's answer never comes.
    void stopWhileSilent() {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        auto runner = runnerFor(
            QStringLiteral("DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=%1;DATABASE=Apteki;"
                           "UID=tovirel;PWD=x;TDS_Version=7.4")
                .arg(silent.serverPort()));
        form->useRunner(runner.get());
        open(QStringLiteral("12345"));
        QVERIFY(form->loading());
        QTest::qWait(200);
        runner->stopWithin(db::StatementRunner::stopMs());
        QVERIFY(!runner->pending(QStringLiteral("offers")));
        QTest::qWait(2500);
        QVERIFY(m_boxes.boxes.isEmpty());
        QVERIFY(form->loading());
    }

    // An accounting server that cannot be reached: the first load says so
    // and ends the showing (the others would only say the same), and the
    // window keeps what it showed.
    void unreachableServer() {
        open(QStringLiteral("12345"));
        const QStringList shown = prices();
        QCOMPARE(shown.size(), 4);
        form->close();
        accounting(form.get())->setConnectionString(
            QStringLiteral("DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=1;DATABASE=Apteki;"
                           "UID=tovirel;PWD=x;TDS_Version=7.4"));
        accounting(form.get())->setConnectTimeoutS(2);
        open(QStringLiteral("100003"));
        QCOMPARE(m_boxes.boxes.size(), 1);
        for (const auto &box : std::as_const(m_boxes.boxes)) {
            QCOMPARE(box.icon, MessageBoxes::Icon::Error);
            QVERIFY2(box.text.startsWith(QStringLiteral("Ошибка выполнения запроса\n\r")),
                     qPrintable(box.text));
            QVERIFY(box.text.size() > QStringLiteral("Ошибка выполнения запроса\n\r").size());
        }
        QCOMPARE(prices(), shown);
        QCOMPARE(control<QLabel>(form.get(), "Label1")->text(),
                 QStringLiteral("Нурофен таб. 200мг №10"));
        // The first showing of a window that never reached the server.
        m_boxes.boxes.clear();
        TPriceForm fresh(*m_session);
        accounting(&fresh)->setConnectionString(accounting(form.get())->connectionString());
        accounting(&fresh)->setConnectTimeoutS(2);
        fresh.setProductCode(QStringLiteral("12345"));
        fresh.show();
        QCOMPARE(m_boxes.boxes.size(), 1);
        QVERIFY(!fresh.offersTable() || fresh.offersTable()->isEmpty());
        QCOMPARE(control<grid::DBGrid>(&fresh, "DBGridEh2")->model()->rowCount(), 0);
    }
};

// The window consists of widgets, so the test needs the QApplication this macro creates, not the
// core application of a test without a GUI.
QTEST_MAIN(TestPriceForm)
#include "test_price_form.moc"
