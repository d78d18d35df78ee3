#include "platform/SingleInstanceLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QSet>
#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace tovirel {

namespace {

// The lock files this process holds, so that a lock naming this process is
// known to be a live one of its own.
QMutex g_heldMutex;
QSet<QString> g_held;

} // namespace

SingleInstanceLock::SingleInstanceLock(QString fileName)
    : m_fileName(fileName.isEmpty() ? defaultFileName() : std::move(fileName)) {}

SingleInstanceLock::~SingleInstanceLock() {
    unlock();
}

QString SingleInstanceLock::defaultFileName() {
#ifdef Q_OS_UNIX
    // /tmp is shared by all users; one user's copy must not block another's.
    return QDir::temp().filePath(QStringLiteral("Tovirel-%1.lock").arg(::getuid()));
#else
    return QDir::temp().filePath(QStringLiteral("Tovirel.lock"));
#endif
}

bool SingleInstanceLock::tryLock() {
    if (isLocked())
        return true;
    auto lock = std::make_unique<QLockFile>(m_fileName);
    // Only a dead owner makes a lock stale, never its age: a copy may run
    // for months.
    lock->setStaleLockTime(0);
    QMutexLocker held(&g_heldMutex);
    if (g_held.contains(m_fileName))
        return false;
    if (!lock->tryLock(0) && !(ownIdOfDeadOwner(*lock) && lock->removeStaleLockFile() && lock->tryLock(0)))
        return false;
    g_held.insert(m_fileName);
    m_lock = std::move(lock);
    return true;
}

bool SingleInstanceLock::ownIdOfDeadOwner(QLockFile &lock) {
    // A lock that names this very process, which holds none: its owner
    // died and the system gave its process id to this one (Wine does so at
    // once; after a power cut an early autostart may draw the same id).
    qint64 pid = 0;
    QString host;
    QString application;
#ifdef Q_OS_WIN
    // The name QLockFile itself writes there on Windows.
    const QString thisHost = qEnvironmentVariable("COMPUTERNAME");
#else
    const QString thisHost = QSysInfo::machineHostName();
#endif
    return lock.error() == QLockFile::LockFailedError && lock.getLockInfo(&pid, &host, &application) &&
           pid == QCoreApplication::applicationPid() && (host.isEmpty() || host == thisHost);
}

void SingleInstanceLock::unlock() {
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
        QMutexLocker held(&g_heldMutex);
        g_held.remove(m_fileName);
    }
}

bool SingleInstanceLock::isLocked() const {
    return m_lock && m_lock->isLocked();
}

} // namespace tovirel
