// What a window sees of an open query, whatever the database behind it: the
// same rows read the same way on the central server, on an SQLite file and
// over ODBC. One fixture of rows, loaded into each, and one table of cases.
#include "CentralFixture.h"
#include "OdbcFilePath.h"
#include "database/MysqlFetch.h"
#include "database/OdbcConnection.h"
#include "database/Query.h"
#include "database/SqliteConnection.h"
#include "settings/AccountingSettings.h"

#include <QDate>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace tovirel;
using namespace tovirel::db;
using tovirel::test::CentralFixture;

namespace {

void setLines(Query &q, const QStringList &lines) {
    q.clearSql();
    for (const QString &l : lines)
        q.addSql(l);
}

// The rows every kind of database holds; NULLs where a look-up finds none.
const char *const kCreate = "create table ds (code varchar(15) not null, name varchar(200) not null, "
                            "note varchar(50) null, n int null, price double null)";
const char *const kRows =
    "insert into ds values "
    "('01','Парацетамол таб. 500мг №10','скидка',3,150.5),"
    "('02','аспирин таб. №20',NULL,NULL,NULL),"
    "('03','парацетамол сироп',' ',-1,0),"
    "('04','Бинт стерильный','',0,99.25),"
    "('05','Ёжик игрушка',NULL,12,NULL),"
    "('06','АСПИРИН ТАБ. №20','скидка',7,45)";

// The fixture's names in the order of a case-blind sort that keeps equal
// names as they came (by code here).
const QStringList kByName = {"аспирин таб. №20", "АСПИРИН ТАБ. №20", "Бинт стерильный",
                             "Ёжик игрушка", "парацетамол сироп",
                             "Парацетамол таб. 500мг №10"};

} // namespace

class TestDataset : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    CentralFixture f;
    std::unique_ptr<CentralConnection> m_central, m_centralQt;
    std::unique_ptr<SqliteConnection> m_sqlite;
    std::unique_ptr<OdbcConnection> m_odbc;

    Connection *connection(const QString &kind) {
        if (kind == QLatin1String("central"))
            return m_central.get();
        if (kind == QLatin1String("central-qt"))
            return m_centralQt.get();
        if (kind == QLatin1String("sqlite"))
            return m_sqlite.get();
        return m_odbc.get();
    }
    void kinds() {
        QTest::addColumn<QString>("kind");
        for (const char *k : {"central", "central-qt", "sqlite", "odbc"})
            QTest::newRow(k) << QString::fromLatin1(k);
    }
    void openByCode(Query &q, const QString &kind, const char *order = "code") {
        setLines(q, {QStringLiteral("select code, name as \"Наименование\", note, n, price "
                                    "from ds order by %1")
                         .arg(QLatin1String(order))});
        Q_UNUSED(kind);
        q.open();
    }

private slots:
    void initTestCase();
    void values_data() { kinds(); }
    void values();
    void sortAndLocate_data() { kinds(); }
    void sortAndLocate();
    void currentRowAndClose_data() { kinds(); }
    void currentRowAndClose();
    void directReadIsQtsRead();
    void utf8CellsReadAsQtReadsThem();
    void rowsReadBackAtEveryCount_data();
    void rowsReadBackAtEveryCount();
    void clientOrderIsServerOrder();
    void serverSortsTheCatalogInMemory();
};

