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
// On Windows only a window titled title of a process whose image is
// executablePath is asked, with WM_CLOSE, which the program handles at any
// time (even while a start-up box waits): a window of that title in any
// other program (an Explorer window on a folder of that name) is left
// alone. Elsewhere every window of that title is asked (QuitWindowByTitle)
// and the program counts as ended at once.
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
    std::vector<void *> m_processes; // Windows: process handles, to wait on
};

} // namespace tovirel
