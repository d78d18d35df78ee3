// The reports' CSV, field by field and as a whole file, without a display.
// test_reports reads a saved report back with a CSV parser.
#include "logic/Csv.h"

#include <QTest>

using tovirel::logic::csvField;
using tovirel::logic::csvTable;

// Each check is a pair of slots: the one ending in _data fills a table of rows, and QTest runs its
// partner once per row. The field rows fix when a value is quoted and how its own quotes are
// written. The table rows fix what surrounds the fields: the byte order mark, the semicolons and
// the CR LF that ends a record.
class TestCsv : public QObject {
    Q_OBJECT
private slots:
    void field_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << QStringLiteral("Анальгин") << QStringLiteral("Анальгин");
        // A null QString equals an empty one in QCOMPARE, so this row accepts either as the
        // result.
        QTest::newRow("empty") << QString() << QString();
        // The separator is the semicolon, so a decimal comma needs no quotes.
        QTest::newRow("regional number stays") << QStringLiteral("170,5") << QStringLiteral("170,5");
        QTest::newRow("date stays") << QStringLiteral("31.01.2027") << QStringLiteral("31.01.2027");
        QTest::newRow("blank inside") << QStringLiteral("таб. 500мг") << QStringLiteral("таб. 500мг");
        QTest::newRow("separator") << QStringLiteral("a;b") << QStringLiteral("\"a;b\"");
        QTest::newRow("quotes doubled")
            << QStringLiteral("Бинт \"Люкс\"") << QStringLiteral("\"Бинт \"\"Люкс\"\"\"");
        // One quote becomes four: it is doubled, then the pair is enclosed.
        QTest::newRow("a lone quote") << QStringLiteral("\"") << QStringLiteral("\"\"\"\"");
        QTest::newRow("line feed") << QStringLiteral("два\nряда") << QStringLiteral("\"два\nряда\"");
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QStringLiteral("\"a\r\nb\"");
        // A blank forces quotes only at the edge of a field; the one inside "таб. 500мг" above
        // does not.
        QTest::newRow("leading blank kept") << QStringLiteral(" 7") << QStringLiteral("\" 7\"");
        QTest::newRow("trailing blank kept") << QStringLiteral("7 ") << QStringLiteral("\"7 \"");
        QTest::newRow("all at once")
            << QStringLiteral("x;\"y\"\nz") << QStringLiteral("\"x;\"\"y\"\"\nz\"");
    }
    void field() {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QCOMPARE(csvField(text), written);
    }

    void table_data() {
        QTest::addColumn<QList<QStringList>>("records");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("nothing: the mark alone") << QList<QStringList>{} << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("header and a row")
            << QList<QStringList>{{QStringLiteral("Наименование"), QStringLiteral("Цена")},
                                  {QStringLiteral("Анальгин"), QStringLiteral("10,5")}}
            << (QByteArray("\xEF\xBB\xBF") +
                QStringLiteral("Наименование;Цена\r\nАнальгин;10,5\r\n").toUtf8());
        QTest::newRow("empty fields keep their places")
            << QList<QStringList>{{QString(), QStringLiteral("a"), QString()}}
            << QByteArray("\xEF\xBB\xBF;a;\r\n");
        // The lone LF stays as it is inside the quotes, and only the CR LF outside them ends the
        // record. The second record has one field and is not padded to the width of the first.
        QTest::newRow("a break inside a field is not a new record")
            << QList<QStringList>{{QStringLiteral("a\nb"), QStringLiteral("c;d")}, {QStringLiteral("e")}}
            << QByteArray("\xEF\xBB\xBF\"a\nb\";\"c;d\"\r\ne\r\n");
    }
    void table() {
        QFETCH(QList<QStringList>, records);
        QFETCH(QByteArray, bytes);
        QCOMPARE(csvTable(records), bytes);
    }
};

QTEST_GUILESS_MAIN(TestCsv)
#include "test_csv.moc"