void TestDataset::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY2(f.create(QStringLiteral("dataset")), qPrintable(f.mysql.errorString()));
    QVERIFY2(f.mysql.runScript(QString::fromUtf8(kCreate) + QStringLiteral(";\n") +
                               QString::fromUtf8(kRows) + QStringLiteral(";\n")),
             qPrintable(f.mysql.errorString()));
    m_central = std::make_unique<CentralConnection>();
    f.configure(*m_central);
    m_centralQt = std::make_unique<CentralConnection>();
    f.configure(*m_centralQt);
    m_centralQt->setDirectFetch(false); // every result through Qt's driver

    const QString file = m_dir.filePath(QStringLiteral("ds.sqlite"));
    {
        SqliteConnection w;
        w.setFile(file);
        Query q(&w);
        for (const char *s : {kCreate, kRows}) {
            setLines(q, {QString::fromUtf8(s)});
            q.execSql();
        }
    }
    m_sqlite = std::make_unique<SqliteConnection>();
    m_sqlite->setFile(file);
    m_sqlite->setReadOnly(true);

    AccountingSettings s;
    s.driver = QStringLiteral("SQLite3");
    s.server = QStringLiteral("127.0.0.1");
    s.database = test::odbcFilePath(file);
    s.user = QStringLiteral("tovirel");
    s.password = QStringLiteral("x");
    m_odbc = std::make_unique<OdbcConnection>();
    m_odbc->setSettings(s);
}

void TestDataset::values() {
    QFETCH(QString, kind);
    Query q(connection(kind));
    openByCode(q, kind);
    QCOMPARE(q.recordCount(), 6);
    QCOMPARE(q.fieldCount(), 5);
    QCOMPARE(q.fieldNames(), (QStringList{"code", "Наименование", "note", "n", "price"}));

    struct Case {
        int row;
        const char *field; // in another letter case than the statement's
        QString text;
        bool null;
    };
    const QList<Case> cases = {
        {0, "CODE", QStringLiteral("01"), false},
        {0, "наименование", QStringLiteral("Парацетамол таб. 500мг №10"), false},
        {0, "Note", QStringLiteral("скидка"), false},
        {1, "note", QString(), true},  // NULL reads as empty
        {1, "N", QString(), true},
        {1, "PRICE", QString(), true},
        {2, "note", QStringLiteral(" "), false}, // a blank stays a blank
        {2, "n", QStringLiteral("-1"), false},
        {2, "price", QStringLiteral("0"), false},
        {3, "note", QString(), false}, // empty, not NULL
        {3, "price", QStringLiteral("99.25"), false},
        {4, "НАИМЕНОВАНИЕ", QStringLiteral("Ёжик игрушка"), false},
        {5, "n", QStringLiteral("7"), false},
    };
    for (const Case &k : cases) {
        const QString field = QString::fromUtf8(k.field);
        const QVariant v = q.value(k.row, field);
        // The accounting link drops trailing blanks (its fixed-width codes).
        const QString text = kind == QLatin1String("odbc") && k.text == QLatin1String(" ")
                                 ? QString()
                                 : k.text;
        const QString where = QStringLiteral("row %1 %2").arg(k.row).arg(field);
        QVERIFY2(v.isNull() == k.null, qPrintable(where));
        QVERIFY2(v.toString() == text, qPrintable(where + QStringLiteral(": ") + v.toString()));
        QCOMPARE(q.value(k.row, q.fieldIndex(field)), v); // by index the same
    }
    // Numbers stay numbers.
    QCOMPARE(q.value(0, QStringLiteral("n")).toInt() + 1, 4);
    QCOMPARE(q.value(3, QStringLiteral("price")).toDouble(), 99.25);
    QVERIFY_THROWS_EXCEPTION(FieldNotFound, q.value(0, QStringLiteral("nosuch")));
    QCOMPARE(q.fieldIndex(QStringLiteral("nosuch")), -1);
    // Out of range: invalid, never a neighbour's value.
    QVERIFY(!q.value(6, 0).isValid());
    QVERIFY(!q.value(-1, 0).isValid());
    QVERIFY(!q.value(0, 5).isValid());
    QCOMPARE(q.find(QStringLiteral("Наименование"), QStringLiteral("Бинт стерильный")), 3);
    QCOMPARE(q.find(QStringLiteral("code"), QStringLiteral("99")), -1);
}

