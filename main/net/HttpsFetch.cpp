/*
 * Downloads one https address at a time, into memory or a caller's sink, under limits on size,
 * total time and silence. start() sets up the request, network signals feed the length checks and
 * the body, and onFinished settles the result and emits finished(). Whichever check stops a
 * transfer first writes m_abortReason and then aborts the reply; a filled reason makes the later
 * handlers stand back and becomes the error text. get() wraps the same path in a local event loop
 * for callers that want to wait.
 */
#include "net/HttpsFetch.h"

#include <QEventLoop>
#include <QFile>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>

namespace tovirel {

HttpsFetch::HttpsFetch(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this)) {
    m_deadline.setSingleShot(true);
    m_idle.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // Set before abort(), which can emit finished() at once, and onFinished reads the reason
        // there.
        m_abortReason = QStringLiteral("Сервер %1 не передал ответ целиком за %2 с")
                            .arg(m_url.toDisplayString())
                            .arg(m_options.timeoutMs / 1000.0);
        if (m_reply)
            m_reply->abort();
    });
    connect(&m_idle, &QTimer::timeout, this, [this] {
        m_abortReason = QStringLiteral("Сервер %1 ничего не передаёт уже %2 с")
                            .arg(m_url.toDisplayString())
                            .arg(m_options.idleTimeoutMs / 1000.0);
        if (m_reply)
            m_reply->abort();
    });
}

HttpsFetch::~HttpsFetch() {
    cancelReply();
}

void HttpsFetch::cancelReply() {
    m_deadline.stop();
    m_idle.stop();
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        // Disconnected before abort(), so that the finished() it emits does not reach onFinished
        // and report a cancelled fetch.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void HttpsFetch::fail(const QString &error) {
    // Reported through the event loop, so that finished() never fires
    // before start() has returned.
    m_result.ok = false;
    m_result.body.clear();
    m_result.error = error;
    // get() relies on this delay: a finished() sent from inside start() would call quit() before
    // loop.exec() runs, and the loop would then wait with nothing left to end it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_running = false;
            emit finished();
        },
        Qt::QueuedConnection);
}

void HttpsFetch::start(const QUrl &url, const FetchOptions &options) {
    // A fetch still under way is dropped without a finished() of its own.
    cancelReply();
    m_url = url;
    m_options = options;
    m_result = FetchResult();
    m_abortReason.clear();
    m_running = true;

    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        fail(QStringLiteral("Адрес не https: \"%1\"").arg(url.toDisplayString()));
        return;
    }

    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!options.caFile.isEmpty()) {
        QFile file(options.caFile);
        if (!file.open(QIODevice::ReadOnly)) {
            fail(QStringLiteral("Не удаётся прочитать файл сертификатов %1: %2")
                     .arg(options.caFile, file.errorString()));
            return;
        }
        const QList<QSslCertificate> anchors = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
        if (anchors.isEmpty()) {
            fail(QStringLiteral("В файле %1 нет сертификата PEM").arg(options.caFile));
            return;
        }
        // Adds to the system's certificates instead of replacing them, so servers they already
        // vouch for are still accepted.
        ssl.addCaCertificates(anchors);
    }

    QNetworkRequest request(url);
    request.setSslConfiguration(ssl);
    // Redirects may move between hosts but never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setMaximumRedirectsAllowed(5);

    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &HttpsFetch::checkDeclaredLength);
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpsFetch::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // Progress counts as activity, so each report starts the silence period afresh.
        if (m_options.idleTimeoutMs > 0)
            m_idle.start(m_options.idleTimeoutMs);
        emit progress(received, total);
    });
    connect(m_reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError> &errors) {
        // Not ignored: the reply fails. Keep the reason for the user.
        QStringList texts;
        for (const QSslError &e : errors)
            texts << e.errorString();
        // Kept because onFinished prefers this text to the reply's own error.
        m_abortReason = QStringLiteral("Сервер %1 не прошёл проверку сертификата: %2")
                            .arg(m_url.host(), texts.join(QLatin1String("; ")));
    });
    connect(m_reply, &QNetworkReply::finished, this, &HttpsFetch::onFinished);
    // Runs once for the whole fetch, redirects included, and arriving data does not extend it;
    // m_idle is the one that restarts. Zero or less leaves a timer off.
    if (options.timeoutMs > 0)
        m_deadline.start(options.timeoutMs);
    if (options.idleTimeoutMs > 0)
        m_idle.start(options.idleTimeoutMs);
}

