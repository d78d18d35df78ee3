// The updater ends a running Tovirel by asking the window titled exactly
// "Tovirel" to close; the program must end on that request even while a
// message box of its own is open.
#include "E2eProgram.h"
#include "QuitWindow.h"

using namespace tovirel::e2e;

class TestQuitRequest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        TOVIREL_REQUIRE_DISPLAY();
        qputenv("DISPLAY", testDisplay().toLocal8Bit());
    }

    void updaterCloseRequestEndsTheProgram() {
        E2eProgram prog;
        QVERIFY2(prog.start(), prog.why());
        // Start-up finds no database on the loopback default and shows its
        // connection error box; the request must still get through.
        QVERIFY2(prog.waitForLock(), prog.why());
        // One request, repeated only until it has been delivered: the program
        // may end at once, and a request sent after that finds no window.
        // (QTRY_VERIFY evaluates its expression again after it has held, so it
        // cannot wait on a call that changes what it looks at.)
        QVERIFY(QTest::qWaitFor(
            [] { return tovirel::QuitWindowByTitle(QStringLiteral("Tovirel")); }, 15000));
        QVERIFY2(prog.waitForExit(15000), prog.why());
        // Nothing titled so remains.
        QVERIFY(!tovirel::QuitWindowByTitle(QStringLiteral("Tovirel")));
    }
};

QTEST_GUILESS_MAIN(TestQuitRequest)
#include "test_e2e_quit_request.moc"