void TestDataset::sortAndLocate() {
    QFETCH(QString, kind);
    Query q(connection(kind));
    const QString name = QStringLiteral("Наименование");
    openByCode(q, kind);
    q.setCurrentRow(3); // Бинт
    q.sortBy(name);
    QStringList names;
    for (int r = 0; r < q.recordCount(); ++r)
        names << q.value(r, name).toString();
    QCOMPARE(names, kByName);
    QCOMPARE(q.text(QStringLiteral("code")), QStringLiteral("04")); // the same record
    QCOMPARE(q.currentRow(), 2);
    QCOMPARE(q.value(0, QStringLiteral("code")).toString(), QStringLiteral("02"));

    struct Case {
        QString prefix;
        bool found;
        QString at; // the current name afterwards
    };
    const QList<Case> cases = {
        {QStringLiteral("ПАР"), true, QStringLiteral("парацетамол сироп")},
        {QStringLiteral("парацетамол Т"), true, QStringLiteral("Парацетамол таб. 500мг №10")},
        {QStringLiteral("Аспирин Т"), true, QStringLiteral("аспирин таб. №20")}, // the first of two
        {QStringLiteral("бИн"), true, QStringLiteral("Бинт стерильный")},
        {QStringLiteral("бинтz"), false, QStringLiteral("Бинт стерильный")}, // stays
        {QStringLiteral("ё"), true, QStringLiteral("Ёжик игрушка")},
        {QStringLiteral("Е"), false, QStringLiteral("Ёжик игрушка")}, // only case is ignored
        {QStringLiteral("я"), false, QStringLiteral("Ёжик игрушка")}, // past the last
        {QString(), false, QStringLiteral("Ёжик игрушка")},
    };
    for (const Case &k : cases) {
        QVERIFY2(q.locatePrefix(name, k.prefix) == k.found, qPrintable(k.prefix));
        QCOMPARE(q.text(name), k.at);
    }

    // Sorting again moves nothing; a fresh open is in the statement's order.
    QSignalSpy resets(&q, &Query::aboutToReset);
    q.sortBy(name);
    QCOMPARE(resets.count(), 0);
    openByCode(q, kind, "code desc");
    QCOMPARE(q.value(0, QStringLiteral("code")).toString(), QStringLiteral("06"));
    QVERIFY(q.sortField().isEmpty());
    QVERIFY(q.locatePrefix(name, QStringLiteral("б")));
    QCOMPARE(q.sortField(), name);
    QCOMPARE(q.text(QStringLiteral("code")), QStringLiteral("04"));
}

void TestDataset::currentRowAndClose() {
    QFETCH(QString, kind);
    Query q(connection(kind));
    openByCode(q, kind);
    QCOMPARE(q.currentRow(), 0);
    QSignalSpy moved(&q, &Query::currentChanged);
    q.setCurrentRow(99); // clamped to the last row
    QCOMPARE(q.currentRow(), 5);
    q.setCurrentRow(-4);
    QCOMPARE(q.currentRow(), 0);
    q.setCurrentRow(0); // no change, no signal
    QCOMPARE(moved.count(), 2);
    QCOMPARE(q.text(QStringLiteral("code")), QStringLiteral("01"));

    // A statement without rows: no current row, every value invalid.
    setLines(q, {QStringLiteral("select code, note from ds where code = 'none'")});
    q.open();
    QVERIFY(q.isOpen());
    QVERIFY(q.isEmpty());
    QCOMPARE(q.fieldCount(), 2);
    QCOMPARE(q.currentRow(), -1);
    QVERIFY(!q.value(QStringLiteral("code")).isValid());
    QCOMPARE(q.text(QStringLiteral("note")), QString());
    QVERIFY(!q.locatePrefix(QStringLiteral("code"), QStringLiteral("0")));

    openByCode(q, kind);
    q.setCurrentRow(2);
    QSignalSpy closed(&q, &Query::closed);
    connection(kind)->close(); // closes every query on it
    QCOMPARE(closed.count(), 1);
    QVERIFY(!q.isOpen());
    QCOMPARE(q.recordCount(), 0);
    QCOMPARE(q.fieldCount(), 0);
    QCOMPARE(q.currentRow(), -1);
    QVERIFY(!q.value(QStringLiteral("anything")).isValid()); // closed: no throw
    openByCode(q, kind); // opens the link again
    QCOMPARE(q.recordCount(), 6);
    QCOMPARE(q.currentRow(), 0);
}

