// The updater on a real X server (a private Xvfb): the close request to a
// window by its exact title, and the real update executable doing a whole
// update while a stand-in main program's window is open.
//
// The same binary, started as `test_update_x11 --window TITLE [LINGER-MS]`,
// is that stand-in window: it shows a window with the title and ends when
// the window is asked to close, LINGER-MS later when given (a program that
// takes its time to end).
#include "QuitWindow.h"
#include "TestHttpsServer.h"
#include "TestPki.h"
#include "net/UpdateSettings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <signal.h>
#include <sys/types.h>

using namespace tovirel;

namespace {

QByteArray readFile(const QString &name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class LingeringWindow : public QWidget {
public:
    int lingerMs = 0;

protected:
    void closeEvent(QCloseEvent *event) override {
        if (lingerMs <= 0)
            return QWidget::closeEvent(event);
        event->ignore();
        QTimer::singleShot(lingerMs, qApp, [] { QCoreApplication::exit(0); });
    }
};

int showWindow(int argc, char *argv[]) {
    QApplication app(argc, argv);
    LingeringWindow w;
    if (argc > 3)
        w.lingerMs = QByteArray(argv[3]).toInt();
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

    QProcess *window(const QString &title, const QString &program = QString(),
                     int lingerMs = 0) {
        auto *p = new QProcess(this);
        m_children << p;
        p->setProcessEnvironment(xEnvironment());
        QStringList args{"--window", title};
        if (lingerMs > 0)
            args << QString::number(lingerMs);
        p->start(program.isEmpty() ? QCoreApplication::applicationFilePath() : program, args);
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

    // The shipped program, copied into a program folder, against a main
    // program that takes 10 s to end: it asks only the program of its own
    // folder to close (the same program from another folder runs on), waits
    // until it has ended, then replaces it and starts the new one, which
    // finds no old copy running.
    void wholeUpdateWaitsForItsOwnFolder() {
        QTemporaryDir keys;
        QString error;
        const test::TestPki pki = test::TestPki::create(keys.path(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString publicKey = test::publicKeyOf(pki.signingKey, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        test::TestHttpsServer server;
        QVERIFY2(server.start(pki.serverCert, pki.serverKey, 0, &error), qPrintable(error));
        // The new version notes whether the old copy still ran when it
        // started, and runs on.
        const QByteArray v2 = "#!/bin/sh\n"
                              "d=$(dirname \"$0\")\n"
                              "if kill -0 $(cat \"$d/old.pid\") 2>/dev/null; then echo overlap; "
                              "else echo v2; fi >> \"$d/started.log\"\n"
                              "echo $$ > \"$d/new.pid\"\n"
                              "exec sleep 60\n";
        server.setRoute(kExecutablePath, {200, v2, 0, 0, false});
        server.setRoute(kExecutablePath + ".sig",
                        {200, test::opensslSignatureLine(pki.signingKey, v2, &error), 0, 0, false});

        QTemporaryDir dir, other;
        const QString exe = dir.filePath(kMainExecutableName);
        const QString otherExe = other.filePath(kMainExecutableName);
        const QString updater = dir.filePath(kUpdaterExecutableName);
        QVERIFY(QFile::copy(QStringLiteral(UPDATE_PATH), updater));
        QVERIFY(QFile::copy(pki.caCert, dir.filePath("chain.pem")));
        for (const QString &copy : {exe, otherExe}) {
            QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
            QVERIFY(QFile::setPermissions(
                copy, QFile::permissions(QCoreApplication::applicationFilePath())));
        }
        QFile ini(dir.filePath("Config.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Update]\r\nserver=" + server.baseUrl().toUtf8() +
                  "\r\ncaFile=chain.pem\r\npublicKey=" + publicKey.toUtf8() + "\r\n");
        ini.close();

        QProcess *running = window("Tovirel", exe, 10000);
        QProcess *elsewhere = window("Tovirel", otherExe);
        QFile oldPid(dir.filePath("old.pid"));
        QVERIFY(oldPid.open(QIODevice::WriteOnly));
        oldPid.write(QByteArray::number(running->processId()));
        oldPid.close();

        QProcess update;
        update.setProcessEnvironment(xEnvironment());
        update.setWorkingDirectory(QDir::rootPath()); // it must not depend on the working folder
        update.start(updater, {});
        QVERIFY(update.waitForStarted(10000));
        QVERIFY(running->waitForFinished(30000));
        QCOMPARE(running->exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(update.state(), QProcess::NotRunning, 60000);
        QCOMPARE(update.exitStatus(), QProcess::NormalExit);
        QCOMPARE(update.exitCode(), 0);
        QTRY_COMPARE(readFile(dir.filePath("started.log")), QByteArray("v2\n"));
        const qint64 newPid = readFile(dir.filePath("new.pid")).trimmed().toLongLong();
        QVERIFY(newPid > 0);
        QTest::qWait(500);
        QCOMPARE(readFile(dir.filePath("started.log")), QByteArray("v2\n")); // started once
        const bool newRuns = ::kill(pid_t(newPid), 0) == 0;
        ::kill(pid_t(newPid), SIGTERM);
        QVERIFY(newRuns);
        QCOMPARE(elsewhere->state(), QProcess::Running);
        QCOMPARE(readFile(exe), v2);
        QCOMPARE(readFile(exe + ".bak"), readFile(otherExe));
        QVERIFY(!QFile::exists(exe + ".up"));
    }
};

int main(int argc, char *argv[]) {
    if (argc >= 3 && qstrcmp(argv[1], "--window") == 0)
        return showWindow(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestUpdaterX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_update_x11.moc"
