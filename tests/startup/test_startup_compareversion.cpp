/*
 * Runs a table of version pairs through CompareVersion and checks the exact result: 1 for newer, 0
 * for equal, -1 for older and -2 for text that does not have two parts. The same s1 then goes to
 * isNewerVersion, which has no second argument and measures against the program's own version. The
 * last test pins that version to 1.50, which the startsUpdater column relies on.
 */
#include "logic/Version.h"
#include "net/UpdateCheck.h"

#include <QTest>

using tovirel::CompareVersion;

class TestCompareVersion : public QObject {
    Q_OBJECT
private slots:
    void compare_data() {
        QTest::addColumn<QString>("s1");
        QTest::addColumn<QString>("s2");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("startsUpdater"); // s1 as the published version

        QTest::newRow("newer minor") << "1.51"
                                     << "1.50" << 1 << true;
        QTest::newRow("same") << "1.50"
                              << "1.50" << 0 << false;
        // Parts compare as whole numbers, not as a decimal fraction: 5 is below 50, so the result
        // is -1, although 1.5 equals 1.50 as a decimal.
        QTest::newRow("5 is less than 50") << "1.5"
                                           << "1.50" << -1 << false;
        QTest::newRow("older") << "1.49"
                               << "1.50" << -1 << false;
        QTest::newRow("one part") << "2"
                                  << "1.50" << -2 << false;
        // Extra parts are not ignored: -2 keeps malformed text apart from -1, a valid but older
        // version.
        QTest::newRow("three parts") << "1.50.1"
                                     << "1.50" << -2 << false;
        QTest::newRow("empty") << ""
                               << "1.50" << -2 << false;
        QTest::newRow("line break after the text") << "1.51\r\n"
                                                   << "1.50" << 1 << true;
        QTest::newRow("blanks inside parts") << " 1 . 51 "
                                             << "1.50" << 1 << true;
        QTest::newRow("leading zeros") << "01.050"
                                       << "1.50" << 0 << false;
        QTest::newRow("major wins over minor") << "2.00"
                                               << "1.99" << 1 << true;
        QTest::newRow("not a number counts as 0") << "x.51"
                                                  << "1.50" << -1 << false;
        QTest::newRow("not a number against 0") << "1.5x"
                                                << "1.0" << 0 << false;
        QTest::newRow("html error page") << "<html>404</html>"
                                         << "1.50" << -2 << false;
        QTest::newRow("hex is not decimal") << "1.0x40"
                                            << "1.50" << -1 << false;
        QTest::newRow("overflow counts as 0") << "1.99999999999"
                                              << "1.50" << -1 << false;
    }
    void compare() {
        QFETCH(QString, s1);
        QFETCH(QString, s2);
        QFETCH(int, result);
        QFETCH(bool, startsUpdater);
        QCOMPARE(CompareVersion(s1, s2), result);
        // Skips the row compared with 1.0, whose result says nothing about 1.50.
        if (s2 == QLatin1String("1.50"))
            QCOMPARE(tovirel::isNewerVersion(s1), startsUpdater);
    }

    void programVersionIsTheShippedOne() { QCOMPARE(tovirel::programVersion(), "1.50"); }
};

QTEST_GUILESS_MAIN(TestCompareVersion)
#include "test_startup_compareversion.moc"
