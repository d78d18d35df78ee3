#pragma once

#include <thread>

namespace tovirel {

// What start-up would otherwise wait for in turn, begun on threads of their
// own as soon as the application object exists: the desktop's session bus
// (on X11 the event loop's accessibility bridge and the notification-area
// icon both ask for it, and the first connection starts the bus's launcher
// and waits for its answer), and the central connection's database driver
// with its client library. The user-interface thread meanwhile reads the
// translations, makes the platform and enters the event loop. Destroying it
// waits for both; by then they have long ended, since the event loop's
// start itself waits for the bus.
class StartAhead {
public:
    StartAhead();
    ~StartAhead();
    StartAhead(const StartAhead &) = delete;
    StartAhead &operator=(const StartAhead &) = delete;

private:
    std::thread m_sessionBus;
};

} // namespace tovirel
