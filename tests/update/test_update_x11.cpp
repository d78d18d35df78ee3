// The updater on a real X server (a private Xvfb): the close request to a
// window by its exact title, and the real update executable doing a whole
// update while a stand-in main program's window is open.
//
// The same binary, started as `test_update_x11 --window TITLE`, is that
// stand-in window: it shows a window with the title and ends when the
// window is closed.
#include "QuitWindow.h"
#include "TestHttpsServer.h"
#include "TestPki.h"
#include "net/UpdateSettings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

using namespace tovirel;

namespace {

QByteArray readFile(const QString &name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int showWindow(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(QString::fromUtf8(argv[2]));
    w.resize(200, 100);
    w.show();
    // Tell the test once the window exists on the server with its title.
    QTimer::singleShot(200, [] { QTextStream(stdout) << "shown" << Qt::endl; });
    return app.exec();
}

} // namespace

class TestUpdaterX11 : public QObject {
    Q_OBJECT
    QProcess m_xvfb;
    QString m_display;
    QList<QProcess *> m_children;

    QProcessEnvironment xEnvironment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        return env;
    }

    QProcess *window(const QString &title) {
        auto *p = new QProcess(this);
        m_children << p;
        p->setProcessEnvironment(xEnvironment());
        p->start(QCoreApplication::applicationFilePath(), {"--window", title});
        if (!p->waitForStarted(10000))
            qFatal("cannot start the window helper");
        while (!p->readAllStandardOutput().contains("shown"))
            if (!p->waitForReadyRead(10000))
                qFatal("the window helper did not show its window");
        return p;
    }

private slots:
    void initTestCase() {
        m_xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
        QVERIFY2(m_xvfb.waitForStarted(10000), "Xvfb (package xvfb) is needed");
        QByteArray number;
        while (!number.contains('\n') && m_xvfb.waitForReadyRead(10000))
            number += m_xvfb.readAllStandardOutput();
        QVERIFY2(!number.trimmed().isEmpty(), "Xvfb did not report its display");
        m_display = ":" + QString::fromLatin1(number.trimmed());
        // This process is offscreen; the function under test reaches the X
        // server through $DISPLAY, as the updater does when it is not on X.
        qputenv("DISPLAY", m_display.toLatin1());
    }

    void cleanupTestCase() {
        for (QProcess *p : m_children) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }

    // Only the window with exactly the title is asked to close; it ends.
    void quitsByExactTitle() {
        QVERIFY(!QuitWindowByTitle("Tovirel"));
        QProcess *longer = window("Tovirel    v.1.50");
        QProcess *exact = window("Tovirel");
        QVERIFY(!QuitWindowByTitle("Tovire"));
        QVERIFY(QuitWindowByTitle("Tovirel"));
        QVERIFY(exact->waitForFinished(10000));
        QCOMPARE(exact->exitStatus(), QProcess::NormalExit);
        QCOMPARE(exact->exitCode(), 0);
        QTest::qWait(300);
        QCOMPARE(longer->state(), QProcess::Running);
        QVERIFY(!QuitWindowByTitle("Tovirel"));
        QVERIFY(QuitWindowByTitle(QString::fromUtf8("Tovirel    v.1.50")));
        QVERIFY(longer->waitForFinished(10000));
    }

    // The shipped program, copied into a program folder: it closes the
    // running main program's window, then replaces and restarts it.
    void wholeUpdate() {
        QTemporaryDir keys;
        QString error;
        const test::TestPki pki = test::TestPki::create(keys.path(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString publicKey = test::publicKeyOf(pki.signingKey, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        test::TestHttpsServer server;
        QVERIFY2(server.start(pki.serverCert, pki.serverKey, 0, &error), qPrintable(error));
        const QByteArray v2 = "#!/bin/sh\necho v2 >> \"$(dirname \"$0\")/started.log\"\n";
        server.setRoute(kExecutablePath, {200, v2, 0, 0, false});
        server.setRoute(kExecutablePath + ".sig",
                        {200, test::opensslSignatureLine(pki.signingKey, v2, &error), 0, 0, false});

        QTemporaryDir dir;
        const QString exe = dir.filePath(kMainExecutableName);
        const QString updater = dir.filePath(kUpdaterExecutableName);
        QVERIFY(QFile::copy(QStringLiteral(UPDATE_PATH), updater));
        QVERIFY(QFile::copy(pki.caCert, dir.filePath("chain.pem")));
        QFile old(exe);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("#!/bin/sh\necho v1 >> \"$(dirname \"$0\")/started.log\"\n");
        old.close();
        QVERIFY(old.setPermissions(old.permissions() | QFile::ExeOwner | QFile::ExeUser));
        QFile ini(dir.filePath("Config.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Update]\r\nserver=" + server.baseUrl().toUtf8() +
                  "\r\ncaFile=chain.pem\r\npublicKey=" + publicKey.toUtf8() + "\r\n");
        ini.close();

        QProcess *running = window("Tovirel");
        QProcess update;
        update.setProcessEnvironment(xEnvironment());
        update.setWorkingDirectory(QDir::rootPath()); // it must not depend on the working folder
        update.start(updater, {});
        QVERIFY(update.waitForStarted(10000));
        // The main program's window goes at the first tick, before anything else.
        QVERIFY(running->waitForFinished(10000));
        QTRY_COMPARE_WITH_TIMEOUT(update.state(), QProcess::NotRunning, 30000);
        QCOMPARE(update.exitStatus(), QProcess::NormalExit);
        QCOMPARE(update.exitCode(), 0);
        QTRY_COMPARE(readFile(dir.filePath("started.log")), QByteArray("v2\n"));
        QCOMPARE(readFile(exe), v2);
        QVERIFY(readFile(exe + ".bak").contains("echo v1"));
        QVERIFY(!QFile::exists(exe + ".up"));
    }
};

int main(int argc, char *argv[]) {
    if (argc == 3 && qstrcmp(argv[1], "--window") == 0)
        return showWindow(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestUpdaterX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_update_x11.moc"
