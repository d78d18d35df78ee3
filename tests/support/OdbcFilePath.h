// The name by which an ODBC driver opens a test's file (an SQLite file
// standing in for a server). The driver opens it itself, on its own system:
// under Wine, odbc32 hands every call to the host's driver manager and the
// host's SQLite ODBC driver, which knows the file only by its Unix name; on
// Linux and on Windows the driver sees the test's own name for it.
#pragma once

#include <QFileInfo>
#include <QString>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace tovirel::test {

inline QString odbcFilePath(const QString &file) {
#ifdef Q_OS_WIN
    const QString native = QFileInfo(file).absoluteFilePath().replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Wine's own export; absent on Windows. Returns a heap string in the
    // host's encoding (UTF-8 here), or null when no Unix name fits.
    using UnixName = char *(__cdecl *)(const wchar_t *);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const FARPROC proc = kernel ? GetProcAddress(kernel, "wine_get_unix_file_name") : nullptr;
    if (!proc)
        return native;
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(proc));
    char *name = unixName(reinterpret_cast<const wchar_t *>(native.utf16()));
    if (!name)
        return native;
    const QString result = QString::fromUtf8(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
#else
    return file;
#endif
}

} // namespace tovirel::test
