#include "BuildConfig.h"
#include "UpdateSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tovirel;

class TestUpdateSettings : public QObject {
    Q_OBJECT
    static void write(const QString &name, const QByteArray &text) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

private slots:
    void defaultsFromTheBuild() {
        QTemporaryDir dir;
        const UpdateSettings s = UpdateSettings::read(dir.filePath("Config.ini"));
        QCOMPARE(s.server, QString::fromUtf8(build::kUpdateServer));
        QCOMPARE(s.publicKey, QString::fromUtf8(build::kUpdatePublicKey));
        QCOMPARE(s.caFile, QString());
    }

    void readsTheSection() {
        QTemporaryDir dir;
        const QString ini = dir.filePath("Config.ini");
        write(ini, "[DataBase]\r\nserver=10.1.1.1\r\n[update]\r\nSERVER = https://127.0.0.1:8443/ "
                   "\r\ncaFile=certs/ca.pem\r\npublicKey=\"AAAA\"\r\n");
        const UpdateSettings s = UpdateSettings::read(ini);
        QCOMPARE(s.server, QStringLiteral("https://127.0.0.1:8443/"));
        QCOMPARE(s.publicKey, QStringLiteral("AAAA"));
        // A relative CA file is found beside Config.ini, not in the working folder.
        QCOMPARE(s.caFile, QDir(dir.path()).filePath("certs/ca.pem"));

        write(ini, "[Update]\r\ncaFile=/etc/ssl/chain.pem\r\n");
        QCOMPARE(UpdateSettings::read(ini).caFile, QStringLiteral("/etc/ssl/chain.pem"));
    }

    // A key built into the program is the key; Config.ini's only stands in
    // for a missing one.
    void builtInKeyWins_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("builtIn");
        QTest::addColumn<QString>("key");
        const QByteArray other = "[Update]\r\npublicKey=FROMTHEFILE\r\n";
        QTest::newRow("built in, file has another") << other << "BUILTIN"
                                                    << "BUILTIN";
        QTest::newRow("built in, file has an empty one")
            << QByteArray("[Update]\r\npublicKey=\r\n") << "BUILTIN"
            << "BUILTIN";
        QTest::newRow("built in, no file key") << QByteArray() << "BUILTIN"
                                               << "BUILTIN";
        QTest::newRow("none built in") << other << ""
                                       << "FROMTHEFILE";
        QTest::newRow("only blanks built in") << other << "  "
                                              << "FROMTHEFILE";
        QTest::newRow("neither") << QByteArray() << ""
                                 << "";
    }
    void builtInKeyWins() {
        QFETCH(QByteArray, ini);
        QFETCH(QString, builtIn);
        QFETCH(QString, key);
        QTemporaryDir dir;
        const QString name = dir.filePath("Config.ini");
        if (!ini.isEmpty())
            write(name, ini);
        QCOMPARE(UpdateSettings::read(name, builtIn).publicKey, key);
    }

    void address_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("url");
        QTest::newRow("bare") << "https://h.example"
                              << "https://h.example/Files/tovirel/version";
        QTest::newRow("slash") << "https://h.example/"
                               << "https://h.example/Files/tovirel/version";
        QTest::newRow("prefix and port") << " https://h.example:8443/base// "
                                         << "https://h.example:8443/base/Files/tovirel/version";
        QTest::newRow("empty") << ""
                               << "";
    }
    void address() {
        QFETCH(QString, server);
        QFETCH(QString, url);
        UpdateSettings s;
        s.server = server;
        QCOMPARE(s.address(kVersionPath).toString(), url);
        QCOMPARE(s.address(kVersionPath).isValid(), !url.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUpdateSettings)
#include "test_net_updatesettings.moc"
