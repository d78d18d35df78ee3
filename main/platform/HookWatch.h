#pragma once

#include <QPoint>

namespace tovirel {

// Whether a pointer hook is still called. Windows removes a low-level hook
// it found too slow and tells nobody; the only sign is that the pointer
// moves and the hook hears nothing. The hook reports each position it sees
// (heard), and a timer on the same thread asks now and then with the
// pointer's position (wentSilent): true when the pointer moved since the
// last question and the hook heard nothing in between, the time to install
// it again. A move the hook never sees (a program's SetCursorPos) may give
// one needless re-installation, which costs nothing.
class HookWatch {
public:
    // A hook installed with the pointer at pos.
    void start(QPoint pos) {
        m_heard = false;
        m_last = pos;
    }
    void heard(QPoint pos) {
        m_heard = true;
        m_last = pos;
    }
    bool wentSilent(QPoint pos) {
        const bool silent = !m_heard && pos != m_last;
        m_heard = false;
        m_last = pos;
        return silent;
    }

private:
    bool m_heard = false;
    QPoint m_last;
};

} // namespace tovirel
