// The program's start-up against a loopback update server that publishes a
// newer version, with the fake platform (which records the programs it is
// asked to start) and captured message boxes: it hands over only when the
// updater can succeed, never twice a day for one version, and otherwise runs
// on and says why once.
#include "ui/Application.h"
#include "platform/fake/FakePlatform.h"
#include "settings/IniFile.h"
#include "ui/MessageBoxes.h"
#include "program/Program.h"
#include "TestHttpsServer.h"
#include "TestPki.h"
#include "net/UpdateSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tovirel;

namespace {

const QString kKey = QString::fromLatin1(QByteArray(32, '\x22').toBase64());

} // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT
    QTemporaryDir m_pkiDir;
    test::TestPki m_pki;
    test::TestHttpsServer m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakePlatform> m_platform;
    CapturingMessageBoxes m_boxes;

    QString dir() const { return m_dir->path(); }
    QString updater() const { return QDir(dir()).filePath(kUpdaterExecutableName); }

    // A program folder that knows the server; with or without the key and
    // the updater beside the program.
    void prepare(bool withKey, bool withUpdater) {
        IniFile ini(QDir(dir()).filePath("Config.ini"));
        ini.writeString("Update", "server", m_server.baseUrl());
        ini.writeString("Update", "caFile", m_pki.caCert);
        if (withKey)
            ini.writeString("Update", "publicKey", kKey);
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
        m_boxes.boxes.clear();
        m_platform->startedPrograms.clear();
        const qsizetype asked = m_server.requests.size();
        auto p = createProgram(*m_platform, dir());
        // The question goes to the server on a thread of its own; the windows
        // are there before the answer.
        if (!p->mainForm)
            qFatal("the windows waited for the update server");
        QSignalSpy checked(p->workstation.get(), &Workstation::updateChecked);
        if (!checked.wait(10000))
            qFatal("the update check did not end");
        QCoreApplication::processEvents();
        if (m_server.requests.size() != asked + 1)
            qFatal("the start did not ask the server for the version");
        return Application::instance()->terminated();
    }

    // The boxes of this start apart from the connection reports of the
    // settings dialog (there is no database server here).
    QStringList updateBoxes() const {
        QStringList texts;
        for (const auto &box : m_boxes.boxes) {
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
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_platform = std::make_unique<FakePlatform>();
        setMessageBoxes(&m_boxes);
    }
    void cleanup() {
        setMessageBoxes(nullptr);
        m_platform.reset();
        m_dir.reset();
        Application::instance()->clearTerminated();
    }

    // The updater could succeed: it is started and the program ends; the
    // program it starts again after a failure runs on that day.
    void handsOverOncePerDay() {
        prepare(true, true);
        QVERIFY(startOnce());
        QCOMPARE(m_platform->startedPrograms, QStringList({updater()}));
        QVERIFY(updateBoxes().isEmpty());

        QVERIFY(!startOnce());
        QVERIFY(m_platform->startedPrograms.isEmpty());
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
        QVERIFY(m_platform->startedPrograms.isEmpty());
        const QStringList said = updateBoxes();
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().startsWith("Опубликована новая версия программы 1.51"),
                 qPrintable(said.first()));
        QVERIFY2(said.first().contains(why), qPrintable(said.first()));

        QVERIFY(!startOnce());
        QVERIFY(m_platform->startedPrograms.isEmpty());
        QVERIFY(updateBoxes().isEmpty());
    }

    // An updater that would not start leaves the program running.
    void updaterThatDoesNotStart() {
        prepare(true, true);
        m_platform->startProgramResult = false;
        QVERIFY(!startOnce());
        QCOMPARE(m_platform->startedPrograms, QStringList({updater()}));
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
