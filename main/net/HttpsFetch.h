#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

namespace tovirel {

struct FetchOptions {
    // A PEM file of extra trust anchors, added to the system's; empty for
    // none. A file that cannot be read or holds no certificate fails the
    // request rather than silently falling back to the system's anchors.
    QString caFile;
    // Limit on the whole request, in milliseconds; 0 means none.
    int timeoutMs = 0;
    // Limit on a silence of the server (no bytes arriving); 0 means none.
    int idleTimeoutMs = 30000;
    // Largest body accepted; a longer one fails the request, and so does a
    // declared Content-Length above it, before any of the body is read.
    // 0 means none.
    qint64 maxBytes = 0;
    // Where the body goes as it arrives, instead of into FetchResult::body;
    // not owned, open for writing. A write that fails fails the request.
    QIODevice *sink = nullptr;
};

struct FetchResult {
    bool ok = false;
    QByteArray body;    // the whole response body when ok and there is no sink
    qint64 bytes = 0;   // body bytes received (and written to the sink)
    int httpStatus = 0; // 0 when no HTTP answer arrived
    QString error;      // one line for the user when not ok
};

// One HTTPS GET into memory or onto a device. Only https: addresses are accepted; the
// server's certificate chain and host name are always verified (there is
// deliberately no switch to turn that off), and any TLS error fails the
// request. An HTTP status outside 2xx fails it too.
//
// Asynchronous use: connect to progress() and finished(), call start(),
// read result() after finished(). finished() is always emitted exactly once
// per start(), from the event loop (never from inside start()).
class HttpsFetch : public QObject {
    Q_OBJECT
public:
    explicit HttpsFetch(QObject *parent = nullptr);
    ~HttpsFetch() override;

    // Starts a request; a request still running is aborted first (without
    // emitting finished() for it).
    void start(const QUrl &url, const FetchOptions &options);
    bool isRunning() const { return m_running; }
    const FetchResult &result() const { return m_result; }

    // Blocking form for start-up code: runs a local event loop until the
    // request ends.
    static FetchResult get(const QUrl &url, const FetchOptions &options);

signals:
    // received bytes so far and the expected total (-1 while unknown).
    void progress(qint64 received, qint64 total);
    void finished();

private:
    void fail(const QString &error);
    void onReadyRead();
    void checkDeclaredLength();
    void onFinished();
    void cancelReply();

    QNetworkAccessManager *m_manager;
    QPointer<QNetworkReply> m_reply;
    QTimer m_deadline;
    QTimer m_idle;
    FetchOptions m_options;
    FetchResult m_result;
    QUrl m_url;
    bool m_running = false;
    QString m_abortReason;
};

} // namespace tovirel
