#include "UpdateSwap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tovirel {

namespace {

// Exists as anything, a dangling link included, so that nothing is
// mistaken for free room.
bool present(const QString &path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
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
    if (installed.isFile())
        permissions = installed.permissions();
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

UpdateSwap::Outcome UpdateSwap::swap() {
    const QString exe = executablePath();
    const QString bak = backupPath();
    const QString up = downloadPath();
    Outcome outcome;
    if (present(exe)) {
        if (present(bak))
            removeFile(bak);
        if (!renameFile(exe, bak)) {
            outcome = Outcome::KeptOld;
        } else if (renameFile(up, exe)) {
            outcome = Outcome::Replaced;
        } else {
            // Never leave the folder without a main executable.
            outcome = renameFile(bak, exe) ? Outcome::Restored : Outcome::Lost;
        }
    } else {
        if (present(bak))
            removeFile(bak);
        outcome = renameFile(up, exe) ? Outcome::Installed : Outcome::NotInstalled;
    }
    if (present(up))
        removeFile(up);
    return outcome;
}

bool UpdateSwap::renameFile(const QString &from, const QString &to) {
    return QFile::rename(from, to);
}

bool UpdateSwap::removeFile(const QString &path) {
    return QFile::remove(path);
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
