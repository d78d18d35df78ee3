/*
 * Answers HTTPS requests on the loopback address with prepared or file-backed bodies, including
 * deliberately slow, silent or endless ones. start() loads the certificate and opens the port;
 * from then on events drive the work, so the owner's thread has to keep its event loop running.
 * onConnection() collects a request up to its blank line and hands the path to answer(), which
 * picks a Route and sends it. A delayed body is written by a timer that is a child of the socket,
 * so the timer goes when the socket does. Routes and folder are looked up per request and may
 * change between requests.
 */
#include "TestHttpsServer.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

namespace tovirel::test {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

TestHttpsServer::TestHttpsServer(QObject *parent) : QObject(parent) {
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this,
            &TestHttpsServer::onConnection);
    connect(&m_server, &QSslServer::errorOccurred, this,
            [this](QSslSocket *, QAbstractSocket::SocketError) { ++failedHandshakes; });
}

// Listening comes last, so that no connection can arrive before the certificate and key are set.
// On failure the cause goes to error, which may be null.
bool TestHttpsServer::start(const QString &certFile, const QString &keyFile, quint16 port,
                            QString *error) {
    QFile keyIn(keyFile);
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certFile, QSsl::Pem);
    if (chain.isEmpty() || !keyIn.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read ") + certFile + QStringLiteral(" or ") + keyFile;
        return false;
    }
    // The algorithm is fixed to EC, which is what TestPki makes for its servers; an RSA key would
    // come out null here and end start().
    const QSslKey key(keyIn.readAll(), QSsl::Ec, QSsl::Pem);
    if (key.isNull()) {
        if (error)
            *error = QStringLiteral("no EC key in ") + keyFile;
        return false;
    }
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificateChain(chain);
    conf.setPrivateKey(key);
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(conf);
    if (!m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), port)) {
        if (error)
            *error = m_server.errorString();
        return false;
    }
    return true;
}

QString TestHttpsServer::baseUrl() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(port());
}

void TestHttpsServer::serveFolder(const QString &folder, int chunkBytes, int chunkIntervalMs) {
    m_folder = folder;
    m_folderChunk = chunkBytes;
    m_folderInterval = chunkIntervalMs;
}

void TestHttpsServer::onConnection() {
    while (QTcpSocket *tcp = m_server.nextPendingConnection()) {
        auto *socket = qobject_cast<QSslSocket *>(tcp);
        if (!socket) {
            tcp->deleteLater();
            continue;
        }
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        auto *buffer = new QByteArray;
        // A request can arrive in several pieces, so its buffer has to outlive this function; it
        // is freed when the socket is destroyed.
        connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
        auto read = [this, socket, buffer] {
            // A blank line already in the buffer means that this request was answered, so later
            // data on the connection is ignored.
            if (buffer->contains("\r\n\r\n"))
                return;
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // "GET /big HTTP/1.1" splits into three words and gives the path "/big"; a first line
            // without a space falls back to "/". The method itself is not checked.
            const QList<QByteArray> words = buffer->left(buffer->indexOf("\r\n")).split(' ');
            const QString path =
                words.size() >= 2 ? QString::fromLatin1(words.at(1)) : QStringLiteral("/");
            requests << path;
            answer(socket, path);
        };
        connect(socket, &QSslSocket::readyRead, this, read);
        // Data that came in before the connect above brings no new signal for it, so it is read at
        // once; otherwise the client could wait for an answer without end.
        if (socket->bytesAvailable() > 0)
            read();
    }
}

void TestHttpsServer::answer(QSslSocket *socket, const QString &path) {
    Route route;
    if (m_routes.contains(path)) {
        route = m_routes.value(path);
    } else if (!m_folder.isEmpty() && !path.contains(QStringLiteral(".."))) {
        QFile file(QDir(m_folder).filePath(path.mid(1)));
        if (file.open(QIODevice::ReadOnly)) {
            route.body = file.readAll();
            route.chunkBytes = m_folderChunk;
            route.chunkIntervalMs = m_folderInterval;
        } else {
            route.status = 404;
        }
    } else {
        route.status = 404;
    }
    // This has to precede the length below: a 403 route without a body becomes "Forbidden" and a
    // newline, announced as 10 bytes.
    if (route.status != 200 && route.body.isEmpty())
        route.body = reasonPhrase(route.status) + '\n';

    // The text starts with its own line break, so that leaving it empty (-2) drops the header
    // without leaving a blank line, which would end the headers early.
    QByteArray length;
    if (route.declaredLength == -1)
        length = "\r\nContent-Length: " + QByteArray::number(route.body.size());
    else if (route.declaredLength >= 0)
        length = "\r\nContent-Length: " + QByteArray::number(route.declaredLength);
    socket->write("HTTP/1.1 " + QByteArray::number(route.status) + ' ' +
                  reasonPhrase(route.status) + "\r\nContent-Type: application/octet-stream" +
                  length + "\r\nConnection: close\r\n\r\n");
    if (route.stall)
        return; // the client's limit ends it
    if (route.endless) {
        // Topped up while little is waiting, so that the server's own memory
        // stays small however long the client goes on reading.
        auto *timer = new QTimer(socket);
        const QPointer<QSslSocket> guard(socket);
        connect(timer, &QTimer::timeout, socket, [guard] {
            static const QByteArray block(64 * 1024, 'E');
            if (!guard || guard->state() != QAbstractSocket::ConnectedState)
                return;
            // Both plain and encrypted bytes still waiting are counted. From empty, eight blocks
            // of 64 KiB reach the 512 KiB mark and the loop stops until the client has read some.
            while (guard->bytesToWrite() + guard->encryptedBytesToWrite() < 512 * 1024)
                guard->write(block);
        });
        timer->start(1);
        return;
    }
    // An empty body also takes this way, whatever the chunk size, so the timer below has at least
    // one byte to send.
    if (route.chunkBytes <= 0 || route.chunkBytes >= route.body.size()) {
        socket->write(route.body);
        socket->disconnectFromHost();
        return;
    }
    auto *timer = new QTimer(socket);
    // The offset is shared because it must survive this function and change from tick to tick,
    // while the lambda's own captures are constant.
    auto offset = std::make_shared<qsizetype>(0);
    const QPointer<QSslSocket> guard(socket);
    connect(timer, &QTimer::timeout, socket, [guard, timer, offset, route] {
        if (!guard)
            return;
        guard->write(route.body.mid(*offset, route.chunkBytes));
        *offset += route.chunkBytes;
        // The last chunk may be short: 1000 bytes in chunks of 300 go out as 300, 300, 300 and
        // 100. The timer stops first, since the socket may stay a while to send what is pending.
        if (*offset >= route.body.size()) {
            timer->stop();
            guard->disconnectFromHost();
        }
    });
    timer->start(route.chunkIntervalMs);
}

} // namespace tovirel::test
