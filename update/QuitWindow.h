#pragma once

#include <QString>

namespace tovirel {

// Asks the top-level window whose title is exactly title to end its program:
// on Windows it is posted the quit message, on X11 every window of that title
// gets the window manager's close request (WM_DELETE_WINDOW). Returns whether
// a window was found and the request was delivered to the window system.
//
// On X11 it uses the application's own display connection when the program
// runs on xcb, and otherwise connects to $DISPLAY (no DISPLAY: false).
bool QuitWindowByTitle(const QString &title);

} // namespace tovirel
