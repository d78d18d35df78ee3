/*
 * Asks running copies of one executable to close and tells when they have ended. The window search
 * keeps windows whose title and process image both match, with an open handle to each owner.
 * request posts WM_CLOSE to them and moves the handles of those it reached into m_processes; ended
 * polls these and closes each once its process is gone, and the destructor closes what is left.
 */
#include "QuitWindow.h"

#include <QDir>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace tovirel {

namespace {

// Both sides as the system spells paths, compared the way the file system
// compares names (without regard to case).
bool samePath(const QString &a, const QString &b) {
    return QDir::cleanPath(QDir::fromNativeSeparators(a))
               .compare(QDir::cleanPath(QDir::fromNativeSeparators(b)), Qt::CaseInsensitive) == 0;
}

QString imagePath(HANDLE process) {
    std::wstring buffer(32768, L'\0');
    DWORD size = DWORD(buffer.size());
    // size goes in as the buffer's capacity and comes back as the path's length without the
    // terminator. The empty text on failure matches no executable, so that window is skipped.
    if (!QueryFullProcessImageNameW(process, 0, buffer.data(), &size))
        return QString();
    return QString::fromWCharArray(buffer.data(), int(size));
}

// windows[i] belongs to processes[i], so both lists must grow together.
struct Search {
    QString executable;
    QString title;
    std::vector<HWND> windows;
    std::vector<HANDLE> processes;
};

BOOL CALLBACK visitWindow(HWND window, LPARAM data) {
    auto *search = reinterpret_cast<Search *>(data);
    wchar_t text[256];
    const int length = GetWindowTextW(window, text, int(std::size(text)));
    if (QString::fromWCharArray(text, length) != search->title)
        return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == 0)
        return TRUE;
    // SYNCHRONIZE is what allows ended to wait on this handle.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
    if (!process)
        return TRUE;
    if (!samePath(imagePath(process), search->executable)) {
        CloseHandle(process);
        return TRUE;
    }
    search->windows.push_back(window);
    search->processes.push_back(process);
    return TRUE;
}

} // namespace

MainProgramQuit::~MainProgramQuit() {
    for (void *process : m_processes)
        CloseHandle(static_cast<HANDLE>(process));
}

bool MainProgramQuit::request(const QString &executablePath, const QString &title) {
    Search search;
    search.executable = QDir(executablePath).absolutePath();
    search.title = title;
    EnumWindows(visitWindow, reinterpret_cast<LPARAM>(&search));
    bool asked = false;
    for (size_t i = 0; i < search.windows.size(); ++i) {
        // WM_CLOSE rather than the quit message: a quit message posted
        // before the program's event loop runs (while a start-up box is
        // open) would be dropped.
        if (PostMessageW(search.windows[i], WM_CLOSE, 0, 0)) {
            asked = true;
            m_processes.push_back(search.processes[i]);
        } else {
            CloseHandle(search.processes[i]);
        }
    }
    return asked;
}

bool MainProgramQuit::ended() {
    for (auto it = m_processes.begin(); it != m_processes.end();) {
        // A zero timeout only polls, so the caller is not blocked; handles not yet signalled stay
        // for the next call.
        if (WaitForSingleObject(static_cast<HANDLE>(*it), 0) == WAIT_TIMEOUT)
            return false;
        CloseHandle(static_cast<HANDLE>(*it));
        it = m_processes.erase(it);
    }
    return true;
}

} // namespace tovirel
