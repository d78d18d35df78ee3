// The update check of the real program against a loopback HTTPS server with
// a CA made at test time and trusted through [Update] caFile. A newer
// version starts the program's updater (a stand-in that records its start)
// and ends Tovirel, once a day; anything else lets it run on.
#include "E2eProgram.h"

#include "TestHttpsServer.h"
#include "TestPki.h"

#include <QTcpServer>

using namespace tovirel::e2e;
using tovirel::test::TestHttpsServer;
using tovirel::test::TestPki;

namespace {

const QString kVersionPath = QStringLiteral("/Files/tovirel/version");

// Records its start (folder and arguments) and ends.
const QByteArray kStandIn = "#!/bin/sh\n"
                            "d=$(dirname \"$0\")\n"
                            "{ pwd; echo \"args:$#\"; } > \"$d/update-started.tmp\"\n"
                            "mv \"$d/update-started.tmp\" \"$d/update-started\"\n";

} // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT

    QTemporaryDir m_pkiDir;
    TestPki m_pki;

    // A program folder whose Config.ini names server (and the test CA).
    void prepare(E2eProgram &prog, const QString &server) {
        QFile standIn(prog.filePath("update"));
        QVERIFY(standIn.open(QIODevice::WriteOnly));
        standIn.write(kStandIn);
        standIn.close();
        QVERIFY(standIn.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Any well-formed key: without one there is nothing the updater could
        // install, so nothing is handed over.
        prog.writeConfig({{"Apteka", "number", "5"},
                          {"Update", "server", server},
                          {"Update", "caFile", m_pki.caCert},
                          {"Update", "publicKey",
                           QString::fromLatin1(QByteArray(32, '\x33').toBase64())}});
    }

private slots:
    void initTestCase() {
        TOVIREL_REQUIRE_DISPLAY();
        QVERIFY(m_pkiDir.isValid());
        QString error;
        m_pki = TestPki::create(m_pkiDir.path(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void newerVersionStartsTheUpdaterAndEnds() {
        TestHttpsServer server;
        QString error;
        QVERIFY2(server.start(m_pki.serverCert, m_pki.serverKey, 0, &error), qPrintable(error));
        server.setRoute(kVersionPath, {200, "1.51\r\n"});
        E2eProgram prog;
        prepare(prog, server.baseUrl());

        QVERIFY2(prog.start(), prog.why());
        // The test's own event loop serves the request while it waits.
        QTRY_VERIFY_WITH_TIMEOUT(!prog.isRunning(), 30000);
        QCOMPARE(prog.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.requests, QStringList({kVersionPath}));
        const QString marker = prog.filePath("update-started");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
        QFile f(marker);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines, QStringList({QDir(prog.dir()).canonicalPath(), "args:0"}));

        // Started again the same day (as the updater does when the update
        // fails): it runs on instead of handing over to that version again.
        QVERIFY(QFile::remove(marker));
        QVERIFY2(prog.start(), prog.why());
        QVERIFY2(prog.waitForLock(), prog.why());
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 2, 15000);
        QTest::qWait(1500);
        QCOMPARE(prog.process().state(), QProcess::Running);
        QVERIFY(!QFile::exists(marker));
    }

    // Without a key the updater could only refuse the download: the program
    // runs on, and the updater is not started.
    void withoutAKeyItRunsOn() {
        TestHttpsServer server;
        QString error;
        QVERIFY2(server.start(m_pki.serverCert, m_pki.serverKey, 0, &error), qPrintable(error));
        server.setRoute(kVersionPath, {200, "1.51\r\n"});
        E2eProgram prog;
        prepare(prog, server.baseUrl());
        prog.writeConfig({{"Update", "publicKey", ""}});
        QVERIFY2(prog.start(), prog.why());
        QVERIFY2(prog.waitForLock(), prog.why());
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 15000);
        QTest::qWait(1500);
        QCOMPARE(prog.process().state(), QProcess::Running);
        QVERIFY(!QFile::exists(prog.filePath("update-started")));
    }

    void otherAnswersLetItRunOn_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("same version") << "1.50";
        QTest::newRow("older version") << "1.49";
        QTest::newRow("not found") << "404";
        QTest::newRow("closed port") << "closed";
        QTest::newRow("certificate for another host") << "wronghost";
    }
    void otherAnswersLetItRunOn() {
        QFETCH(QString, kind);
        TestHttpsServer server;
        QString error;
        const bool wrongHost = kind == "wronghost";
        QVERIFY2(server.start(wrongHost ? m_pki.wrongHostCert : m_pki.serverCert,
                              wrongHost ? m_pki.wrongHostKey : m_pki.serverKey, 0, &error),
                 qPrintable(error));
        QString base = server.baseUrl();
        // Where the answer must not count, it names a newer version, so that
        // counting it anyway would show as an update.
        if (kind == "404") {
            server.setRoute(kVersionPath, {404, "1.51"});
        } else if (kind == "closed") {
            // A port that was just free and that nothing listens on.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            base = QStringLiteral("https://127.0.0.1:%1").arg(probe.serverPort());
            probe.close();
        } else if (wrongHost) {
            server.setRoute(kVersionPath, {200, "1.51"});
        } else {
            server.setRoute(kVersionPath, {200, kind.toUtf8()});
        }

        E2eProgram prog;
        prepare(prog, base);
        QVERIFY2(prog.start(), prog.why());
        QVERIFY2(prog.waitForLock(), prog.why());
        if (kind == "closed") {
            QTest::qWait(2000);
        } else {
            // The check has reached the server; then give the answer time to
            // end the program, which it must not.
            QTRY_VERIFY_WITH_TIMEOUT(!server.requests.isEmpty() || server.failedHandshakes > 0,
                                     15000);
            QTest::qWait(1500);
        }
        if (wrongHost) {
            QVERIFY(server.requests.isEmpty());
            QVERIFY(server.failedHandshakes > 0);
        }
        QCOMPARE(prog.process().state(), QProcess::Running);
        QVERIFY(!QFile::exists(prog.filePath("update-started")));
        prog.kill();
        QCOMPARE(prog.output().contains("update"), false);
    }
};

QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "test_e2e_update_check.moc"
