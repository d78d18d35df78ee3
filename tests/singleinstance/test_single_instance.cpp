// The single-instance lock against the lock files a dead owner leaves.
#include "platform/SingleInstanceLock.h"

#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QTemporaryDir>
#include <QtTest>

using namespace tovirel;

namespace {

// Set: the executable only waits, as another live copy.
constexpr char kWaitVariable[] = "TOVIREL_TEST_LOCK_OWNER_WAITS";

// The lock file a copy with that process id would leave when it died: a
// real lock taken and let go, its contents then put back.
bool leaveDeadLock(const QString &path, qint64 pid) {
    QByteArray contents;
    {
        QLockFile lock(path);
        if (!lock.tryLock(0))
            return false;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        contents = file.readAll();
        lock.unlock();
    }
    const qsizetype end = contents.indexOf('\n');
    if (end < 0)
        return false;
    contents = QByteArray::number(pid) + contents.mid(end);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    // The dead owner's id is now this process's own: still a dead owner.
    void ownIdLeftByDeadOwnerIsStale() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tovirel.lock"));
        QVERIFY(leaveDeadLock(path, QCoreApplication::applicationPid()));
        SingleInstanceLock lock(path);
        QVERIFY(lock.tryLock());
        QVERIFY(lock.isLocked());
    }

    // A live owner, in another process or in this one, keeps the lock.
    void liveOwnersKeepIt() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tovirel.lock"));
        SingleInstanceLock first(path);
        QVERIFY(first.tryLock());
        SingleInstanceLock second(path);
        QVERIFY(!second.tryLock());
        first.unlock();
        QVERIFY(second.tryLock());

        // Another running process: this test's own executable started again,
        // waiting (a lock names its owner's program, which is compared too).
        SingleInstanceLock third(dir.filePath(QStringLiteral("other.lock")));
        QProcess other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kWaitVariable), QStringLiteral("1"));
        other.setProcessEnvironment(env);
        other.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(other.waitForStarted(20000));
        QTest::qWait(500);
        QCOMPARE(other.state(), QProcess::Running);
        QVERIFY(leaveDeadLock(third.fileName(), other.processId()));
        const bool taken = third.tryLock();
        other.kill();
        other.waitForFinished(20000);
        QVERIFY(!taken);
    }

    // The lock file of a copy that died under another id is taken over.
    void deadOwnerIsStale() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tovirel.lock"));
        QProcess gone;
        gone.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-datatags")});
        QVERIFY(gone.waitForFinished(20000));
        QVERIFY(leaveDeadLock(path, gone.processId() > 0 ? gone.processId() : 999999));
        SingleInstanceLock lock(path);
        QVERIFY(lock.tryLock());
    }
};

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kWaitVariable)) {
        QTimer::singleShot(60000, &app, &QCoreApplication::quit);
        return app.exec();
    }
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_single_instance.moc"
