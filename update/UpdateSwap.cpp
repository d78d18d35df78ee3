#include "UpdateSwap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

namespace tovirel {

namespace {

// Exists as anything, a dangling link included, so that nothing is
// mistaken for free room.
bool present(const QString &path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Tries of a step, and the pause before each further one: about 3 s in
// all, as long as a scanner usually keeps a new file open.
constexpr int kTries = 5;
constexpr int kFirstPauseMs = 200;
constexpr int kAsideNames = 9;

constexpr QFileDevice::Permissions kWritable = QFileDevice::WriteOwner | QFileDevice::WriteUser;

// A read-only file cannot be deleted on Windows.
void makeWritable(const QString &path) {
    const QFileInfo info(path);
    if (info.isFile() && !info.isSymLink() && !info.isWritable())
        QFile::setPermissions(path, info.permissions() | kWritable);
}

} // namespace

UpdateSwap::UpdateSwap(QString folder, QString executableName)
    : m_folder(std::move(folder)), m_executableName(std::move(executableName)) {}

QString UpdateSwap::executablePath() const {
    return QDir(m_folder).filePath(m_executableName);
}
QString UpdateSwap::backupPath() const {
    return executablePath() + QStringLiteral(".bak");
}
QString UpdateSwap::downloadPath() const {
    return executablePath() + QStringLiteral(".up");
}

bool UpdateSwap::writeDownload(const QByteArray &data, QString *error) {
    const QString target = downloadPath();
    QSaveFile file(target);
    // Written under a temporary name and renamed, so a failure (a full disk,
    // a directory of that name) leaves no half-written file behind.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("Не удаётся записать %1: %2")
                         .arg(QDir::toNativeSeparators(target), file.errorString());
        return false;
    }
    return makeDownloadExecutable(error);
}

bool UpdateSwap::openDownload(QFile *file, QString *error) {
    const QString target = downloadPath();
    if (present(target))
        removeFile(target);
    file->setFileName(target);
    // NewOnly creates the file or fails; it never follows a link someone
    // put there meanwhile.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (error)
            *error = QStringLiteral("Не удаётся записать %1: %2")
                         .arg(QDir::toNativeSeparators(target), file->errorString());
        return false;
    }
    return true;
}

bool UpdateSwap::makeDownloadExecutable(QString *error) {
    const QString target = downloadPath();
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                           QFileDevice::WriteUser | QFileDevice::ExeUser |
                                           QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                           QFileDevice::ReadOther | QFileDevice::ExeOther;
    const QFileInfo installed(executablePath());
    // The installed one's, but writable: a read-only executable could not
    // be replaced by the next update.
    if (installed.isFile())
        permissions = installed.permissions() | kWritable;
    if (!QFile::setPermissions(target, permissions)) {
        if (error)
            *error = QStringLiteral("Не удаётся сделать %1 исполняемым")
                         .arg(QDir::toNativeSeparators(target));
        QFile::remove(target);
        return false;
    }
    return true;
}

void UpdateSwap::discardDownload() {
    if (present(downloadPath()))
        removeFile(downloadPath());
}

bool UpdateSwap::renameRetried(const QString &from, const QString &to) {
    for (int i = 0, pauseMs = kFirstPauseMs;; ++i, pauseMs *= 2) {
        if (renameFile(from, to))
            return true;
        // A name that is taken stays taken; waiting helps only a file held open.
        if (i + 1 >= kTries || !present(from) || present(to))
            return false;
        pause(pauseMs);
    }
}

bool UpdateSwap::removeRetried(const QString &path) {
    makeWritable(path);
    for (int i = 0, pauseMs = kFirstPauseMs;; ++i, pauseMs *= 2) {
        if (removeFile(path) || !present(path))
            return true;
        if (i + 1 >= kTries)
            return false;
        pause(pauseMs);
    }
}

bool UpdateSwap::clearBackup() {
    const QString bak = backupPath();
    // Backups moved aside by earlier swaps, removed once they no longer run.
    for (int n = 1; n <= kAsideNames; ++n) {
        const QString aside = bak + QStringLiteral(".%1").arg(n);
        if (present(aside)) {
            makeWritable(aside);
            removeFile(aside);
        }
    }
    if (!present(bak))
        return true;
    makeWritable(bak);
    if (removeFile(bak) || !present(bak))
        return true;
    // Still running, or not ours to delete: a running executable can be
    // renamed where it cannot be deleted.
    for (int n = 1; n <= kAsideNames; ++n) {
        const QString aside = bak + QStringLiteral(".%1").arg(n);
        if (!present(aside) && renameRetried(bak, aside))
            return true;
    }
    return false;
}

UpdateSwap::Outcome UpdateSwap::swap() {
    const QString exe = executablePath();
    const QString bak = backupPath();
    const QString up = downloadPath();
    Outcome outcome;
    if (present(exe)) {
        if (!clearBackup() || !renameRetried(exe, bak)) {
            outcome = Outcome::KeptOld;
        } else if (renameRetried(up, exe)) {
            outcome = Outcome::Replaced;
        } else {
            // Never leave the folder without a main executable.
            outcome = renameRetried(bak, exe) ? Outcome::Restored : Outcome::Lost;
        }
    } else {
        clearBackup();
        outcome = renameRetried(up, exe) ? Outcome::Installed : Outcome::NotInstalled;
    }
    if (present(up))
        removeRetried(up);
    return outcome;
}

bool UpdateSwap::renameFile(const QString &from, const QString &to) {
    return QFile::rename(from, to);
}

bool UpdateSwap::removeFile(const QString &path) {
    return QFile::remove(path);
}

void UpdateSwap::pause(int ms) {
    QThread::msleep(static_cast<unsigned long>(ms));
}

bool executableRemains(UpdateSwap::Outcome outcome) {
    switch (outcome) {
    case UpdateSwap::Outcome::Replaced:
    case UpdateSwap::Outcome::Installed:
    case UpdateSwap::Outcome::KeptOld:
    case UpdateSwap::Outcome::Restored:
        return true;
    case UpdateSwap::Outcome::NotInstalled:
    case UpdateSwap::Outcome::Lost:
        return false;
    }
    return false;
}

} // namespace tovirel
