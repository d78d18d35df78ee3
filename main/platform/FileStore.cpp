#include "platform/FileStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tovirel {

namespace {

// The file a write must reach: a link's target, not the link.
QString targetOf(const QString &fileName) {
    const QFileInfo info(fileName);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty())
            return target;
    }
    return info.absoluteFilePath();
}

// A name beside the file for the new content; created exclusively, so a
// name that someone else holds is never overwritten.
QString sideName(const QString &target) {
    return target + QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16,
                                                  QLatin1Char('0'));
}

enum class Replace { Done, Failed, NotHere };

#ifdef Q_OS_WIN

std::wstring wide(const QString &path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

bool writeAll(HANDLE h, const QByteArray &data) {
    qsizetype done = 0;
    while (done < data.size()) {
        DWORD n = 0;
        const DWORD chunk = DWORD(qMin<qsizetype>(data.size() - done, 1 << 20));
        if (!WriteFile(h, data.constData() + done, chunk, &n, nullptr) || n == 0)
            return false;
        done += n;
    }
    return true;
}

bool folderRefused(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ||
           error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

Replace replaceBeside(const std::wstring &target, bool exists, const QByteArray &data) {
    std::wstring side;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 8 && h == INVALID_HANDLE_VALUE; ++attempt) {
        side = wide(sideName(QString::fromStdWString(target)));
        h = CreateFileW(side.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return folderRefused(GetLastError()) ? Replace::NotHere : Replace::Failed;
    }
    if (h == INVALID_HANDLE_VALUE)
        return Replace::Failed;
    const bool written = writeAll(h, data) && FlushFileBuffers(h);
    CloseHandle(h);
    if (!written) {
        DeleteFileW(side.c_str());
        return Replace::Failed;
    }
    // ReplaceFileW gives the new file the old one's security descriptor
    // (owner and access rights) and attributes; a plain move would keep
    // those the folder handed to the side file.
    const BOOL moved = exists ? ReplaceFileW(target.c_str(), side.c_str(), nullptr,
                                             REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                              : MoveFileExW(side.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    if (moved)
        return Replace::Done;
    const DWORD error = GetLastError();
    DeleteFileW(side.c_str());
    return folderRefused(error) ? Replace::NotHere : Replace::Failed;
}

bool writeInPlace(const std::wstring &target, const QByteArray &data) {
    HANDLE h = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{}, end{}, start{};
    end.QuadPart = data.size();
    bool ok = GetFileSizeEx(h, &size);
    // Growing the file first makes a full disk fail before any old byte
    // has been overwritten.
    if (ok && size.QuadPart < end.QuadPart)
        ok = SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    ok = ok && SetFilePointerEx(h, start, nullptr, FILE_BEGIN) && writeAll(h, data) &&
         SetEndOfFile(h) && FlushFileBuffers(h);
    CloseHandle(h);
    return ok;
}

} // namespace

bool storeFile(const QString &fileName, const QByteArray &data) {
    const std::wstring target = wide(targetOf(fileName));
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
        return false;
    switch (replaceBeside(target, exists, data)) {
    case Replace::Done:
        return true;
    case Replace::Failed:
        return false;
    case Replace::NotHere:
        break;
    }
    return writeInPlace(target, data);
}

#else

bool writeAll(int fd, const QByteArray &data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n =
            ::pwrite(fd, data.constData() + done, std::size_t(data.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool folderRefused(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

Replace replaceBeside(const QByteArray &target, const struct stat *old, const QByteArray &data) {
    QByteArray side;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        side = QFile::encodeName(sideName(QFile::decodeName(target)));
        // 0666 under the umask: a new file gets what any new file would.
        fd = ::open(side.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return folderRefused(errno) ? Replace::NotHere : Replace::Failed;
    }
    if (fd < 0)
        return Replace::Failed;
    auto discard = [&](Replace outcome) {
        ::close(fd);
        ::unlink(side.constData());
        return outcome;
    };
    if (old) {
        // Root saving a pharmacist's file must leave it the pharmacist's.
        if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
            ::fchown(fd, old->st_uid, old->st_gid) != 0)
            return discard(Replace::NotHere);
        if (::fchmod(fd, old->st_mode & 07777) != 0)
            return discard(Replace::Failed);
    }
    if (!writeAll(fd, data) || ::fsync(fd) != 0)
        return discard(Replace::Failed);
    if (::close(fd) != 0) {
        ::unlink(side.constData());
        return Replace::Failed;
    }
    if (::rename(side.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(side.constData());
        return folderRefused(error) ? Replace::NotHere : Replace::Failed;
    }
    return Replace::Done;
}

bool writeInPlace(const QByteArray &target, const QByteArray &data) {
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    // Reserving the new size first makes a full disk (or a size limit) fail
    // before any old byte has been overwritten. File systems without
    // reservation report EINVAL or EOPNOTSUPP and are written all the same.
    if (ok && st.st_size < off_t(data.size())) {
        const int r = ::posix_fallocate(fd, 0, off_t(data.size()));
        ok = r == 0 || r == EINVAL || r == EOPNOTSUPP;
    }
    ok = ok && writeAll(fd, data) && ::ftruncate(fd, off_t(data.size())) == 0 && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

} // namespace

bool storeFile(const QString &fileName, const QByteArray &data) {
    const QByteArray target = QFile::encodeName(targetOf(fileName));
    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return false;
    if (exists && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
        return false;
    switch (replaceBeside(target, exists ? &old : nullptr, data)) {
    case Replace::Done:
        return true;
    case Replace::Failed:
        return false;
    case Replace::NotHere:
        break;
    }
    return writeInPlace(target, data);
}

#endif

} // namespace tovirel
