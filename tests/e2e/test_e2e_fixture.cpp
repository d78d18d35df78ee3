// The end-to-end fixture's own failures, which the other tests only meet
// when something is wrong: a wait that times out says what the program shows
// and printed, and a copy that did not end by itself with 0 fails the exit
// check.
#include "E2eProgram.h"

using namespace tovirel::e2e;

class TestE2eFixture : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TOVIREL_REQUIRE_DISPLAY(); }

    void aWaitThatTimesOutNamesTheWindowsShown() {
        E2eProgram prog;
        QVERIFY2(prog.start(), prog.why());
        // Start-up finds no database on the loopback default and says so.
        const QString box = prog.waitForWindow(titles::kBox, 15000);
        QVERIFY2(!box.isEmpty(), prog.why());
        QVERIFY(prog.errorString().isEmpty());

        QVERIFY(prog.waitForWindow(QStringLiteral("^no such window$"), 300).isEmpty());
        const QString why = prog.errorString();
        QVERIFY2(why.contains(QStringLiteral("no window titled /^no such window$/ within 300 ms")),
                 qPrintable(why));
        QVERIFY2(why.contains(QStringLiteral("running (pid %1)").arg(prog.pid())), qPrintable(why));
        QVERIFY2(why.contains(box + QStringLiteral(" \"Tovirel\"")), qPrintable(why));
        QVERIFY(!prog.waitForNoWindow(titles::kBox, 300));
    }

    void theExitCheckFailsACopyThatDidNotEndByItselfWithZero_data() {
        QTest::addColumn<bool>("killed");
        QTest::addColumn<QString>("said");
        QTest::newRow("still running") << false << "it did not end within 500 ms";
        QTest::newRow("killed") << true << "it crashed";
    }
    void theExitCheckFailsACopyThatDidNotEndByItselfWithZero() {
        QFETCH(bool, killed);
        QFETCH(QString, said);
        E2eProgram prog;
        QVERIFY2(prog.start(), prog.why());
        QVERIFY2(prog.waitForLock(), prog.why());
        if (killed) {
            prog.process().kill();
            QVERIFY(prog.process().waitForFinished(5000));
        }
        QVERIFY(!prog.waitForExit(500));
        QVERIFY2(prog.errorString().startsWith(said), qPrintable(prog.errorString()));
        // Ended either way: nothing of it is left running.
        QVERIFY(!prog.isRunning());
    }
};

QTEST_GUILESS_MAIN(TestE2eFixture)
#include "test_e2e_fixture.moc"
