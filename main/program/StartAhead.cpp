#include "program/StartAhead.h"

#include "database/Connection.h"

#include <QString>

#ifdef TOVIREL_HAVE_QTDBUS
#include <QDBusConnection>
#endif

namespace tovirel {

StartAhead::StartAhead() {
#ifdef TOVIREL_HAVE_QTDBUS
    // Asked from a thread of its own, the connection is made on Qt's D-Bus
    // thread as it would be for the user-interface thread; the one who asks
    // next is given the same connection, or waits for it to be made.
    m_sessionBus = std::thread([] { QDBusConnection::sessionBus(); });
#endif
    db::preloadDriver(QStringLiteral("QMYSQL"));
}

StartAhead::~StartAhead() {
    if (m_sessionBus.joinable())
        m_sessionBus.join();
    db::waitForDriverPreload();
}

} // namespace tovirel
