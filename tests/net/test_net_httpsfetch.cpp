/*
 * Runs HttpsFetch against real TLS servers on the loopback address and checks its results,
 * progress, limits and error texts. initTestCase() makes the certificates, starts two servers and
 * fills their routes, and the tests then pick a path for the behaviour they need. Client and
 * servers share one thread, so an answer can come only while events are processed, in a spy's
 * wait() or inside HttpsFetch::get(). Failure tests look for a part of the error text, since that
 * tells which of several possible causes ended the request.
 */
#include "TestHttpsServer.h"
#include "TestPki.h"
#include "net/HttpsFetch.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace tovirel;

class TestHttpsFetch : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Paths into m_dir. They are filled in by initTestCase(), so trusting() and the data functions
    // give usable values only after it.
    test::TestPki m_pki;
    test::TestHttpsServer m_server;
    // Has a certificate from the same CA but for another host name, so that the name is the only
    // thing wrong with it.
    test::TestHttpsServer m_wrongHost;
    quint16 m_closedPort = 0;

    // The common starting point: the test CA is accepted and a request may take 20 s. Tests change
    // single fields of the copy they get.
    FetchOptions trusting() const {
        FetchOptions o;
        o.caFile = m_pki.caCert;
        o.timeoutMs = 20000;
        return o;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QString error;
        m_pki = test::TestPki::create(m_dir.path(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(m_server.start(m_pki.serverCert, m_pki.serverKey, 0, &error), qPrintable(error));
        QVERIFY2(m_wrongHost.start(m_pki.wrongHostCert, m_pki.wrongHostKey, 0, &error),
                 qPrintable(error));
        // Listening without a port number lets the system choose a free one. After the close
        // nothing listens there, so a connection to it should be refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
        m_closedPort = probe.serverPort();
        probe.close();

        // Each byte can be worked out again from its index alone, so a test can check one deep
        // inside the body without keeping a copy.
        QByteArray big(1024 * 1024, '\0');
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = char((i * 7919) >> 3);
        // Paced so that the transfer lasts at least 0.4 s: the reply reports
        // progress at most every 100 ms or so.
        m_server.setRoute("/big", {200, big, 32 * 1024, 12, false});
        // The values follow the order of Route's fields: status, body, chunk size, interval,
        // stall, declared length, endless. Fields left out keep their defaults, here the body's
        // own length and a body that ends.
        m_server.setRoute("/small", {200, "1.51\n", 0, 0, false});
        m_server.setRoute("/stall", {200, QByteArray(1000, 'x'), 0, 0, true});
        m_server.setRoute("/forbidden", {403, {}, 0, 0, false});
        m_wrongHost.setRoute("/small", {200, "1.51\n", 0, 0, false});
        // With -2 no length is announced, so a client can notice the excess only by counting what
        // arrives. The next route differs in announcing 50,000,000,000 bytes beforehand.
        m_server.setRoute("/endless", {200, {}, 0, 0, false, -2, true});
        m_server.setRoute("/huge", {200, {}, 0, 0, false, 50'000'000'000, true});
        // One byte in 100 ms, far longer than any limit here.
        m_server.setRoute("/drip", {200, QByteArray(1000, 'd'), 1, 100, false});
    }

    // A whole body arrives in memory, with progress up to the full size.
    void downloadsWithProgress() {
        HttpsFetch fetch;
        // The spies are connected before start(), so that no signal can be missed.
        QSignalSpy progress(&fetch, &HttpsFetch::progress);
        QSignalSpy finished(&fetch, &HttpsFetch::finished);
        fetch.start(QUrl(m_server.baseUrl() + "/big"), trusting());
        QVERIFY(fetch.isRunning());
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.count(), 1);
        const FetchResult &r = fetch.result();
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.httpStatus, 200);
        QCOMPARE(r.body.size(), 1024 * 1024);
        // For index 123457 the product is 977655983; shifted right by 3 it is 122206997, whose low
        // byte is 21.
        QCOMPARE(r.body.at(123457), char((123457 * 7919) >> 3));
        QVERIFY(progress.count() > 2); // reported along the way, not only at the end
        // The first report must show less than the full size, or progress would be no more than a
        // notice of the end. The last one must give the full size as both received and total.
        QVERIFY(progress.first().at(0).toLongLong() < r.body.size());
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(r.body.size()));
        QCOMPARE(progress.last().at(1).toLongLong(), qint64(r.body.size()));
        QVERIFY(!fetch.isRunning());
    }

    // The server lives in this same thread, so get() has to process events while it blocks;
    // otherwise the request would never be answered.
    void blockingGet() {
        const FetchResult r = HttpsFetch::get(QUrl(m_server.baseUrl() + "/small"), trusting());
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.body, QByteArray("1.51\n"));
    }

    // A status of 0 stands for requests that ended before any HTTP answer: bad address, refused
    // connection or failed TLS. Rows with 200 got their headers and were ended by the size limit.
    void failures_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("errorPart");
        const QString ok = m_server.baseUrl();
        const QString ca = m_pki.caCert;
        QTest::newRow("404") << ok + "/missing" << ca << 0 << 404 << "404";
        QTest::newRow("403") << ok + "/forbidden" << ca << 0 << 403 << "403";
        QTest::newRow("closed port")
            << QStringLiteral("https://127.0.0.1:%1/small").arg(m_closedPort) << ca << 0 << 0
            << "refused";
        QTest::newRow("certificate for another host")
            << m_wrongHost.baseUrl() + "/small" << ca << 0 << 0 << "host name";
        QTest::newRow("CA not trusted") << ok + "/small" << QString() << 0 << 0 << "certificate";
        QTest::newRow("CA file missing")
            << ok + "/small" << m_dir.filePath("nothing.pem") << 0 << 0 << "nothing.pem";
        // The file exists and is PEM, but holds a private key, so it takes a different error from
        // the missing file above.
        QTest::newRow("CA file without certificate")
            << ok + "/small" << m_pki.signingKey << 0 << 0 << "нет сертификата PEM";
        // A TLS server listens on this very port, yet the scheme alone must lead to the refusal.
        QTest::newRow("plain http")
            << QStringLiteral("http://127.0.0.1:%1/small").arg(m_server.port()) << ca << 0 << 0
            << "https";
        QTest::newRow("no address") << QString() << ca << 0 << 0 << "https";
        // The body announces 1048576 bytes against a limit of 4096.
        QTest::newRow("declared longer than allowed")
            << ok + "/big" << ca << 4096 << 200 << "объявил";
        QTest::newRow("endless body") << ok + "/endless" << ca << 1024 * 1024 << 200 << "длиннее";

        // 50,000,000,000 does not fit in 32 bits, so finding the exact number in the error also
        // shows that the length was not cut short.
        QTest::newRow("a length beyond the limit")
            << ok + "/huge" << ca << 1024 * 1024 << 200 << "50000000000";
    }
    void failures() {
        QFETCH(QString, url);
        QFETCH(QString, caFile);
        QFETCH(int, maxBytes);
        QFETCH(int, status);
        QFETCH(QString, errorPart);
        FetchOptions o = trusting();
        o.caFile = caFile;
        o.maxBytes = maxBytes;
        HttpsFetch fetch;
        QSignalSpy finished(&fetch, &HttpsFetch::finished);
        fetch.start(QUrl(url), o);
        // Holds for addresses refused outright as well. A signal sent from inside start() would
        // come before wait() begins, and wait() would then run to its time limit.
        QCOMPARE(finished.count(), 0); // never from inside start()
        QVERIFY(finished.wait(20000));
        // Leaves time for a mistaken second finished() to arrive before the count is checked.
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
        const FetchResult &r = fetch.result();
        QVERIFY(!r.ok);
        // A failed request must not hand out a partial body, even if bytes had come in before the
        // limit ended it.
        QVERIFY(r.body.isEmpty());
        QCOMPARE(r.httpStatus, status);
        QVERIFY2(r.error.contains(errorPart, Qt::CaseInsensitive), qPrintable(r.error));
    }

    // With a sink the body goes there as it comes and nothing of it is
    // kept; a sink that takes nothing ends the request.
    void intoASink() {
        QTemporaryDir dir;
        QFile file(dir.filePath("download"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        FetchOptions o = trusting();
        // The options hold only a pointer, so the file must stay open and alive until get()
        // returns.
        o.sink = &file;
        o.maxBytes = 1024 * 1024; // exactly the body's size is still allowed
        FetchResult r = HttpsFetch::get(QUrl(m_server.baseUrl() + "/big"), o);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(r.body.isEmpty());
        QCOMPARE(r.bytes, qint64(1024 * 1024));
        // Closing writes out what is still buffered, so that reading the file again sees the whole
        // body.
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QCOMPARE(written.size(), 1024 * 1024);
        QCOMPARE(written.at(123457), char((123457 * 7919) >> 3));
        file.close();

        // The options still point to this file, now opened for reading only, so the first write
        // fails and must end the request with an error.
        QVERIFY(file.open(QIODevice::ReadOnly)); // cannot be written
        r = HttpsFetch::get(QUrl(m_server.baseUrl() + "/big"), o);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains("Не удаётся записать"), qPrintable(r.error));
    }

    // The declared length is refused before the body: with a body that never
    // comes, only the header can have ended it.
    void declaredLengthRefusedAtOnce() {
        test::TestHttpsServer silent;
        QString error;
        QVERIFY2(silent.start(m_pki.serverCert, m_pki.serverKey, 0, &error), qPrintable(error));
        // The headers announce the huge length and then nothing follows, as stall is set.
        silent.setRoute("/huge", {200, {}, 0, 0, true, 50'000'000'000, false});
        FetchOptions o = trusting();
        o.maxBytes = 1024 * 1024;
        // With the idle limit off, only the total limit of 20 s could end the request otherwise,
        // and its error text is a different one. Zero received bytes confirm that the header was
        // enough.
        o.idleTimeoutMs = 0;
        o.timeoutMs = 20000;
        const FetchResult r = HttpsFetch::get(QUrl(silent.baseUrl() + "/huge"), o);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains("объявил ответ в 50000000000 байт"), qPrintable(r.error));
        QCOMPARE(r.bytes, qint64(0));
    }

    // A body that keeps coming, a byte at a time, ends at the total time.
    void slowDripEndsAtTheTotalTime() {
        FetchOptions o = trusting();
        // At one byte in 100 ms, about 8 of the 1000 bytes can arrive in 800 ms. The idle limit of
        // 30 s is far above the gap between bytes, so it cannot be the cause.
        o.timeoutMs = 800;
        o.idleTimeoutMs = 30000;
        const FetchResult r = HttpsFetch::get(QUrl(m_server.baseUrl() + "/drip"), o);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains("целиком за 0.8 с"), qPrintable(r.error));
        // The two bounds show that the body had begun and was cut off before its end.
        QVERIFY(r.bytes > 0);
        QVERIFY(r.bytes < 1000);
    }

    // A server that stops sending runs into the limits.
    void limits() {
        FetchOptions idle = trusting();
        // Each half switches one limit off with 0 and sets the other to 300 ms, so that the error
        // text proves which of them ended the request.
        idle.timeoutMs = 0;
        idle.idleTimeoutMs = 300;
        FetchResult r = HttpsFetch::get(QUrl(m_server.baseUrl() + "/stall"), idle);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains("ничего не передаёт"), qPrintable(r.error));

        FetchOptions total = trusting();
        total.timeoutMs = 300;
        total.idleTimeoutMs = 0;
        r = HttpsFetch::get(QUrl(m_server.baseUrl() + "/stall"), total);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains("целиком за"), qPrintable(r.error));
    }

    // A second start abandons the first without a finished() for it.
    void restart() {
        HttpsFetch fetch;
        QSignalSpy finished(&fetch, &HttpsFetch::finished);
        fetch.start(QUrl(m_server.baseUrl() + "/big"), trusting());
        // No events are processed between the two calls, so the first request is dropped before it
        // can have received anything.
        fetch.start(QUrl(m_server.baseUrl() + "/small"), trusting());
        QVERIFY(finished.wait(20000));
        // Gives a late signal from the dropped request a chance to show up in the count.
        QTest::qWait(100);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(fetch.result().body, QByteArray("1.51\n"));
    }
};

QTEST_GUILESS_MAIN(TestHttpsFetch)
#include "test_net_httpsfetch.moc"
