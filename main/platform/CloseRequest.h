#pragma once

#include <QByteArray>

namespace tovirel {

// True when a native event (as handed to QWindow::nativeEvent) asks the
// window to close: the window manager's delete request on X11. Windows needs
// no such test, as its quit message ends the event loop by itself.
bool isNativeCloseRequest(const QByteArray &eventType, const void *message);

} // namespace tovirel
