#pragma once

#include <QString>

#include <vector>

namespace tovirel {

// Asks the top-level window whose title is exactly title to end its program:
// every window of that title gets the window manager's close request
// (WM_DELETE_WINDOW). Returns whether a window was found and the request
// was delivered to the window system. X11 only.
//
// It uses the application's own display connection when the program runs
// on xcb, and otherwise connects to $DISPLAY (no DISPLAY: false).
bool QuitWindowByTitle(const QString &title);

// Asks the main program that runs from one executable to end, and tells
// when it has, so that the executable is swapped only once no copy of it
// runs any more (a copy still running would hold the single-instance lock,
// and the new one would end at once).
//
// Only a window titled title of a process whose executable is
// executablePath is asked: a window of that title in any other program (an
// Explorer window on a folder of that name, the same program installed in
// another folder) is left alone. On Windows the request is WM_CLOSE, on X11
// the window manager's close request, both handled by the program at any
// time (even while a start-up box waits). Where a window cannot be traced
// to its executable, every window of that title is asked
// (QuitWindowByTitle) and the program counts as ended at once.
class MainProgramQuit {
public:
    MainProgramQuit() = default;
    ~MainProgramQuit();
    MainProgramQuit(const MainProgramQuit &) = delete;
    MainProgramQuit &operator=(const MainProgramQuit &) = delete;

    // Returns whether a running copy was found and asked to end.
    bool request(const QString &executablePath, const QString &title);
    // True once every copy asked by request has ended (at once when none
    // was asked).
    bool ended();

private:
    std::vector<void *> m_processes; // Windows: process handles; X11: process ids
    QString m_executable;            // X11: what the processes asked run
};

} // namespace tovirel
