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
    // The driver names the type by its struct (st_mysql*) or by its typedef.
    const QByteArrayView type(handle.metaType().name());
    void *const mysql = type == "st_mysql*" || type == "MYSQL*"
                            ? *static_cast<void *const *>(handle.constData())
                            : nullptr;
    // Asked here, on the thread that owns the link: abort() then touches the
    // socket alone, never the client library's state another thread is using.
    const GetSocket getSocket = mysql ? socketLookUp() : nullptr;
    const Socket socket = getSocket ? getSocket(mysql) : kNoSocket;
    QMutexLocker lock(&m_mutex);
    if (m_aborted)
        return false;
    m_socket = static_cast<qintptr>(socket);
    return true;
}

void LinkAbort::withdraw() {
    QMutexLocker lock(&m_mutex);
    m_socket = static_cast<qintptr>(kNoSocket);
}

bool LinkAbort::aborted() const {
    QMutexLocker lock(&m_mutex);
    return m_aborted;
}

void LinkAbort::abort() {
    QMutexLocker lock(&m_mutex);
    m_aborted = true;
    // The waiting read returns at once, and the statement fails as on a lost link.
    if (m_socket != static_cast<qintptr>(kNoSocket))
        shutDown(static_cast<Socket>(m_socket));
}

} // namespace tovirel::db
