// One copy per user: a second and a third start end at once and leave the
// first running; a copy killed with SIGKILL leaves its lock behind, and the
// next start takes it over and runs.
#include "E2e.h"

#include <QTemporaryDir>

using namespace tovirel::e2e;

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TOVIREL_REQUIRE_DISPLAY(); }

    void secondAndThirdCopyEndAndAKilledCopyDoesNotBlock() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(installProgram(dir.path()));

        auto first = startProgram(dir.path());
        QVERIFY(first->waitForStarted(10000));
        QTRY_COMPARE_WITH_TIMEOUT(lockOwner(dir.path()), first->processId(), 15000);

        for (const char *which : {"second", "third"}) {
            auto other = startProgram(dir.path());
            QVERIFY(other->waitForStarted(10000));
            QVERIFY2(other->waitForFinished(15000), which);
            QCOMPARE(other->exitStatus(), QProcess::NormalExit);
            QCOMPARE(other->exitCode(), 0);
            QCOMPARE(first->state(), QProcess::Running);
            QCOMPARE(lockOwner(dir.path()), first->processId());
        }

        // No chance to clean up: the lock file stays, naming a dead process.
        first->kill();
        QVERIFY(first->waitForFinished(5000));
        QVERIFY(QFile::exists(lockFileIn(dir.path())));

        auto next = startProgram(dir.path());
        QVERIFY(next->waitForStarted(10000));
        QTRY_COMPARE_WITH_TIMEOUT(lockOwner(dir.path()), next->processId(), 15000);
        // And it stays: it is the running copy now, and the one after it ends.
        QTest::qWait(500);
        QCOMPARE(next->state(), QProcess::Running);
        auto after = startProgram(dir.path());
        QVERIFY(after->waitForFinished(15000));
        QCOMPARE(after->exitCode(), 0);
        QCOMPARE(next->state(), QProcess::Running);
        killProgram(next.get());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_e2e_single_instance.moc"
