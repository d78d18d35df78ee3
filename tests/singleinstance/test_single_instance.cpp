// The single-instance lock against the lock files a dead owner leaves.
#include "platform/SingleInstanceLock.h"

#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace tovirel;

namespace {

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

        // Another running process: this test's own executable started again
        // and waiting on its standard input.
        SingleInstanceLock third(dir.filePath(QStringLiteral("other.lock")));
        QProcess other;
        other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-datatags")});
        QVERIFY(other.waitForStarted(20000));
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

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
