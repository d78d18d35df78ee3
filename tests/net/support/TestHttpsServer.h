#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSslServer>
#include <QString>
#include <QStringList>

namespace tovirel::test {

// A small HTTPS/1.1 server on 127.0.0.1 for tests: answers GET requests from
// a table of paths (and optionally from files under a folder), one request
// per connection, with a Content-Length unless told otherwise. A route can
// trickle its body to make a slow download, stall so that a client runs into
// its limit, announce a length it never sends, or never end.
class TestHttpsServer : public QObject {
    Q_OBJECT
public:
    struct Route {
        int status = 200;
        QByteArray body;
        int chunkBytes = 0;      // 0: the whole body at once
        int chunkIntervalMs = 0; // pause between chunks
        bool stall = false;      // send the headers, then nothing
        // The Content-Length sent: -1 the body's own, -2 none (the body
        // ends when the connection closes).
        qint64 declaredLength = -1;
        // After the headers, body bytes without end, as fast as the client
        // takes them (body and chunks are not used).
        bool endless = false;
    };

    explicit TestHttpsServer(QObject *parent = nullptr);

    // Loads the PEM certificate and key; listens on 127.0.0.1 (port 0 picks one).
    bool start(const QString &certFile, const QString &keyFile, quint16 port = 0,
               QString *error = nullptr);
    quint16 port() const { return m_server.serverPort(); }
    QString baseUrl() const;

    void setRoute(const QString &path, const Route &route) { m_routes.insert(path, route); }
    void removeRoute(const QString &path) { m_routes.remove(path); }
    // Paths not in the table are served from the files under folder, in
    // chunks as given; a missing file gives 404.
    void serveFolder(const QString &folder, int chunkBytes = 0, int chunkIntervalMs = 0);

    // Paths asked for, in order, and TLS handshakes that failed.
    QStringList requests;
    int failedHandshakes = 0;

private:
    void onConnection();
    void answer(QSslSocket *socket, const QString &path);

    QSslServer m_server;
    QHash<QString, Route> m_routes;
    QString m_folder;
    int m_folderChunk = 0;
    int m_folderInterval = 0;
};

// Body of an HTTP status line for a few codes used by the tests.
QByteArray reasonPhrase(int status);

} // namespace tovirel::test