// A result of text columns read straight from the client library holds
// what Qt's driver reads, value for value and type for type; one with a
// number goes through Qt's driver either way.
void TestDataset::directReadIsQtsRead() {
    QVERIFY2(f.mysql.runScript(QStringLiteral(
                 "create table tx (k int not null, a varchar(3000) null, b char(10) null, "
                 "c varchar(20) not null);\n"
                 "insert into tx values (1,'',NULL,'да'),(2,' ','  x  ','нет'),"
                 "(3,'Ёжик  ','й','да'),(4,NULL,'','нет'),(5,CONCAT(X'EFBBBF','бом'),'z','да'),"
                 "(6,'e\\u0301 é','q','?'),(7,REPEAT('Щ',2500),'w','да');\n"
                 // Enough distinct texts to outgrow a dictionary.
                 "insert into tx select 100+seq, CONCAT('имя ', seq), IF(seq%3,'a',NULL), "
                 "IF(seq%2,'да','нет') from seq_1_to_3000;\n")),
             qPrintable(f.mysql.errorString()));
    for (const QString &sql :
         {QStringLiteral("select a, b, c, CONCAT(c, a) as \"Сумма\" from tx order by k"),
          QStringLiteral("select k, a from tx order by k")}) {
        Query direct(m_central.get()), qt(m_centralQt.get());
        setLines(direct, {sql});
        setLines(qt, {sql});
        direct.open();
        qt.open();
        QCOMPARE(direct.fieldNames(), qt.fieldNames());
        QCOMPARE(direct.recordCount(), 3007);
        QCOMPARE(direct.recordCount(), qt.recordCount());
        for (int r = 0; r < qt.recordCount(); ++r)
            for (int c = 0; c < qt.fieldCount(); ++c) {
                const QVariant a = direct.value(r, c), b = qt.value(r, c);
                if (a != b || a.typeId() != b.typeId() || a.isNull() != b.isNull())
                    QFAIL(qPrintable(QStringLiteral("%1: row %2 column %3: %4 against %5")
                                         .arg(sql).arg(r).arg(c)
                                         .arg(a.toString().left(20), b.toString().left(20))));
            }
        QCOMPARE(direct.value(6, QStringLiteral("a")).toString().size(), 2500);
    }
    // The comparison above means something only if the direct read took
    // the text statement, and left the one with a number to Qt.
    if (mysqlfetch::available()) {
        m_central->open();
        QSqlDatabase db = m_central->database();
        const struct {
            const char *sql;
            mysqlfetch::Outcome outcome;
        } cases[] = {{"select a, b, c from tx order by k", mysqlfetch::Outcome::Fetched},
                     {"select k, a from tx order by k", mysqlfetch::Outcome::NotText}};
        for (const auto &c : cases) {
            QStringList fields;
            Columns cells;
            QSqlError error;
            QCOMPARE(mysqlfetch::fetch(db, QString::fromLatin1(c.sql), &fields, &cells, &error), c.outcome);
            QCOMPARE(cells.rowCount(), c.outcome == mysqlfetch::Outcome::Fetched ? 3007 : 0);
        }
    }
    // A failing statement reads as the driver's own error.
    Query bad(m_central.get());
    setLines(bad, {QStringLiteral("select nosuch from tx")});
    try {
        bad.open();
        QFAIL("no error");
    } catch (const DbError &e) {
        QVERIFY2(e.databaseText().contains(QLatin1String("nosuch")), qPrintable(e.databaseText()));
        QCOMPARE(e.kind(), DbError::Execute);
    }
}

