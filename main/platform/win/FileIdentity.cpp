/*
 * Gives a file an identity that does not depend on its path: the volume's serial number and the
 * file's index there, as 16 raw bytes. An empty result means it could not be read, so two empty
 * ones prove nothing.
 */
#include "platform/FileIdentity.h"

#include <QFile>

#include <io.h>
#include <windows.h>

namespace tovirel {

namespace {

QByteArray identityOf(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info))
        return {};
    // Widened before the shift, which a 32-bit value could not take: high 1 and low 2 give
    // 0x100000002.
    const quint64 parts[2] = {quint64(info.dwVolumeSerialNumber),
                              (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return QByteArray(reinterpret_cast<const char *>(parts), sizeof parts);
}

} // namespace

QByteArray fileIdentity(const QString &fileName) {
    // No access asked and every sharing allowed: whoever writes, renames or
    // deletes the file meanwhile is not disturbed.
    const HANDLE h =
        CreateFileW(reinterpret_cast<const wchar_t *>(fileName.utf16()), 0,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    const QByteArray id = identityOf(h);
    CloseHandle(h);
    return id;
}

QByteArray fileIdentity(const QFile &open) {
    if (open.handle() < 0)
        return {};
    // The handle stays the QFile's own, so it is not closed here.
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(open.handle()));
    return h == INVALID_HANDLE_VALUE ? QByteArray() : identityOf(h);
}

} // namespace tovirel
