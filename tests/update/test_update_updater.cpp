// The updater's window against a real HTTPS server on loopback, in a real
// folder, with stand-in main programs (shell scripts that record their
// start). Message boxes are captured instead of shown.
#include "net/HttpsFetch.h"
#include "ui/Look.h"
#include "ui/MessageBoxes.h"
#include "ReadOnlyFolder.h"
#include "TestHttpsServer.h"
#include "TestPki.h"
#include "Unit2.h"
#include "net/HttpsFetch.h"
#include "net/UpdateSettings.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <optional>

using namespace tovirel;

using State = QMap<QString, QByteArray>;

namespace {

const QString kExe = kMainExecutableName;
const QString kBak = kMainExecutableName + QStringLiteral(".bak");
const QString kUp = kMainExecutableName + QStringLiteral(".up");
const QByteArray kDirMark = "<directory>";

// A main program that only notes that it was started, and which one. The
// note goes beside the program folder, so that the folder itself shows only
// what the updater did (and the note can be written when the folder cannot).
QByteArray standIn(const char *version) {
    return QByteArray("#!/bin/sh\necho ") + version + " >> \"$(dirname \"$0\").started.log\"\n";
}

QString startedLog(const QString &folder) {
    return folder + QStringLiteral(".started.log");
}

State snapshot(const QString &folder) {
    State state;
    for (const QFileInfo &info :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QFile f(info.filePath());
        state.insert(info.fileName(),
                     info.isDir() ? kDirMark : (f.open(QIODevice::ReadOnly) ? f.readAll() : "?"));
    }
    return state;
}

QByteArray readFile(const QString &name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestUpdater : public QObject {
    Q_OBJECT
    QTemporaryDir m_keys;
    test::TestPki m_pki;
    test::TestHttpsServer m_server;
    test::TestHttpsServer m_wrongHost;
    QString m_publicKey;
    quint16 m_closedPort = 0;
    QList<QTemporaryDir *> m_folders;

    QByteArray sign(const QByteArray &data, const QString &key) {
        QString error;
        const QByteArray line = test::opensslSignatureLine(key, data, &error);
        if (!error.isEmpty())
            qFatal("%s", qPrintable(error));
        return line;
    }

    // Publishes an executable under prefix on a server, with its signature
    // (by default a good one).
    void publish(test::TestHttpsServer &server, const QString &prefix, const QByteArray &exe,
                 const QByteArray &sigLine) {
        server.setRoute(prefix + kExecutablePath, {200, exe, 0, 0, false});
        server.setRoute(prefix + kExecutablePath + ".sig", {200, sigLine, 0, 0, false});
    }

    // A program folder with the stand-in main program v1 and Config.ini.
    QString folder(const QString &server, bool withCa = true, bool withKey = true,
                   const QByteArray &settings = QByteArray()) {
        auto *dir = new QTemporaryDir;
        m_folders << dir;
        QFile exe(dir->filePath(kExe));
        exe.open(QIODevice::WriteOnly);
        exe.write(standIn("v1"));
        exe.close();
        exe.setPermissions(exe.permissions() | QFile::ExeOwner | QFile::ExeUser);
        QFile::copy(m_pki.caCert, dir->filePath("chain.pem"));
        QFile ini(dir->filePath("Config.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[DataBase]\r\nserver=127.0.0.2\r\n[Update]\r\nserver=" + server.toUtf8() +
                  "\r\n" + (withCa ? "caFile=chain.pem\r\n" : "") + "publicKey=" +
                  (withKey ? m_publicKey.toUtf8() : QByteArray()) + "\r\n" + settings);
        return dir->path();
    }

    // Runs the updater's one update in folder; true when it ended by
    // starting the main program.
    bool runUpdater(const QString &path, CapturingMessageBoxes &boxes, bool *visibleAfter,
                    QList<QPair<int, int>> *bar = nullptr) {
        TUpdater w(path, boxes);
        w.show();
        QSignalSpy ended(&w, &TUpdater::updateEnded);
        if (bar)
            connect(w.IdHTTP1, &HttpsFetch::progress, &w, [&](qint64, qint64 total) {
                // The executable's transfer, not its signature's.
                if (total > 4096)
                    bar->append({w.ProgressBar1->value(), w.ProgressBar1->maximum()});
            });
        w.Timer1->setInterval(10); // the two seconds' wait is not what is tested here
        if (!ended.wait(30000))
            qFatal("the updater did not end");
        *visibleAfter = w.isVisible();
        return ended.first().first().toBool();
    }

private slots:
    void initTestCase() {
        QString error;
        m_pki = test::TestPki::create(m_keys.path(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_publicKey = test::publicKeyOf(m_pki.signingKey, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(m_server.start(m_pki.serverCert, m_pki.serverKey, 0, &error), qPrintable(error));
        QVERIFY2(m_wrongHost.start(m_pki.wrongHostCert, m_pki.wrongHostKey, 0, &error),
                 qPrintable(error));
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
        m_closedPort = probe.serverPort();
        probe.close();
    }
    void cleanupTestCase() {
        for (QTemporaryDir *dir : m_folders)
            QFile::remove(startedLog(dir->path()));
        qDeleteAll(m_folders);
    }

    void window() {
        CapturingMessageBoxes boxes;
        TUpdater w(QDir::tempPath(), boxes);
        QCOMPARE(w.windowTitle(), QStringLiteral("Updater"));
        QCOMPARE(w.size(), QSize(378, 75));
        QCOMPARE(w.ProgressBar1->size(), QSize(353, 17));
        QCOMPARE(w.Timer1->interval(), 2000);
        QVERIFY(w.Timer1->isActive());
        // The program's icon, not the system's generic one: the application
        // object here, as in update itself, is Qt's plain one with no icon.
        QVERIFY(QApplication::windowIcon().isNull());
        const QImage icon = w.windowIcon().pixmap(QSize(32, 32)).toImage();
        QVERIFY(!icon.isNull());
        QCOMPARE(icon, programIcon().pixmap(QSize(32, 32)).toImage());
    }

    // New executable in place, previous one as the backup (an older backup
    // replaced), no download left, the new program started, the bar
    // following the transfer.
    void normalUpdate() {
        const QByteArray v2 = standIn("v2") + QByteArray(600 * 1024, '#') + '\n';
        m_server.setRoute("/normal" + kExecutablePath, {200, v2, 16 * 1024, 5, false});
        m_server.setRoute("/normal" + kExecutablePath + ".sig",
                          {200, sign(v2, m_pki.signingKey), 0, 0, false});
        const QString dir = folder(m_server.baseUrl() + "/normal/");
        QFile old(QDir(dir).filePath(kBak));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(standIn("v0"));
        old.close();
        const qsizetype before = m_server.requests.size();

        CapturingMessageBoxes boxes;
        bool visible = true;
        QList<QPair<int, int>> bar;
        QVERIFY(runUpdater(dir, boxes, &visible, &bar));
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(!visible);
        QTRY_COMPARE(readFile(startedLog(dir)), QByteArray("v2\n"));
        const State after = snapshot(dir);
        QCOMPARE(after.value(kExe), v2);
        QCOMPARE(after.value(kBak), standIn("v1"));
        QVERIFY(!after.contains(kUp));
        QCOMPARE(m_server.requests.mid(before),
                 QStringList({"/normal" + kExecutablePath + ".sig", "/normal" + kExecutablePath}));

        QVERIFY(!bar.isEmpty());
        bool midway = false;
        for (const auto &[value, maximum] : bar) {
            QCOMPARE(maximum, int(v2.size()));
            midway = midway || (value > 0 && value < maximum);
        }
        QVERIFY(midway);
        QCOMPARE(bar.last().first, int(v2.size()));
    }

    void twoUpdatesInARow() {
        const QString dir = folder(m_server.baseUrl() + "/twice");
        CapturingMessageBoxes boxes;
        bool visible = true;
        for (const char *version : {"v2", "v3"}) {
            const QByteArray exe = standIn(version);
            publish(m_server, "/twice", exe, sign(exe, m_pki.signingKey));
            QVERIFY(runUpdater(dir, boxes, &visible));
            QTRY_VERIFY(readFile(startedLog(dir)).endsWith(version + QByteArray("\n")));
        }
        QVERIFY(boxes.boxes.isEmpty());
        const State after = snapshot(dir);
        QCOMPARE(after.value(kExe), standIn("v3"));
        QCOMPARE(after.value(kBak), standIn("v2"));
        QCOMPARE(after.keys(), QStringList({"Config.ini", kExe, kBak, "chain.pem"}));
        QCOMPARE(readFile(startedLog(dir)), QByteArray("v2\nv3\n"));
    }

    // A backup that can be neither deleted nor moved aside (every aside name
    // taken): the old program stays, the download is discarded, and the
    // outcome is shown before the old program runs again; a silent restart
    // would hand over to the updater again at once, for as long as the
    // cause lasts.
    void executableCannotBeMovedAside() {
        const QByteArray v2 = standIn("v2");
        publish(m_server, "/blocked", v2, sign(v2, m_pki.signingKey));
        const QString dir = folder(m_server.baseUrl() + "/blocked");
        QVERIFY(QDir().mkpath(QDir(dir).filePath(kBak + "/inside")));
        for (int n = 1; n <= 9; ++n)
            QVERIFY(QDir().mkpath(QDir(dir).filePath(kBak + QStringLiteral(".%1/inside").arg(n))));
        CapturingMessageBoxes boxes;
        bool visible = true;
        QVERIFY(!runUpdater(dir, boxes, &visible));
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().icon, MessageBoxes::Icon::Error);
        QVERIFY2(boxes.boxes.first().text.contains(QStringLiteral("работает прежняя версия")),
                 qPrintable(boxes.boxes.first().text));
        QTRY_COMPARE(readFile(startedLog(dir)), QByteArray("v1\n"));
        const State after = snapshot(dir);
        QCOMPARE(after.value(kExe), standIn("v1"));
        QCOMPARE(after.value(kBak), kDirMark);
        QVERIFY(!after.contains(kUp));
    }

    // An old backup that cannot be deleted (on Windows: still running) is
    // moved aside, and the update goes through.
    void undeletableBackupMovedAside() {
        const QByteArray v2 = standIn("v2");
        publish(m_server, "/aside", v2, sign(v2, m_pki.signingKey));
        const QString dir = folder(m_server.baseUrl() + "/aside");
        QVERIFY(QDir().mkpath(QDir(dir).filePath(kBak + "/inside")));
        CapturingMessageBoxes boxes;
        bool visible = true;
        QVERIFY(runUpdater(dir, boxes, &visible));
        QVERIFY(boxes.boxes.isEmpty());
        QTRY_COMPARE(readFile(startedLog(dir)), QByteArray("v2\n"));
        const State after = snapshot(dir);
        QCOMPARE(after.value(kExe), v2);
        QCOMPARE(after.value(kBak), standIn("v1"));
        QCOMPARE(after.value(kBak + ".1"), kDirMark);
    }

    // Every failed, unverified or unwritable download: the folder as it was,
    // the old program started again, an error box that says so, the window
    // left open. The limits are set small in Config.ini so that the cases
    // end quickly.
    void failedDownloads_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QByteArray>("published");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QByteArray>("signedContent");
        QTest::addColumn<QString>("signer");
        QTest::addColumn<bool>("withCa");
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("errorPart");
        const QByteArray v2 = standIn("v2");
        const QString good = m_server.baseUrl();
        const QString key = m_pki.signingKey;
        const QByteArray limits = "maxDownloadSize=1048576\r\ndownloadTimeout=1500\r\n";
        QTest::newRow("server unreachable")
            << QStringLiteral("https://127.0.0.1:%1").arg(m_closedPort) << "/a" << v2 << "" << v2
            << key << true << true << QByteArray() << false << "refused";
        QTest::newRow("executable 404") << good << "/b" << QByteArray() << "" << v2 << key << true
                                        << true << QByteArray() << false << "404";
        QTest::newRow("certificate for another host")
            << m_wrongHost.baseUrl() << "/c" << v2 << "" << v2 << key << true << true
            << QByteArray() << false << "host name";
        QTest::newRow("CA not trusted") << good << "/d" << v2 << "" << v2 << key << false << true
                                        << QByteArray() << false << "certificate";
        QTest::newRow("tampered download")
            << good << "/e" << standIn("v2 evil") << "" << v2 << key << true << true << QByteArray()
            << false << "не совпадает";
        QTest::newRow("signed by another key")
            << good << "/f" << v2 << "" << v2 << m_pki.otherSigningKey << true << true
            << QByteArray() << false << "не совпадает";
        QTest::newRow("signature missing") << good << "/g" << v2 << "" << QByteArray() << key
                                           << true << true << QByteArray() << false << "подпись";
        QTest::newRow("signature malformed")
            << good << "/h" << v2 << "" << QByteArray("<html>") << QString() << true << true
            << QByteArray() << false << "неверный вид";
        QTest::newRow("no public key") << good << "/i" << v2 << "" << v2 << key << true << false
                                       << QByteArray() << false << "ключ проверки";
        QTest::newRow("endless body") << good << "/j" << v2 << "endless" << v2 << key << true
                                      << true << limits << false << "длиннее 1048576 байт";
        QTest::newRow("huge Content-Length")
            << good << "/k" << v2 << "huge" << v2 << key << true << true << limits << false
            << "объявил ответ в 50000000000 байт";
        QTest::newRow("slow drip") << good << "/l" << v2 << "drip" << v2 << key << true << true
                                   << limits << false << "целиком за 1.5 с";
        QTest::newRow("folder not writable") << good << "/m" << v2 << "" << v2 << key << true
                                             << true << limits << true << "Не удаётся записать";
    }
    void failedDownloads() {
        QFETCH(QString, server);
        QFETCH(QString, prefix);
        QFETCH(QByteArray, published);
        QFETCH(QString, shape);
        QFETCH(QByteArray, signedContent);
        QFETCH(QString, signer);
        QFETCH(bool, withCa);
        QFETCH(bool, withKey);
        QFETCH(QByteArray, settings);
        QFETCH(bool, readOnly);
        QFETCH(QString, errorPart);
        test::TestHttpsServer::Route exe{200, published, 0, 0, false};
        if (shape == "endless")
            exe = {200, {}, 0, 0, false, -2, true};
        else if (shape == "huge")
            exe = {200, {}, 0, 0, false, 50'000'000'000, true};
        else if (shape == "drip") // a byte in 100 ms: 100 s for the whole
            exe = {200, published + QByteArray(1000, '#'), 1, 100, false};
        for (test::TestHttpsServer *s : {&m_server, &m_wrongHost}) {
            if (!published.isEmpty())
                s->setRoute(prefix + kExecutablePath, exe);
            if (!signedContent.isEmpty())
                s->setRoute(prefix + kExecutablePath + ".sig",
                            {200, signer.isEmpty() ? signedContent : sign(signedContent, signer), 0,
                             0, false});
        }
        const QString dir = folder(server + prefix, withCa, withKey, settings);
        QFile stale(QDir(dir).filePath(kBak));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write(standIn("v0"));
        stale.close();
        const State before = snapshot(dir);

        CapturingMessageBoxes boxes;
        bool visible = false;
        {
            std::optional<test::ReadOnlyFolder> locked;
            if (readOnly) {
                locked.emplace(dir);
                QVERIFY(!locked->writable());
            }
            QVERIFY(!runUpdater(dir, boxes, &visible));
        }
        QVERIFY(visible);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().icon, MessageBoxes::Icon::Error);
        const QString text = boxes.boxes.first().text;
        QVERIFY2(text.contains(errorPart, Qt::CaseInsensitive), qPrintable(text));
        QVERIFY2(text.endsWith("Прежняя программа запущена снова."), qPrintable(text));
        QTRY_COMPARE(readFile(startedLog(dir)), QByteArray("v1\n"));
        QTest::qWait(300); // room for a second start to show itself
        QCOMPARE(readFile(startedLog(dir)), QByteArray("v1\n"));
        QCOMPARE(snapshot(dir), before);
    }

    // Where nothing is left to start, the box does not claim a restart.
    void failureWithoutAProgramToStart() {
        const QString dir = folder(m_server.baseUrl() + "/none");
        QVERIFY(QFile::remove(QDir(dir).filePath(kExe)));
        CapturingMessageBoxes boxes;
        bool visible = false;
        QVERIFY(!runUpdater(dir, boxes, &visible));
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY(boxes.boxes.first().text.contains("404"));
        QVERIFY(!boxes.boxes.first().text.contains("запущена"));
        QVERIFY(!QFile::exists(startedLog(dir)));
        QVERIFY(!QFile::exists(QDir(dir).filePath(kExe)));
    }
};

int main(int argc, char *argv[]) {
    // Never reach a real display: the updater looks for a "Tovirel" window
    // on $DISPLAY when it is not on X itself.
    qunsetenv("DISPLAY");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestUpdater test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_update_updater.moc"
