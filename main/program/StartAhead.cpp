#include "program/StartAhead.h"

#ifdef TOVIREL_HAVE_QTDBUS
#include <QDBusConnection>
#include <QThread>
#endif

namespace tovirel {

SessionBusAhead::SessionBusAhead() {
#ifdef TOVIREL_HAVE_QTDBUS
    // Qt takes the first thread that asks for its thread data as the main
    // thread: this one, before the other asks.
    QThread::currentThread();
    // The connection is made on Qt's D-Bus thread, as for any caller; whoever
    // asks next is given the same one, or waits until it is made.
    m_thread = std::thread([] { QDBusConnection::sessionBus(); });
#endif
}

SessionBusAhead::~SessionBusAhead() {
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace tovirel