// A length the server announces beyond the limit is refused before a byte
// of the body is taken, however slowly it would come.
void HttpsFetch::checkDeclaredLength() {
    if (!m_reply || m_options.maxBytes <= 0 || !m_abortReason.isEmpty())
        return;
    const QVariant declared = m_reply->header(QNetworkRequest::ContentLengthHeader);
    bool ok = false;
    const qint64 length = declared.toLongLong(&ok);
    // A missing length passes, and the running count in onReadyRead then enforces the limit. With
    // maxBytes at 1000, a declared 1000 is accepted and 1001 refused.
    if (!declared.isValid() || !ok || length <= m_options.maxBytes)
        return;
    m_abortReason = QStringLiteral("Сервер %1 объявил ответ в %2 байт, больше допустимых %3")
                        .arg(m_url.toDisplayString())
                        .arg(length)
                        .arg(m_options.maxBytes);
    m_reply->abort();
}

void HttpsFetch::onReadyRead() {
    if (!m_reply || !m_abortReason.isEmpty())
        return;
    if (m_options.idleTimeoutMs > 0)
        m_idle.start(m_options.idleTimeoutMs);
    const QByteArray chunk = m_reply->readAll();
    // Counts bytes sent to the sink too, whose fetches leave body empty. The chunk that crosses
    // the limit is counted but neither stored nor written.
    m_result.bytes += chunk.size();
    if (m_options.maxBytes > 0 && m_result.bytes > m_options.maxBytes) {
        m_abortReason = QStringLiteral("Ответ %1 длиннее %2 байт")
                            .arg(m_url.toDisplayString())
                            .arg(m_options.maxBytes);
        m_reply->abort();
        return;
    }
    if (!m_options.sink) {
        m_result.body += chunk;
    } else if (m_options.sink->write(chunk) != chunk.size()) {
        // A short write counts as a failure, since the rest of the chunk would be missing from the
        // sink.
        m_abortReason =
            QStringLiteral("Не удаётся записать загрузку: %1").arg(m_options.sink->errorString());
        m_reply->abort();
    }
}

void HttpsFetch::onFinished() {
    QNetworkReply *reply = m_reply;
    // cancelReply may already have let go of the reply.
    if (!reply)
        return;
    // Data can still be buffered when the reply finishes, so the last part is checked and taken
    // here. The timers are stopped afterwards because onReadyRead restarts m_idle.
    if (m_abortReason.isEmpty()) {
        checkDeclaredLength();
        onReadyRead();
    }
    m_reply = nullptr;
    m_deadline.stop();
    m_idle.stop();
    reply->disconnect(this);
    // Deleted later because this runs inside the reply's own signal.
    reply->deleteLater();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // 0 stands for no HTTP answer at all, as when the host is not found.
    m_result.httpStatus = status.isValid() ? status.toInt() : 0;
    const QString reason =
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();

    // The order picks the most telling message. An abort of ours would otherwise read as a plain
    // cancellation, and a 404 also sets reply->error(), so the status is tested before it. A
    // connection lost after a 200 gets to the third branch.
    if (!m_abortReason.isEmpty()) {
        m_result.error = m_abortReason;
    } else if (m_result.httpStatus != 0 &&
               (m_result.httpStatus < 200 || m_result.httpStatus > 299)) {
        m_result.error = QStringLiteral("Сервер ответил %1 %2 на запрос %3")
                             .arg(m_result.httpStatus)
                             .arg(reason, m_url.toDisplayString());
    } else if (reply->error() != QNetworkReply::NoError) {
        m_result.error = QStringLiteral("Загрузка %1 не удалась: %2")
                             .arg(m_url.toDisplayString(), reply->errorString());
    } else if (m_result.httpStatus == 0) {
        m_result.error = QStringLiteral("Нет ответа HTTP от %1").arg(m_url.toDisplayString());
    }
    m_result.ok = m_result.error.isEmpty();
    // A partial body is not handed out, but bytes keeps its count and what the sink has received
    // stays there.
    if (!m_result.ok)
        m_result.body.clear();
    // Cleared before the signal, so a slot that starts the next fetch does not have its running
    // state overwritten.
    m_running = false;
    emit finished();
}

FetchResult HttpsFetch::get(const QUrl &url, const FetchOptions &options) {
    HttpsFetch fetch;
    QEventLoop loop;
    connect(&fetch, &HttpsFetch::finished, &loop, &QEventLoop::quit);
    fetch.start(url, options);
    // Other events of this thread are still handled while get() waits, so its caller can be
    // re-entered.
    loop.exec();
    return fetch.result();
}

} // namespace tovirel
