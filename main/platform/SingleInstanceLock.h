#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace tovirel {

// The single-instance rule as a lock file that dies with its process: the
// file names the owner's process id, and a lock whose owner no longer runs
// is taken over at once, so a copy that crashed or was killed never blocks
// the next start; so is one that names this process's own id while this
// process holds no lock of that name (the id was reused). The lock is per
// user: each user's temporary folder.
class SingleInstanceLock {
public:
    // fileName empty: the per-user default for the program.
    explicit SingleInstanceLock(QString fileName = QString());
    ~SingleInstanceLock();

    // True when this process holds the lock now (also when it already did).
    bool tryLock();
    void unlock();
    bool isLocked() const;
    const QString &fileName() const { return m_fileName; }

    static QString defaultFileName();

private:
    static bool ownIdOfDeadOwner(QLockFile &lock);

    QString m_fileName;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace tovirel
