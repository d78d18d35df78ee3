// update, tovirel-ini and tovirel-signfile run as real processes.
#include "settings/IniFile.h"
#include "settings/Scrambler.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace tovirel;

namespace {

// What a finished process leaves behind. The defaults describe a failure, so a result that was
// never filled in cannot pass for a success.
struct Run {
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// Without a display, as a script on a server or over ssh runs it.
Run run(const QString &program, const QStringList &args, const QByteArray &input = {}) {
    QProcess p;
    // Starts from the full environment, so that the search path and library settings stay, and
    // takes out only what concerns the display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // A platform plugin chosen for the tests, such as offscreen, would hide a program that cannot
    // start without a display.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    // qFatal ends the whole test run: if a program cannot be started, none of its results mean
    // anything.
    if (!p.waitForStarted(10000))
        qFatal("cannot start %s", qPrintable(program));
    p.write(input);
    // Gives the process an end of input. A program that reads its standard input, as with
    // --password, would otherwise wait until the time limit.
    p.closeWriteChannel();
    // A process that hangs is killed after 20 seconds and then waited for, so that its exit status
    // is final. It comes back as CrashExit, which fails the callers' check for NormalExit.
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
    }
    return {p.exitStatus(), p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// The marker makes a file that has vanished differ from an empty one when contents are compared
// before and after a run.
QByteArray readFile(const QString &name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A short write counts as a failure too. qFatal is used because a QVERIFY in a helper would only
// leave the helper, not the test that called it.
void writeFile(const QString &name, const QByteArray &data) {
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(name));
}

// The build defines the three paths; QStringLiteral requires each macro to expand to a string
// literal.
const QString kUpdate = QStringLiteral(UPDATE_PATH);
const QString kIni = QStringLiteral(INI_PATH);
const QString kSign = QStringLiteral(SIGNFILE_PATH);

} // namespace

// The key, release.bin and the folder are made once in initTestCase() and shared by the slots, so
// each slot has to leave them unchanged.
class TestToolsCli : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Set in initTestCase(), which runs before the _data functions, so they can already use it in
    // their rows.
    QString m_key;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_key = path("release-key.pem");
        QProcess openssl;
        // Needs the openssl command on the search path. If it is absent or fails, initTestCase()
        // fails and none of the other slots run.
        openssl.start("openssl", {"genpkey", "-algorithm", "ed25519", "-out", m_key});
        QVERIFY(openssl.waitForFinished(20000));
        QCOMPARE(openssl.exitCode(), 0);
        // The literal is split because a hex escape takes in every hex digit that follows it:
        // unsplit, the E of ELF would be read as part of \x7f. The file is 4 + 1000 = 1004 bytes
        // long.
        writeFile(path("release.bin"), QByteArray("\x7f"
                                                  "ELF") +
                                           QByteArray(1000, '\x90'));
        QVERIFY(QDir().mkpath(path("folder")));
    }

