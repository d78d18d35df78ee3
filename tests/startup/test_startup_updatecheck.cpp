// The program's start-up against a loopback update server that publishes a
// newer version, with the fake platform (which records the programs it is
// asked to start) and captured message boxes: it hands over only when the
// updater can succeed, never twice a day for one version, and otherwise runs
// on and says why once.
#include "TestHttpsServer.h"
#include "TestPki.h"
#include "TestProgram.h"
#include "net/UpdateSettings.h"
#include "program/Program.h"
#include "ui/Application.h"
#include "ui/MessageBoxes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace tovirel;
using tovirel::test::TestProgram;

namespace {

const QString kKey = QString::fromLatin1(QByteArray(32, '\x22').toBase64());

} // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT
    QTemporaryDir m_pkiDir;
    test::TestPki m_pki;
    test::TestHttpsServer m_server;
    std::optional<TestProgram> prog; // a fresh one for each test

    QString dir() const { return prog->dir(); }
    QString updater() const { return QDir(dir()).filePath(kUpdaterExecutableName); }

    // A program folder that knows the server; with or without the key and
    // the updater beside the program.
    void prepare(bool withKey, bool withUpdater) {
        prog->writeConfig(
            {{"Update", "server", m_server.baseUrl()}, {"Update", "caFile", m_pki.caCert}});
        if (withKey)
            prog->writeConfig({{"Update", "publicKey", kKey}});
        if (withUpdater) {
            QFile f(updater());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n");
            f.close();
            QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser));
        }
    }

    // One start of the program, as far as its first turn of the event loop;
    // true when it asked to end.
    bool startOnce() {
        Application::instance()->clearTerminated();
        prog->boxes.boxes.clear();
        prog->platform().startedPrograms.clear();
        const qsizetype asked = m_server.requests.size();
        // The question goes to the server on a thread of its own; the windows
        // are there before the answer.
        if (!prog->start())
            qFatal("the windows waited for the update server");
        QSignalSpy checked(&prog->workstation(), &Workstation::updateChecked);
        if (!checked.wait(10000))
            qFatal("the update check did not end");
        QCoreApplication::processEvents();
        if (m_server.requests.size() != asked + 1)
            qFatal("the start did not ask the server for the version");
        const bool ended = Application::instance()->terminated();
        prog->stop();
        return ended;
    }

    // The boxes of this start apart from the connection reports of the
    // settings dialog (there is no database server here).
    QStringList updateBoxes() const {
        QStringList texts;
        for (const auto &box : prog->boxes.boxes) {
            if (box.text.startsWith(QStringLiteral("Ошибка подключения")))
                continue;
            texts << box.text;
            if (box.icon != MessageBoxes::Icon::Warning)
                qFatal("not a warning: %s", qPrintable(box.text));
        }
        return texts;
    }

private slots:
    void initTestCase() {
        QString error;
        m_pki = test::TestPki::create(m_pkiDir.path(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(m_server.start(m_pki.serverCert, m_pki.serverKey, 0, &error), qPrintable(error));
        m_server.setRoute(kVersionPath, {200, "1.51\r\n"});
    }
    void init() { prog.emplace(); }
    void cleanup() {
        prog.reset();
        Application::instance()->clearTerminated();
    }

    // The updater could succeed: it is started and the program ends; the
    // program it starts again after a failure runs on that day.
    void handsOverOncePerDay() {
        prepare(true, true);
        QVERIFY(startOnce());
        QCOMPARE(prog->platform().startedPrograms, QStringList({updater()}));
        QVERIFY(updateBoxes().isEmpty());

        QVERIFY(!startOnce());
        QVERIFY(prog->platform().startedPrograms.isEmpty());
        QVERIFY(updateBoxes().isEmpty());
    }

    // Nothing the updater could do: the program runs on, says why once,
    // and the next start of the day says nothing.
    void explainsOnceWhenNoUpdateIsPossible_data() {
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<bool>("withUpdater");
        QTest::addColumn<QString>("why");
        QTest::newRow("no key") << false << true << "publicKey";
        QTest::newRow("no updater") << true << false << "нет программы обновления";
    }
    void explainsOnceWhenNoUpdateIsPossible() {
        QFETCH(bool, withKey);
        QFETCH(bool, withUpdater);
        QFETCH(QString, why);
        prepare(withKey, withUpdater);
        QVERIFY(!startOnce());
        QVERIFY(prog->platform().startedPrograms.isEmpty());
        const QStringList said = updateBoxes();
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().startsWith("Опубликована новая версия программы 1.51"),
                 qPrintable(said.first()));
        QVERIFY2(said.first().contains(why), qPrintable(said.first()));

        QVERIFY(!startOnce());
        QVERIFY(prog->platform().startedPrograms.isEmpty());
        QVERIFY(updateBoxes().isEmpty());
    }

    // An updater that would not start leaves the program running.
    void updaterThatDoesNotStart() {
        prepare(true, true);
        prog->platform().startProgramResult = false;
        QVERIFY(!startOnce());
        QCOMPARE(prog->platform().startedPrograms, QStringList({updater()}));
        const QStringList said = updateBoxes();
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains("не удалось запустить"), qPrintable(said.first()));
    }
};

int main(int argc, char *argv[]) {
    Application app(argc, argv);
    Application::setQuitOnLastWindowClosed(false);
    TestUpdateCheck test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_startup_updatecheck.moc"