// Text from the client library decodes as Qt's driver decodes it, whether
// the column keeps a dictionary or all of its text, and however malformed
// the bytes: well-formed text takes a shorter way than the rest.
void TestDataset::utf8CellsReadAsQtReadsThem() {
    QList<QByteArray> cases = {
        "", "plain ascii longer than eight", "Ёжик в тумане", "\xE2\x82\xAC euro", "\xF0\x9F\x92\x8A pill",
        "\xEF\xBB\xBF" "бом", "x\xEF\xBB\xBF" "y",           // a BOM first, and inside
        "\xC0\xAF overlong", "\xE0\x80\xAF", "\xED\xA0\x80 surrogate", // not well-formed
        "cut \xD0", "cut \xE2\x82", "cut \xF0\x9F\x92", "\x80 lone", "\xF5\x80\x80\x80",
        "\xF4\x90\x80\x80 above", "\xEF\xBF\xBE nonchar", "\xEF\xB7\x90", "\xF0\x9F\xBF\xBF",
        QByteArray("nul\0inside", 11), "12345678\xD0\x99",
        // Values a dictionary must keep apart although their words agree.
        "x", QByteArray("x\0", 2), QByteArray("x\0\0", 3), "abcdefgh", "abcdefgh\0"};
    // ASCII taken eight bytes at a time: a letter beyond ASCII (or a cut or
    // malformed sequence) at every place of the first sixteen bytes, the
    // text ending there or going on.
    for (int at = 0; at <= 16; ++at)
        for (const QByteArray &other : {QByteArray("Ж"), QByteArray("\xE2\x82\xAC"), QByteArray("\xD0"),
                                       QByteArray("\xC0\xAF")}) {
            const QByteArray head = QByteArray("0123456789abcdef").left(at);
            cases << head + other << head + other + "x.5% 10мл";
        }
    Columns cells;
    cells.reset(3);
    // Column 0 first gets enough distinct texts to give its dictionary up
    // (a byte a character from then on); column 2 more characters beyond
    // ASCII than a byte can stand for (UTF-16 from then on).
    auto wide = [](int row) { return (QString(QChar(0x4E00 + row)) + QStringLiteral("й")).toUtf8(); };
    int row = 0;
    for (; row < 1100; ++row) {
        const QByteArray fill = "name " + QByteArray::number(row), w = wide(row);
        cells.appendUtf8(0, fill.constData(), std::size_t(fill.size()));
        cells.appendNull(1);
        cells.appendUtf8(2, w.constData(), std::size_t(w.size()));
        cells.endRow();
    }
    const int first = row;
    // Twice: a dictionary's value seen before is found by its bytes.
    for (int pass = 0; pass < 2; ++pass)
        for (const QByteArray &bytes : cases) {
            cells.appendUtf8(0, bytes.constData(), std::size_t(bytes.size()));
            cells.appendUtf8(1, bytes.constData(), std::size_t(bytes.size()));
            cells.appendUtf8(2, bytes.constData(), std::size_t(bytes.size()));
            cells.endRow();
        }
    row = first;
    for (int i = 0; i < 2 * int(cases.size()); ++i) {
        const QByteArray &bytes = cases[i % cases.size()];
        QStringDecoder qt(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString expected = qt(bytes);
        for (int c = 0; c < 3; ++c) {
            QString scratch;
            QVERIFY2(cells.value(row, c).toString() == expected,
                     qPrintable(QStringLiteral("column %1: %2").arg(c).arg(QString::fromLatin1(bytes.toHex()))));
            QCOMPARE(cells.text(row, c, scratch).toString(), expected);
        }
        ++row;
    }
    for (int r = 0; r < first; ++r) {
        QString scratch;
        QCOMPARE(cells.value(r, 0).toString(), QStringLiteral("name %1").arg(r));
        QCOMPARE(cells.text(r, 2, scratch).toString(), QString::fromUtf8(wide(r)));
        QVERIFY(cells.isNull(r, 1));
    }

    // A byte a character: 2,000 Cyrillic names of 20 characters take less
    // than their UTF-16 alone would.
    Columns names;
    names.reset(1);
    for (int i = 0; i < 2000; ++i) {
        const QByteArray n = QStringLiteral("Наименование %1").arg(i, 7, 10, QLatin1Char('0')).toUtf8();
        names.appendUtf8(0, n.constData(), std::size_t(n.size()));
        names.endRow();
    }
    names.squeeze();
    QCOMPARE(names.value(1999, 0).toString(), QStringLiteral("Наименование 0001999"));
    QVERIFY2(names.bytes() < std::size_t(2000 * 20 * 2), qPrintable(QString::number(names.bytes())));
}

// Row counts where the columns' storage crosses a boundary (a word of NULL
// marks, a dictionary given up, blocks large enough to be mapped of their
// own): every cell reads back as it came, NULL, empty or text, before the
// squeeze, after it and in a copy.
void TestDataset::rowsReadBackAtEveryCount_data() {
    QTest::addColumn<int>("rows");
    for (int n : {0, 1, 63, 64, 65, 1023, 1024, 1025, 2049, 70001})
        QTest::newRow(qPrintable(QString::number(n))) << n;
}

void TestDataset::rowsReadBackAtEveryCount() {
    QFETCH(int, rows);
    // Per row and column: the bytes, or nothing for NULL. A unique name
    // (a byte a character), a few repeated values, a text of more than 128
    // characters beyond ASCII (UTF-16), and a column of NULLs and empties.
    const auto cell = [](int r, int c) -> std::optional<QByteArray> {
        switch (c) {
        case 0:
            return r % 97 == 5 ? QByteArray()
                               : QStringLiteral("Препарат %1 таб. %2мг").arg(r).arg(r % 13 * 50).toUtf8();
        case 1:
            if (r % 5 == 0)
                return std::nullopt;
            return QByteArray(r % 5 == 1 ? "" : r % 5 == 2 ? "Да" : "Лекарственные средства");
        case 2: return (QString(QChar(0x4E00 + r % 3000)) + QStringLiteral("й x")).toUtf8();
        default:
            if (r % 3 == 0)
                return std::nullopt;
            return QByteArray();
        }
    };
    Columns cells;
    cells.reset(4);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 4; ++c) {
            const auto v = cell(r, c);
            if (v)
                cells.appendUtf8(c, v->constData(), std::size_t(v->size()));
            else
                cells.appendNull(c);
        }
        cells.endRow();
    }
    const auto check = [&](const Columns &got, const char *when) {
        QCOMPARE(got.rowCount(), rows);
        QString scratch;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < 4; ++c) {
                const auto v = cell(r, c);
                const QVariant value = got.value(r, c);
                const bool ok = v ? !value.isNull() && value.typeId() == QMetaType::QString &&
                                        value.toString() == QString::fromUtf8(*v) &&
                                        got.text(r, c, scratch) == QString::fromUtf8(*v) && !got.isNull(r, c)
                                  : !value.isValid() && got.isNull(r, c) && got.text(r, c, scratch).isEmpty();
                if (!ok)
                    QFAIL(qPrintable(QStringLiteral("%1: row %2 column %3 reads \"%4\"")
                                         .arg(QLatin1String(when)).arg(r).arg(c).arg(value.toString())));
            }
        QVERIFY(!got.value(rows, 0).isValid());
    };
    check(cells, "as read");
    cells.squeeze();
    check(cells, "squeezed");
    const Columns copy = cells;
    check(copy, "a copy");
    Columns moved = std::move(cells);
    check(moved, "moved");
}

