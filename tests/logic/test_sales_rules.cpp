// The sales report's mark for rows about to run out, case by case, without a
// server: the probable balance as the server may send it (an integer, a
// decimal, its text, NULL). test_reports checks the same rule on the grid.
#include "logic/SalesRules.h"

#include <QTest>

using tovirel::logic::aboutToRunOut;

class TestSalesRules : public QObject {
    Q_OBJECT
private slots:
    void probableBalance_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("marked");
        QTest::newRow("2: enough left") << QVariant(2) << false;
        QTest::newRow("1") << QVariant(1) << true;
        QTest::newRow("0") << QVariant(0) << true;
        QTest::newRow("negative") << QVariant(-4) << true;
        QTest::newRow("a large balance") << QVariant(qlonglong(1) << 40) << false;
        // Decimals as the server sends a sum of integers.
        QTest::newRow("decimal text 2.0000") << QVariant(QStringLiteral("2.0000")) << false;
        QTest::newRow("decimal text 1.0000") << QVariant(QStringLiteral("1.0000")) << true;
        // A fractional part is cut toward zero.
        QTest::newRow("1.9 reads as 1") << QVariant(1.9) << true;
        QTest::newRow("2.7 reads as 2") << QVariant(2.7) << false;
        QTest::newRow("-0.5 reads as 0") << QVariant(-0.5) << true;
        QTest::newRow("-1.5 reads as -1") << QVariant(QStringLiteral("-1.5")) << true;
        // Nothing to read: no mark.
        QTest::newRow("NULL (no stock row)") << QVariant(QMetaType(QMetaType::Int)) << false;
        QTest::newRow("no value at all (no such column)") << QVariant() << false;
        QTest::newRow("empty text") << QVariant(QString()) << false;
        QTest::newRow("not a number") << QVariant(QStringLiteral("abc")) << false;
    }
    void probableBalance() {
        QFETCH(QVariant, value);
        QFETCH(bool, marked);
        QCOMPARE(aboutToRunOut(value), marked);
    }
};

QTEST_GUILESS_MAIN(TestSalesRules)
#include "test_sales_rules.moc"
