#include "platform/SingleInstanceLock.h"

#include <QDir>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace tovirel {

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
    if (!lock->tryLock(0))
        return false;
    m_lock = std::move(lock);
    return true;
}

void SingleInstanceLock::unlock() {
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}

bool SingleInstanceLock::isLocked() const {
    return m_lock && m_lock->isLocked();
}

} // namespace tovirel