    // Help on standard output and success, the version likewise, for every
    // program, with no display to connect to.
    void helpAndVersion_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");
        QTest::newRow("update") << kUpdate << "update";
        QTest::newRow("tovirel-ini") << kIni << "tovirel-ini";
        QTest::newRow("tovirel-signfile") << kSign << "tovirel-signfile";
    }
    void helpAndVersion() {
        QFETCH(QString, program);
        QFETCH(QString, name);
        for (const QString &flag : {QStringLiteral("--help"), QStringLiteral("-h")}) {
            const Run help = run(program, {flag});
            QCOMPARE(help.status, QProcess::NormalExit);
            QCOMPARE(help.code, 0);
            // The name followed by a space, as it stands in a usage line before the arguments.
            QVERIFY2(help.out.contains(name.toUtf8() + " "), help.out.constData());
            QVERIFY2(help.out.contains("--version"), help.out.constData());
            // Nothing at all on standard error, so even a mere warning about the missing display
            // fails the test.
            QCOMPARE(help.err, QByteArray());
        }
        const Run version = run(program, {"--version"});
        QCOMPARE(version.status, QProcess::NormalExit);
        QCOMPARE(version.code, 0);
        // Compared in full, line end included; a new version number has to be entered here as
        // well.
        QCOMPARE(version.out, name.toUtf8() + " 1.50\n");
        QCOMPARE(version.err, QByteArray());
    }

    // Wrong arguments end with a usage message and status 2, or with a
    // failure (status 1) where the arguments name something unusable, never
    // with a crash.
    void badArguments_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        const QString key = m_key, bin = path("release.bin"), folder = path("folder");
        QTest::newRow("update: an unknown option") << kUpdate << QStringList{"--force"} << 2;
        QTest::newRow("update: two arguments") << kUpdate << QStringList{"a", "b"} << 2;
        QTest::newRow("ini: nothing") << kIni << QStringList{} << 2;
        // Two arguments too few or too many are not the point here: four are the right number, so
        // three and five both have to give status 2.
        QTest::newRow("ini: three") << kIni << QStringList{"f", "s", "k"} << 2;
        QTest::newRow("ini: five") << kIni << QStringList{"f", "s", "k", "v", "w"} << 2;
        QTest::newRow("ini: help among others") << kIni << QStringList{"f", "--help"} << 2;
        // The number of arguments is right, so the usage check passes and the failure comes from
        // the file itself, hence 1 and not 2.
        QTest::newRow("ini: a folder to write") << kIni << QStringList{folder, "s", "k", "v"} << 1;
        QTest::newRow("signfile: nothing") << kSign << QStringList{} << 2;
        QTest::newRow("signfile: unknown command") << kSign << QStringList{"verify", key} << 2;
        QTest::newRow("signfile: sign without file") << kSign << QStringList{"sign", key} << 2;
        QTest::newRow("signfile: sign a folder") << kSign << QStringList{"sign", key, folder} << 1;
        QTest::newRow("signfile: sign a folder to stdout")
            << kSign << QStringList{"sign", key, folder, "-"} << 1;
        // This device never ends. Reading it to the end would run into the time limit of run() and
        // show up as a crash, so it has to be refused.
        QTest::newRow("signfile: sign a device")
            << kSign << QStringList{"sign", key, "/dev/zero"} << 1;
        QTest::newRow("signfile: key is a folder")
            << kSign << QStringList{"sign", folder, bin} << 1;
        QTest::newRow("signfile: pubkey of a folder")
            << kSign << QStringList{"pubkey", folder} << 1;
        QTest::newRow("signfile: signature into a folder")
            << kSign << QStringList{"sign", key, bin, folder} << 1;
    }
    void badArguments() {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        const Run r = run(program, args);
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.code, code);
        QVERIFY(!r.err.isEmpty());
        // An error leaves standard output empty, so a script that redirects it cannot mistake a
        // message for a signature.
        QCOMPARE(r.out, QByteArray());
        // The folder must survive being named as an input or output, and no signature file may
        // appear beside it.
        QVERIFY(QFileInfo(path("folder")).isDir());
        QVERIFY(!QFile::exists(path("folder.sig")));
    }

    // The signature never lands on an input: the release file or the key,
    // named directly or through a link.
    void signatureNeverOverwritesAnInput_data() {
        QTest::addColumn<QString>("out");
        QTest::newRow("the release file") << path("release.bin");
        // The same file under a different spelling, so comparing the two path texts would not be
        // enough to recognise it.
        QTest::newRow("the release file by another name") << path("./folder/../release.bin");
#ifndef Q_OS_WIN
        // A link on Windows (QFile::link: a shortcut) is a file of its own,
        // which file operations do not follow.
        QTest::newRow("a link to the release file") << path("link.bin");
#endif
        QTest::newRow("the key") << m_key;
    }
    void signatureNeverOverwritesAnInput() {
        QFETCH(QString, out);
        // The temporary folder is kept between rows, and QFile::link fails when the name is
        // already taken, so the link of the row before is removed first.
        QFile::remove(path("link.bin"));
        QVERIFY(QFile::link(path("release.bin"), path("link.bin")));
        const QByteArray release = readFile(path("release.bin"));
        const QByteArray key = readFile(m_key);
        const Run r = run(kSign, {"sign", m_key, path("release.bin"), out});
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.code, 1);
        // Other failures end with status 1 as well; the word shows that the run stopped because of
        // the output path.
        QVERIFY2(r.err.contains("refusing"), r.err.constData());
        QCOMPARE(readFile(path("release.bin")), release);
        QCOMPARE(readFile(m_key), key);

        // A separate file still works.
        const Run good = run(kSign, {"sign", m_key, path("release.bin"), path("out.sig")});
        QCOMPARE(good.code, 0);
        QCOMPARE(readFile(path("out.sig")).size(), 89); // 64 bytes in base64 and a line end
    }

    // --password with nothing to read leaves the stored password alone.
    void emptyPasswordKeepsTheStoredOne_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("no input") << QByteArray();
        QTest::newRow("an empty line") << QByteArray("\n");
        // The CR has to go along with the LF, or a password consisting of a single CR would be
        // stored.
        QTest::newRow("an empty CR LF line") << QByteArray("\r\n");
    }
    void emptyPasswordKeepsTheStoredOne() {
        QFETCH(QByteArray, input);
        const QString ini = path("password.ini");
        writeFile(ini, "[DataBase]\r\ndbpass=" +
                           ScramblePassword("secret", scramblerKey()).toLatin1() + "\r\n");
        const QByteArray before = readFile(ini);
        const Run r = run(kIni, {ini, "DataBase", "dbpass", "--password"}, input);
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.code, 1);
        QVERIFY(!r.err.isEmpty());
        // The whole file is compared byte for byte, so rewriting it with the same password in
        // another layout would fail too.
        QCOMPARE(readFile(ini), before);

        // The counterpart: a line with text does replace the password. Its line end is dropped,
        // the blank inside it is kept, and the file holds it scrambled.
        const Run set = run(kIni, {ini, "DataBase", "dbpass", "--password"}, "new one\n");
        QCOMPARE(set.code, 0);
        QCOMPARE(
            UnscramblePassword(IniFile(ini).readString("DataBase", "dbpass", {}), scramblerKey()),
            QStringLiteral("new one"));
    }

    // A missing key and an empty value print alike; the status differs.
    void getTellsMissingFromEmpty_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("a value") << "Apteka"
                                 << "number" << 0 << QByteArray("12\n");
        // An empty value prints a bare line end with status 0, a missing key prints nothing with
        // status 1. A shell's command substitution strips the line end, so a script can tell the
        // two apart only by the status.
        QTest::newRow("an empty value") << "Apteka"
                                        << "kassa_num" << 0 << QByteArray("\n");
        QTest::newRow("a missing key") << "Apteka"
                                       << "srok" << 1 << QByteArray();
        QTest::newRow("a missing section") << "Update"
                                           << "server" << 1 << QByteArray();
    }
    void getTellsMissingFromEmpty() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(int, code);
        QFETCH(QByteArray, out);
        const QString ini = path("get.ini");
        writeFile(ini, "[Apteka]\r\nnumber=12\r\nkassa_num=\r\n");
        const Run r = run(kIni, {ini, section, key, "--get"});
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.code, code);
        QCOMPARE(r.out, out);
        // A file that does not exist counts as a missing key, even in the rows whose key is found
        // in get.ini.
        QCOMPARE(run(kIni, {path("no such.ini"), section, key, "--get"}).code, 1);
    }
};

// The test opens no window itself, so it runs without a display just as the programs it starts do.
QTEST_GUILESS_MAIN(TestToolsCli)
#include "test_tools_cli.moc"
