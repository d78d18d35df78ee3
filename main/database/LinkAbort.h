#pragma once

#include <QMutex>
#include <QtGlobal>

class QSqlDatabase;

namespace tovirel::db {

// Lets another thread end a connection's link at once. A statement that waits
// for the server (a lock held elsewhere, a server or network that stopped
// answering) would otherwise hold its thread until the read time-out, which
// for a worker being stopped means minutes of a program that cannot end.
//
// The owning thread publishes the link right after it opened and withdraws it
// before it closes; abort() shuts the link's socket down under the same lock,
// so it never touches a link that has been closed. After abort() the owner
// may not open the link again.
class LinkAbort {
public:
    // Owner thread. False when abort() came first: the link is to be closed.
    bool publish(const QSqlDatabase &db);
    void withdraw();
    bool aborted() const;

    // Any thread.
    void abort();

private:
    mutable QMutex m_mutex;
    // The open link's socket (an int or a SOCKET, both fit), -1 for none.
    qintptr m_socket = -1;
    bool m_aborted = false;
};

} // namespace tovirel::db
