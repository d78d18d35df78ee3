#include "database/LinkAbort.h"

#include <QLibrary>
#include <QList>
#include <QMutexLocker>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace tovirel::db {

namespace {

#ifdef Q_OS_WIN
using Socket = SOCKET;
const Socket kNoSocket = INVALID_SOCKET;
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
#endif

// The client library's own answer to "which socket does this link use",
// looked up in the library that Qt's driver has loaded already. A library
// without it leaves the link to its time-outs.
using GetSocket = Socket (*)(void *mysql);

GetSocket socketLookUp() {
    static const GetSocket lookUp = [] {
#ifdef Q_OS_WIN
        const QList<QPair<QString, int>> names = {{QStringLiteral("libmariadb"), -1},
                                                  {QStringLiteral("libmysql"), -1}};
#else
        const QList<QPair<QString, int>> names = {{QStringLiteral("mariadb"), 3}};
#endif
        for (const auto &[name, version] : names) {
            QLibrary library(name, version);
            if (auto f = reinterpret_cast<GetSocket>(library.resolve("mysql_get_socket")))
                return f;
        }
        return GetSocket(nullptr);
    }();
    return lookUp;
}

void shutDown(Socket socket) {
#ifdef Q_OS_WIN
    ::shutdown(socket, SD_BOTH);
#else
    ::shutdown(socket, SHUT_RDWR);
#endif
}

} // namespace

bool LinkAbort::publish(const QSqlDatabase &db) {
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    QMutexLocker lock(&m_mutex);
    if (m_aborted)
        return false;
    // The driver names the type by its struct (st_mysql*) or by its typedef.
    const QByteArrayView type(handle.metaType().name());
    m_handle = type == "st_mysql*" || type == "MYSQL*"
                   ? *static_cast<void *const *>(handle.constData())
                   : nullptr;
    return true;
}

void LinkAbort::withdraw() {
    QMutexLocker lock(&m_mutex);
    m_handle = nullptr;
}

bool LinkAbort::aborted() const {
    QMutexLocker lock(&m_mutex);
    return m_aborted;
}

void LinkAbort::abort() {
    // Outside the lock: the first look-up loads a library.
    const GetSocket getSocket = socketLookUp();
    QMutexLocker lock(&m_mutex);
    m_aborted = true;
    if (!m_handle || !getSocket)
        return;
    // The waiting read returns at once, and the statement fails as on a lost link.
    const Socket socket = getSocket(m_handle);
    if (socket != kNoSocket)
        shutDown(socket);
}

} // namespace tovirel::db
