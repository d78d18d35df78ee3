// A loopback TCP proxy in front of the central server that can stop
// forwarding, as a server stopped by SIGSTOP does: the connections stay
// established, what is sent waits in the sockets' buffers and no answer
// comes; a new connection is accepted by the system and never answered.
// resume() forwards everything that waited. It runs on the event loop of
// the thread that made it (the test's, which QTRY_… and qWait turn);
// StallingProxyThread runs one on a thread of its own.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <memory>

namespace tovirel::test {

class StallingProxy : public QObject {
public:
    StallingProxy(const QString &host, int port) : m_host(host), m_port(port) {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection())
                take(client);
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    int port() const { return m_server.serverPort(); }

    void stall() { m_stalled = true; }
    void resume() {
        m_stalled = false;
        for (Pair &p : m_pairs) {
            if (p.client && !p.upstream)
                openUpstream(p);
            pump(p);
        }
    }
    // Connections taken since the start, open or not.
    int connections() const { return int(m_pairs.size()); }

private:
    struct Pair {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> upstream;
    };

    void take(QTcpSocket *client) {
        client->setParent(this);
        m_pairs.append({client, nullptr});
        const qsizetype index = m_pairs.size() - 1;
        connect(client, &QTcpSocket::readyRead, this, [this, index] { pump(m_pairs[index]); });
        connect(client, &QTcpSocket::disconnected, this, [this, index] {
            Pair &p = m_pairs[index];
            if (p.upstream)
                p.upstream->disconnectFromHost();
        });
        if (!m_stalled)
            openUpstream(m_pairs[index]);
    }
    void openUpstream(Pair &p) {
        auto *up = new QTcpSocket(this);
        p.upstream = up;
        const qsizetype index = &p - m_pairs.data();
        connect(up, &QTcpSocket::readyRead, this, [this, index] { pump(m_pairs[index]); });
        connect(up, &QTcpSocket::connected, this, [this, index] { pump(m_pairs[index]); });
        connect(up, &QTcpSocket::disconnected, this, [this, index] {
            Pair &q = m_pairs[index];
            if (q.client)
                q.client->disconnectFromHost();
        });
        up->connectToHost(m_host, quint16(m_port));
    }
    // Both ways, unless stalled: then the bytes stay where they are.
    void pump(Pair &p) {
        if (m_stalled || !p.client || !p.upstream ||
            p.upstream->state() != QAbstractSocket::ConnectedState)
            return;
        if (p.client->bytesAvailable())
            p.upstream->write(p.client->readAll());
        if (p.upstream->bytesAvailable())
            p.client->write(p.upstream->readAll());
    }

    QTcpServer m_server;
    QString m_host;
    int m_port;
    bool m_stalled = false;
    QList<Pair> m_pairs;
};

// A proxy on a thread of its own, for a widget test whose program talks to
// the server on the test's thread as well (a dialog's list, a window's own
// statement): the proxy forwards while that thread waits, and a statement
// that waits on the test's thread while the proxy is stalled holds it
// there, as a hung server would.
class StallingProxyThread {
public:
    StallingProxyThread(const QString &host, int port) {
        m_thread.setObjectName(QStringLiteral("stalling proxy"));
        m_thread.start();
        m_home = std::make_unique<QObject>();
        m_home->moveToThread(&m_thread);
        on([&] {
            m_proxy = new StallingProxy(host, port);
            m_listening = m_proxy->listen();
            m_port = m_proxy->port();
        });
    }
    ~StallingProxyThread() {
        on([this] {
            delete m_proxy;
            m_proxy = nullptr;
        });
        m_thread.quit();
        m_thread.wait();
        // Its thread has ended: it may go from here.
        m_home.reset();
    }
    StallingProxyThread(const StallingProxyThread &) = delete;
    StallingProxyThread &operator=(const StallingProxyThread &) = delete;

    bool listening() const { return m_listening; }
    int port() const { return m_port; }
    void stall() {
        on([this] { m_proxy->stall(); });
    }
    void resume() {
        on([this] { m_proxy->resume(); });
    }
    // Connections taken since the start, open or not.
    int connections() {
        int n = 0;
        on([&] { n = m_proxy->connections(); });
        return n;
    }

private:
    template <class F> void on(F f) {
        QMetaObject::invokeMethod(m_home.get(), f, Qt::BlockingQueuedConnection);
    }

    QThread m_thread;
    std::unique_ptr<QObject> m_home;
    StallingProxy *m_proxy = nullptr;
    bool m_listening = false;
    int m_port = 0;
};

} // namespace tovirel::test