// The type-ahead sorts in the program; it must put the names where the
// server's order by name put them, or rows jump at the first keystroke.
void TestDataset::clientOrderIsServerOrder() {
    const QStringList names = {
        "Бинт", "бинт", "БИНТ ", "Бинт\t", "Бинт!", "Бинт-2", "Бинт 2", "Бинт2", "Бинт.", "Бинт(5)",
        "ёлка", "Елка", "ЕЛКА", "еж", "Ёж", "Йод", "иод", "Иод", "Ивы", "Яд", "я", "Я ",
        "Éclair", "eclair", "Ecl", "Straße", "STRASE", "strass", "Zz", "zZ", "10 таб", "9 таб",
        "№10", "\"Кавычки\"", "'апостроф", "  два пробела", " пробел", "а", "А", "аа", "а а",
        "Ω", "ω", "µ", "ǅ", "Æ", "æ", "Œ", "ı", "İ"};
    QString insert = QStringLiteral("create table tn (code varchar(15) not null, name "
                                    "varchar(200) not null);\ninsert into tn values ");
    for (int i = 0; i < names.size(); ++i) {
        QString quoted = names[i];
        quoted.replace(QLatin1String("'"), QLatin1String("''"));
        insert += QStringLiteral("%1('%2','%3')").arg(i ? "," : "").arg(i, 3, 10, QChar('0')).arg(quoted);
    }
    QVERIFY2(f.mysql.runScript(insert + QStringLiteral(";\n")), qPrintable(f.mysql.errorString()));

    Query server(m_central.get()), client(m_central.get());
    setLines(server, {QStringLiteral("select code, name from tn order by name, code")});
    server.open();
    setLines(client, {QStringLiteral("select code, name from tn order by code")});
    client.open();
    client.sortBy(QStringLiteral("name"));
    QStringList byServer, byClient;
    for (int r = 0; r < server.recordCount(); ++r) {
        byServer << server.value(r, 1).toString();
        byClient << client.value(r, 1).toString();
    }
    QCOMPARE(byClient, byServer);

    // Confirmed in one pass: the server's order is kept as it is.
    setLines(server, {QStringLiteral("select code, name from tn order by name")});
    server.open();
    QSignalSpy resets(&server, &Query::aboutToReset);
    server.sortBy(QStringLiteral("name"));
    QCOMPARE(resets.count(), 0);
}

