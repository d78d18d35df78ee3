#pragma once

#include <QWindow>

namespace tovirel {

// A window that is never shown, titled exactly "Tovirel": the updater asks
// the window of that title to end the program before it swaps the
// executable (a close request on X11, WM_CLOSE on Windows). The
// visible windows cannot serve, as their captions carry the version and the
// pharmacy's name.
class QuitTarget : public QWindow {
    Q_OBJECT
public:
    QuitTarget();

protected:
    bool event(QEvent *e) override;
    // Qt holds back close requests to windows that an open modal box
    // blocks; the updater's request must end the program all the same.
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;
};

} // namespace tovirel
