#pragma once

#include <QByteArray>

namespace tovirel {

// True when a native event (as handed to QWindow::nativeEvent) asks the
// window to close: the window manager's delete request on X11, WM_CLOSE on
// Windows. Qt itself holds such requests back while a modal box is open.
bool isNativeCloseRequest(const QByteArray &eventType, const void *message);

} // namespace tovirel