// The catalog's order by name: with the session's sort settings the server
// sorts the rows with their columns; a session of its own defaults sorts row
// ids and reads every row again.
void TestDataset::serverSortsTheCatalogInMemory() {
    const QString analyze = QStringLiteral("ANALYZE FORMAT=JSON SELECT code,name as "
                                           "\"Наименование\",recipe,devide,marketing,"
                                           "promoAction,category FROM `products` order by name");
    QVERIFY2(f.mysql.runScript(QStringLiteral(
                 "insert into products (code,name,recipe,category) select LPAD(seq,8,'0'), "
                 "CONCAT('Товар ', seq), 'нет', 'БАД' from seq_1_to_2000;\n")),
             qPrintable(f.mysql.errorString()));
    Query q(m_central.get());
    setLines(q, {analyze});
    q.open();
    const QString ours = q.value(0, 0).toString();
    QVERIFY2(ours.contains(QLatin1String("addon_fields")), qPrintable(ours));
    QVERIFY2(!ours.contains(QLatin1String("rowid")), qPrintable(ours));
    QSqlDatabase plain = f.mysql.connect(f.user, f.password);
    QSqlQuery p(plain);
    QVERIFY(p.exec(analyze) && p.next());
    QVERIFY2(p.value(0).toString().contains(QLatin1String("rowid")), qPrintable(p.value(0).toString()));
}

QTEST_GUILESS_MAIN(TestDataset)
#include "test_dataset.moc"
