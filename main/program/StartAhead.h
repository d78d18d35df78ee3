#pragma once

#include <thread>

namespace tovirel {

// The desktop's session bus, asked for on a thread of its own before the
// application object is made. On X11 the event loop's start (its
// accessibility bridge) and the notification-area icon both wait for it, and
// the first connection starts the bus's launcher and waits for its answer:
// meanwhile the user-interface thread makes the application object, reads
// the translations and makes the platform. Destroying it waits for the
// thread, which has long ended by then: the event loop's start waits for the
// same connection. Nothing is asked where Qt has no D-Bus (Windows).
class SessionBusAhead {
public:
    SessionBusAhead();
    ~SessionBusAhead();
    SessionBusAhead(const SessionBusAhead &) = delete;
    SessionBusAhead &operator=(const SessionBusAhead &) = delete;

private:
    std::thread m_thread;
};

} // namespace tovirel
