/*
 * Checks how UpdateSettings turns a Config.ini into settings and how a server setting becomes a
 * download address. The reading tests each work in a temporary folder of their own: a helper
 * writes raw bytes as the ini, UpdateSettings::read parses the path, and the fields are compared,
 * with the values of the build as the fallback. The tables feed one check with good, missing and
 * malformed values. The address test skips the file and sets the server field directly.
 */
#include "net/UpdateSettings.h"
#include "settings/BuildConfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tovirel;

class TestUpdateSettings : public QObject {
    Q_OBJECT
    static void write(const QString &name, const QByteArray &text) {
        // The file is flushed and closed when f leaves scope, so a caller can read it as soon as
        // this returns. WriteOnly also empties a file that is already there, which readsTheSection
        // needs for its second ini.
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
        // Spelled out as numbers, not through the class's constants, so a changed default fails
        // here: 268435456 bytes and 1800000 ms, both within an int.
        QCOMPARE(s.maxDownloadBytes, 256 * 1024 * 1024);
        QCOMPARE(s.downloadTimeoutMs, 30 * 60 * 1000);
    }

    void downloadLimits_data() {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<int>("timeoutMs");
        const int bytes = UpdateSettings::kDefaultMaxDownloadBytes;
        const int ms = UpdateSettings::kDefaultDownloadTimeoutMs;
        QTest::newRow("set") << QByteArray("maxDownloadSize=1048576\r\ndownloadTimeout=1500")
                             << 1048576 << 1500;
        // 0x100000 is 1048576, the same size as in the row above. The key is in capitals and the
        // timeout is left out, so that one takes its default.
        QTest::newRow("hexadecimal") << QByteArray("MAXDOWNLOADSIZE=0x100000") << 1048576 << ms;
        QTest::newRow("zero is no way out of the limit")
            << QByteArray("maxDownloadSize=0\r\ndownloadTimeout=0") << bytes << ms;
        QTest::newRow("negative") << QByteArray("maxDownloadSize=-1\r\ndownloadTimeout=-5") << bytes
                                  << ms;
        QTest::newRow("not a number")
            << QByteArray("maxDownloadSize=lots\r\ndownloadTimeout=") << bytes << ms;
        // 99999999999 is above 2147483647, the most a 32-bit int holds; the default is expected,
        // not a wrapped or clipped number.
        QTest::newRow("beyond an integer")
            << QByteArray("maxDownloadSize=99999999999") << bytes << ms;
    }
    void downloadLimits() {
        QFETCH(QByteArray, lines);
        QFETCH(int, maxBytes);
        QFETCH(int, timeoutMs);
        QTemporaryDir dir;
        const QString ini = dir.filePath("Config.ini");
        write(ini, "[Update]\r\n" + lines + "\r\n");
        const UpdateSettings s = UpdateSettings::read(ini);
        QCOMPARE(s.maxDownloadBytes, maxBytes);
        QCOMPARE(s.downloadTimeoutMs, timeoutMs);
    }

    void readsTheSection() {
        QTemporaryDir dir;
        const QString ini = dir.filePath("Config.ini");
        // The section and key names differ in case from the other tests, blanks surround the
        // server, the public key is quoted, and another section has a server of its own that must
        // not be taken.
        write(ini, "[DataBase]\r\nserver=127.0.0.9\r\n[update]\r\nSERVER = https://127.0.0.1:8443/ "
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
        // An empty ini column means no Config.ini at all, not an empty file.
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
        // Blanks at both ends are trimmed and the two closing slashes become one, while the port
        // and the /base prefix stay.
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
        // Without a server the address must be invalid, not a relative path made of kVersionPath
        // alone.
        QCOMPARE(s.address(kVersionPath).isValid(), !url.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUpdateSettings)
#include "test_net_updatesettings.moc"
