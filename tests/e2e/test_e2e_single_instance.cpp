// One copy per user: a second and a third start end at once and leave the
// first running; a copy killed with SIGKILL leaves its lock behind, and the
// next start takes it over and runs.
#include "E2eProgram.h"

using namespace tovirel::e2e;

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TOVIREL_REQUIRE_DISPLAY(); }

    void secondAndThirdCopyEndAndAKilledCopyDoesNotBlock() {
        E2eProgram prog;
        QVERIFY2(prog.start(), prog.why());
        QVERIFY2(prog.waitForLock(), prog.why());

        for (const char *which : {"second", "third"}) {
            auto other = prog.launch();
            QVERIFY(other->waitForStarted(10000));
            QVERIFY2(other->waitForFinished(15000), which);
            QCOMPARE(other->exitStatus(), QProcess::NormalExit);
            QCOMPARE(other->exitCode(), 0);
            QCOMPARE(prog.process().state(), QProcess::Running);
            QCOMPARE(prog.lockOwner(), prog.pid());
        }

        // No chance to clean up: the lock file stays, naming a dead process.
        prog.process().kill();
        QVERIFY(prog.process().waitForFinished(5000));
        QVERIFY(QFile::exists(prog.lockFile()));

        QVERIFY2(prog.start(), prog.why());
        QVERIFY2(prog.waitForLock(), prog.why());
        // And it stays: it is the running copy now, and the one after it ends.
        QTest::qWait(500);
        QCOMPARE(prog.process().state(), QProcess::Running);
        auto after = prog.launch();
        QVERIFY(after->waitForFinished(15000));
        QCOMPARE(after->exitCode(), 0);
        QCOMPARE(prog.process().state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_e2e_single_instance.moc"
