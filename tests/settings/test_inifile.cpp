/*
 * Exercises IniFile, and the first-run keys, database password and central settings built on it,
 * against real files, checking the bytes on disk as well as the values read. Most tests lay a file
 * down with writeAll or IniFile, act on it, and read it back through readAll and the same IniFile.
 * Cases that need an unprivileged writer run their body through inChild, which hands back only an
 * exit status. All tests share one temporary folder and cleanup removes just Config.ini, so a test
 * that adds other plain files or changes permissions has to undo that itself.
 */
#include "settings/AnsiCodec.h"
#include "settings/CentralSettings.h"
#include "settings/FirstRun.h"
#include "settings/IniFile.h"
#include "settings/Keys.h"
#include "settings/Scrambler.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tovirel;

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file; comparing with
// non-empty bytes catches both.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates, so a shorter text leaves no tail of the old one, and closes the file on return. A
// failing QVERIFY returns from this helper only: the test is marked failed, but its caller runs
// on.
void writeAll(const QString &path, const QByteArray &data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Follows symbolic links, as stat does. An inode number of 0 marks a file that could not be
// examined.
struct stat statOf(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        st.st_ino = 0;
    return st;
}

// The unprivileged account root hands files to in these tests.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Runs body in a child process, as nobody when the test runs as root (root
// writes into any folder, so a read-only one means nothing to it); the
// child's exit status: 0 when body returned true.
template <typename F> int inChild(F body) {
    // The child works on a copy of the test's memory: body can read the captured variables, but
    // what it changes there is lost to the parent. Files it writes do remain.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it. Exit status 3 keeps a failed switch apart from a body that returned false. _exit
        // skips destructors and exit handlers, so the child does not delete the temporary folder
        // the parent still uses.
        if (::geteuid() == 0 && (::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0))
            ::_exit(3);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    // A failed fork or wait, or a child ended by a signal, gives -1, which matches neither of the
    // statuses the tests expect.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

class TestIniFile : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path(const QString &name = QStringLiteral("Config.ini")) const {
        return m_dir.filePath(name);
    }

private slots:
    // Runs after each data row too. When Config.ini is a symbolic link, this removes the link and
    // not its target.
    void cleanup() { QFile::remove(path()); }

    void firstRunFileByteForByte();
    void reads_data();
    void reads();
    void integers_data();
    void integers();
    void booleans_data();
    void booleans();
    void missingFileGivesDefaults();
    void longValueIsCut();
    void writeReplacesInPlaceAndAppends();
    void writeKeepsForeignBytes();
    void cyrillicIsAnsiOnDisk();
    void passwordReading();
    void centralSettingsPerReader();
    void clusterNodes_data();
    void clusterNodes();
    void unwritableFile();
    void failedWriteStopsSequenceAndKeepsEarlierKeys();
    void utf8MarkedFile();
    void ansiMissing_data();
    void ansiMissing();
    void textTheFileCannotHoldIsRefused();
    void saveKeepsModeAndReplacesTheFile();
    void rootSavingKeepsTheOwner();
    void symlinkStaysALink();
    void readOnlyFolder_data();
    void readOnlyFolder();
};

// Compares the whole file, so the order of the keys, the blank line between sections and the CRLF
// line ends are all fixed here. The scrambled password and the server come from the same function
// and constant the program uses, so the expectation follows the build.
void TestIniFile::firstRunFileByteForByte() {
    IniFile ini(path());
    // Constructing an IniFile creates nothing on disk; the first write does.
    QVERIFY(!ini.exists());
    writeFirstRunKeys(ini);
    const QByteArray expected =
        "[DataBase]\r\n"
        "dbo=MySQL1\r\n"
        "db=tovirel\r\n"
        "dbuser=analog\r\n"
        "dbpass=" +
        ScramblePassword(QStringLiteral("tuqvex"), scramblerKey()).toLatin1() +
        "\r\n"
        "server=" +
        QByteArray(build::kDefaultServerA) +
        "\r\n"
        "port=3306\r\n"
        "\r\n"
        "[Apteka]\r\n"
        "number=0\r\n"
        "srok=180\r\n";
    QCOMPARE(readAll(path()), expected);
    QCOMPARE(readDbPassword(ini), QStringLiteral("tuqvex"));
    QCOMPARE(ini.readInteger(keys::kApteka, keys::kSrok, 0), 180);
}

void TestIniFile::reads_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected"); // "<default>" when the default comes back

    // One text serves most rows. It holds blanks around a key and its value, matched, mismatched
    // and lone quotes, and an empty value.
    const QByteArray base = "[DataBase]\r\ndbuser=root\r\n server = 127.0.0.9 \r\n"
                            "q1=\"quoted value\"\r\nq2='single'\r\nq3=\"mismatched'\r\n"
                            "q4=\"\r\nempty=\r\n[Apteka]\r\nnumber=12\r\n";
    QTest::newRow("plain") << base << "DataBase"
                           << "dbuser"
                           << "root";
    QTest::newRow("section case") << base << "database"
                                  << "dbuser"
                                  << "root";
    QTest::newRow("key case") << base << "DataBase"
                              << "DBUSER"
                              << "root";
    QTest::newRow("blanks trimmed") << base << "DATABASE"
                                    << "Server"
                                    << "127.0.0.9";
    QTest::newRow("double quotes") << base << "DataBase"
                                   << "q1"
                                   << "quoted value";
    QTest::newRow("single quotes") << base << "DataBase"
                                   << "q2"
                                   << "single";
    QTest::newRow("mismatched quotes kept") << base << "DataBase"
                                            << "q3"
                                            << "\"mismatched'";
    // A lone quote is both the first and the last character, so stripping a pair needs at least
    // two characters.
    QTest::newRow("lone quote kept") << base << "DataBase"
                                     << "q4"
                                     << "\"";
    // A key with nothing after '=' counts as present: the result is the empty string, not the
    // default.
    QTest::newRow("empty value") << base << "DataBase"
                                 << "empty"
                                 << "";
    QTest::newRow("other section") << base << "Apteka"
                                   << "dbuser"
                                   << "<default>";
    QTest::newRow("missing key") << base << "DataBase"
                                 << "db"
                                 << "<default>";
    QTest::newRow("LF only") << QByteArray("[a]\nk=v\n") << "A"
                             << "K"
                             << "v";
    // The first match wins, both within a section and across a section that is repeated: 1, not 2
    // or 3.
    QTest::newRow("first of duplicates") << QByteArray("[a]\r\nk=1\r\nk=2\r\n[a]\r\nk=3\r\n") << "a"
                                         << "k"
                                         << "1";
    QTest::newRow("no trailing line end") << QByteArray("[a]\r\nk=last") << "a"
                                          << "k"
                                          << "last";
    QTest::newRow("key before any section") << QByteArray("k=v\r\n[a]\r\n") << "a"
                                            << "k"
                                            << "<default>";
}

void TestIniFile::reads() {
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    writeAll(path(), file);
    IniFile ini(path());
    const QString def = QStringLiteral("<default>");
    QCOMPARE(ini.readString(section, key, def), expected);
    // The marker serves twice: it is the default handed to readString, and a row that expects it
    // also expects valueExists to be false.
    QCOMPARE(ini.valueExists(section, key), expected != def);
}

void TestIniFile::integers_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("decimal") << "3000" << 3000;
    QTest::newRow("hex 0x") << "0x0BB8" << 3000;
    // Hex digits and the prefix may be in either case: BB8 is 11*256 + 11*16 + 8 = 3000.
    QTest::newRow("hex 0X") << "0XBB8" << 3000;
    QTest::newRow("hex dollar") << "$BB8" << 3000;
    QTest::newRow("negative") << "-15" << -15;
    QTest::newRow("plus") << "+15" << 15;
    QTest::newRow("blanks") << "  42  " << 42;
    QTest::newRow("quoted") << "\"42\"" << 42;
    // Hex fills all 32 bits and is taken as signed, so eight F digits give -1. Decimal does not
    // wrap: 2147483648, one above the largest int, falls back to the default below.
    QTest::newRow("hex top bit") << "$FFFFFFFF" << -1;
    QTest::newRow("text") << "abc" << 777;
    QTest::newRow("0x alone") << "0x" << 777;
    QTest::newRow("dollar alone") << "$" << 777;
    QTest::newRow("bad hex") << "0xZZ" << 777;
    // The whole value has to be a number; the leading 12 is not taken on its own.
    QTest::newRow("trailing junk") << "12ms" << 777;
    QTest::newRow("empty") << "" << 777;
    QTest::newRow("overflow") << "2147483648" << 777;
    // Nine hex digits need 33 bits, one more than an int has, so the default comes back instead of
    // the low 32 bits.
    QTest::newRow("hex overflow") << "$100000000" << 777;
    QTest::newRow("fraction") << "1.5" << 777;
}

void TestIniFile::integers() {
    QFETCH(QString, stored);
    QFETCH(int, expected);
    // The lookup below spells section and key in another case on purpose. The default 777 is the
    // value of no valid row, so it can only mean that the stored text was refused.
    writeAll(path(), "[DataBase]\r\ntempTransactionInterval=" + stored.toLatin1() + "\r\n");
    QCOMPARE(IniFile(path()).readInteger(QStringLiteral("database"),
                                         QStringLiteral("TEMPTRANSACTIONINTERVAL"), 777),
             expected);
}

void TestIniFile::booleans_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("expected");
    QTest::newRow("0 is off") << QByteArray("mouseHook=0") << false;
    QTest::newRow("1 is on") << QByteArray("mouseHook=1") << true;
    QTest::newRow("2 is on") << QByteArray("mouseHook=2") << true;
    // Words are not understood: anything that is not a number leaves the default, which is true in
    // this test, so even "no" reads as on.
    QTest::newRow("no leaves default") << QByteArray("mouseHook=no") << true;
    QTest::newRow("false leaves default") << QByteArray("mouseHook=false") << true;
    QTest::newRow("missing") << QByteArray("other=0") << true;
}

void TestIniFile::booleans() {
    QFETCH(QByteArray, line);
    QFETCH(bool, expected);
    writeAll(path(), "[Conf]\r\n" + line + "\r\n");
    IniFile ini(path());
    QCOMPARE(ini.readBool(keys::kConf, keys::kMouseHook, true), expected);
}

void TestIniFile::missingFileGivesDefaults() {
    IniFile ini(path(QStringLiteral("absent.ini")));
    QCOMPARE(ini.readString(keys::kDataBase, keys::kServer, QStringLiteral("B")),
             QStringLiteral("B"));
    QCOMPARE(ini.readInteger(keys::kApteka, keys::kSrok, 180), 180);
    QCOMPARE(readDbPassword(ini), QStringLiteral("tuqvex"));
    QVERIFY(!QFile::exists(ini.fileName())); // reading never creates it
}

void TestIniFile::longValueIsCut() {
    IniFile ini(path());
    const QString longValue(3000, QLatin1Char('x'));
    ini.writeString(QStringLiteral("s"), QStringLiteral("k"), longValue);
    // The cut shows on reading: of 3000 characters the first 2047 come back. How many of them the
    // file holds is not checked.
    QCOMPARE(ini.readString(QStringLiteral("s"), QStringLiteral("k"), {}), longValue.left(2047));
}

void TestIniFile::writeReplacesInPlaceAndAppends() {
    writeAll(path(), "[DataBase]\r\nDB=old\r\nserver=s\r\n\r\n[Apteka]\r\nnumber=1\r\n");
    IniFile ini(path());
    // Found despite the different case, and only the value changes: the line keeps the file's own
    // spelling, "DB".
    ini.writeString(QStringLiteral("database"), QStringLiteral("db"), QStringLiteral("new"));
    ini.writeString(QStringLiteral("DataBase"), QStringLiteral("LogTransaction"),
                    QStringLiteral("C:\\logs"));
    // A new key goes after the last key of its section, before the blank line that parts it from
    // the next one. A new section goes to the end of the file after a blank line of its own.
    ini.writeInteger(QStringLiteral("APTEKA"), QStringLiteral("kassa_num"), 2);
    ini.writeInteger(QStringLiteral("Visual"), QStringLiteral("style"), 3);
    QCOMPARE(readAll(path()), QByteArray("[DataBase]\r\nDB=new\r\nserver=s\r\n"
                                         "LogTransaction=C:\\logs\r\n\r\n"
                                         "[Apteka]\r\nnumber=1\r\nkassa_num=2\r\n\r\n"
                                         "[Visual]\r\nstyle=3\r\n"));
    // A value with a line break cannot smuggle in a line of its own.
    ini.writeString(QStringLiteral("Visual"), QStringLiteral("x"),
                    QStringLiteral("a\r\n[Apteka]\nnumber=9"));
    QCOMPARE(ini.readInteger(QStringLiteral("Apteka"), QStringLiteral("number"), 0), 1);
    // Each CR and each LF becomes one blank: the CRLF gives two blanks before "[Apteka]", the
    // single LF one before "number".
    QCOMPARE(ini.readString(QStringLiteral("Visual"), QStringLiteral("x"), {}),
             QStringLiteral("a  [Apteka] number=9"));
}

void TestIniFile::writeKeepsForeignBytes() {
    // Comments, odd spacing, LF-only lines and a last line without its line
    // end all survive a write elsewhere in the file.
    const QByteArray before = "; chain settings\n[Conf]\nmouseHook = 0 \n[DataBase]\r\nport=3306";
    writeAll(path(), before);
    IniFile ini(path());
    ini.writeString(QStringLiteral("DataBase"), QStringLiteral("db"), QStringLiteral("x"));
    // The last line had no line end, so the write adds one first; otherwise the new key would be
    // joined to "port=3306".
    QCOMPARE(readAll(path()), before + "\r\ndb=x\r\n");
    // The default is true, so false proves that the line was found and read, blanks and LF ending
    // included.
    QVERIFY(!ini.readBool(keys::kConf, keys::kMouseHook, true));
}

void TestIniFile::cyrillicIsAnsiOnDisk() {
    IniFile ini(path());
    const QString value = QStringLiteral("C:\\Program Files (x86)\\Аптека\\Касса 2\\DB");
    ini.writeString(keys::kDataBase, keys::kTempTransaction, value);
    const QByteArray disk = readAll(path());
    QVERIFY(disk.contains("\xc0\xef\xf2\xe5\xea\xe0")); // "Аптека" in Windows-1251
    QCOMPARE(ini.readString(keys::kDataBase, keys::kTempTransaction, {}), value);
    // A file written by hand in the code page reads back as text.
    writeAll(path(),
             "[\xc0\xef\xf2\xe5\xea\xe0]\r\n\xea\xeb\xfe\xf7=\xe7\xed\xe0\xf7\xe5\xed\xe8\xe5\r\n");
    // The file has "Аптека" and "ключ", so ignoring case has to work for Cyrillic letters as well
    // as Latin ones.
    QCOMPARE(ini.readString(QStringLiteral("аптека"), QStringLiteral("КЛЮЧ"), {}),
             QStringLiteral("значение"));
}

void TestIniFile::passwordReading() {
    IniFile ini(path());
    ini.writeString(keys::kDataBase, keys::kDbPass,
                    ScramblePassword(QStringLiteral("секрет"), scramblerKey()));
    QCOMPARE(readDbPassword(ini), QStringLiteral("секрет"));
    // Differs from a file without the key, for which missingFileGivesDefaults expects the default
    // password.
    ini.writeString(keys::kDataBase, keys::kDbPass, QString());
    QCOMPARE(readDbPassword(ini), QString()); // present but empty: an empty password
}

void TestIniFile::centralSettingsPerReader() {
    // No server, user or password in the file: each reader's own defaults.
    writeAll(path(), "[database]\r\nDB=chain\r\nport=abc\r\n");
    IniFile ini(path());
    // The two readers differ only in the default server they pass in; the other defaults are
    // common to both.
    const auto mainWindow = CentralSettings::read(ini, keys::defaultServerA());
    const auto loader = CentralSettings::read(ini, keys::defaultServerB());
    QCOMPARE(mainWindow.server, QString::fromLatin1(build::kDefaultServerA));
    QCOMPARE(loader.server, QString::fromLatin1(build::kDefaultServerB));
    // Guards the two checks above: if the build gave both defaults the same value, they could not
    // tell which one was used.
    QVERIFY(mainWindow.server != loader.server);
    QCOMPARE(mainWindow.database, QStringLiteral("chain"));
    QCOMPARE(mainWindow.user, QStringLiteral("analog"));
    QCOMPARE(mainWindow.password, QStringLiteral("tuqvex"));
    QCOMPARE(mainWindow.dbo, QStringLiteral("MySQL1"));
    // The file says "abc", which is not a number, so the port falls back to its default.
    QCOMPARE(mainWindow.port, 3306);
    ini.writeString(keys::kDataBase, keys::kPort, QStringLiteral("33061"));
    ini.writeString(keys::kDataBase, keys::kServer, QStringLiteral("127.0.0.7"));
    QCOMPARE(CentralSettings::read(ini, keys::defaultServerB()).port, 33061);
    // A stored server wins over whichever default the reader passes.
    QCOMPARE(CentralSettings::read(ini, keys::defaultServerB()).server,
             QStringLiteral("127.0.0.7"));
    // Without servers, the one node is server and port.
    const QList<CentralSettings::Node> one{{QStringLiteral("127.0.0.7"), 33061}};
    QCOMPARE(CentralSettings::read(ini, keys::defaultServerB()).nodes, one);
}

void TestIniFile::clusterNodes_data() {
    QTest::addColumn<QString>("servers");
    QTest::addColumn<QStringList>("nodes"); // "host|port", in the order tried
    QTest::newRow("three, nearest first")
        << "127.0.0.2:3306,127.0.0.3:3307,127.0.0.4:3308"
        << QStringList{"127.0.0.2|3306", "127.0.0.3|3307", "127.0.0.4|3308"};
    // Blanks around an entry are dropped, and an entry without a port takes the port key, 33061 in
    // this test.
    QTest::newRow("no port: the port setting")
        << " 127.0.0.2 , 127.0.0.3:3310" << QStringList{"127.0.0.2|33061", "127.0.0.3|3310"};
    // The brackets tell the colons of an IPv6 address from the one before the port; they are not
    // part of the host.
    QTest::newRow("IPv6") << "[::1]:3307,[::1]" << QStringList{"::1|3307", "::1|33061"};
    QTest::newRow("bad entries left out, repeats once")
        << "127.0.0.2:0,127.0.0.3:x,,127.0.0.4:3306,127.0.0.4:3306,[::1,:3306"
        << QStringList{"127.0.0.4|3306"};
    // The list is never empty: with no usable entry, the server and port keys make the one node.
    QTest::newRow("none that reads: server and port") << ":,:" << QStringList{"127.0.0.9|33061"};
}

void TestIniFile::clusterNodes() {
    QFETCH(QString, servers);
    QFETCH(QStringList, nodes);
    // 33061 is not the default port, so a node with it proves that the port key was read.
    writeAll(path(), "[DataBase]\r\nserver=127.0.0.9\r\nport=33061\r\n");
    IniFile ini(path());
    ini.writeString(keys::kDataBase, keys::kServers, servers);
    QStringList got;
    // The loop binds to a member of the returned temporary, which keeps the whole temporary alive
    // until the loop ends.
    for (const CentralSettings::Node &n : CentralSettings::read(ini, keys::defaultServerA()).nodes)
        got << n.host + QLatin1Char('|') + QString::number(n.port);
    QCOMPARE(got, nodes);
}

void TestIniFile::unwritableFile() {
    // A folder where the file should be: even root cannot write it.
    const QString blocked = path(QStringLiteral("blocked.ini"));
    QVERIFY(QDir().mkpath(blocked));
    IniFile ini(blocked);
    try {
        ini.writeString(keys::kDataBase, keys::kDb, QStringLiteral("x"));
        QFAIL("the write was reported as done");
    } catch (const IniWriteError &e) {
        QCOMPARE(e.text(),
                 QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(blocked)));
    }
    // Reading does not throw: a path that cannot be read as a file gives the default, as a missing
    // file does.
    QCOMPARE(ini.readString(keys::kDataBase, keys::kDb, QStringLiteral("d")), QStringLiteral("d"));
    // The same through a missing folder.
    IniFile nowhere(path(QStringLiteral("no/such/dir/Config.ini")));
    // The missing folders are not created for the caller; the write has to report an error.
    QVERIFY_THROWS_EXCEPTION(IniWriteError, nowhere.writeInteger(keys::kApteka, keys::kNumber, 1));
}

void TestIniFile::failedWriteStopsSequenceAndKeepsEarlierKeys() {
    // A file size limit applies to root as well: once the file would grow
    // past it, the write fails in the middle of the first-run sequence.
    std::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored because its default action ends the process; ignored, the write just
    // returns an error that IniFile can report.
    rlimit old{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
    rlimit small = old;
    // The section line and the first three keys take 12 + 12 + 12 + 15 = 51 bytes. The 9 left are
    // used up by "dbpass=" and its line end alone, so that key cannot fit. Only the soft limit is
    // lowered, since a process may raise it again up to the hard one.
    small.rlim_cur = 60;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    IniFile ini(path());
    bool failed = false;
    try {
        writeFirstRunKeys(ini);
    } catch (const IniWriteError &) {
        // Only noted here and checked later: a check that fails returns at once and would leave
        // the limit in force for the tests that follow.
        failed = true;
    }
    QVERIFY(setrlimit(RLIMIT_FSIZE, &old) == 0);
    QVERIFY(failed);
    const QByteArray disk = readAll(path());
    QVERIFY2(disk.startsWith("[DataBase]\r\ndbo=MySQL1\r\ndb=tovirel\r\ndbuser=analog\r\n"), disk);
    QVERIFY(disk.size() <= 60);
    QVERIFY(disk.endsWith("\r\n")); // whole keys only, never a torn line
    QVERIFY(!disk.contains("[Apteka]"));
}

void TestIniFile::utf8MarkedFile() {
    // As Notepad saves it: the mark, then UTF-8.
    const QByteArray mark = "\xEF\xBB\xBF";
    const QByteArray kassa = QStringLiteral("C:\\Касса\\DB").toUtf8();
    // The mark has to be skipped before parsing; taken as text, it would stand before "[DataBase]"
    // and hide the first section.
    writeAll(path(), mark + "[DataBase]\r\nserver=127.0.0.9\r\ntempTransaction=" + kassa +
                         "\r\n\r\n[Apteka]\r\nnumber=4\r\n");
    IniFile ini(path());
    QCOMPARE(ini.readString(keys::kDataBase, keys::kServer, {}), QStringLiteral("127.0.0.9"));
    QCOMPARE(ini.readString(keys::kDataBase, keys::kTempTransaction, {}),
             QStringLiteral("C:\\Касса\\DB"));
    QCOMPARE(ini.readInteger(keys::kApteka, keys::kNumber, 0), 4);

    // Writes find the first section and keep the file UTF-8 with its mark.
    ini.writeString(keys::kDataBase, keys::kServer, QStringLiteral("127.0.0.8"));
    ini.writeString(keys::kDataBase, keys::kLogTransaction, QStringLiteral("C:\\Логи"));
    QCOMPARE(readAll(path()), mark + "[DataBase]\r\nserver=127.0.0.8\r\ntempTransaction=" + kassa +
                                  "\r\nLogTransaction=" + QStringLiteral("C:\\Логи").toUtf8() +
                                  "\r\n\r\n[Apteka]\r\nnumber=4\r\n");
    // UTF-8 holds what Windows-1251 cannot.
    QCOMPARE(ini.unstorable(QStringLiteral("Grüße")), QString());
    // The mark decides the encoding for writes too, so a value that textTheFileCannotHoldIsRefused
    // would see rejected is stored here.
    ini.writeString(keys::kDataBase, keys::kDbUser, QStringLiteral("Grüße"));
    QCOMPARE(ini.readString(keys::kDataBase, keys::kDbUser, {}), QStringLiteral("Grüße"));

    // The mark alone: the first section goes after it.
    writeAll(path(), mark);
    // The mark counts as an empty file: no blank line is put before the first section.
    ini.writeString(keys::kDataBase, keys::kDb, QStringLiteral("x"));
    QCOMPARE(readAll(path()), mark + "[DataBase]\r\ndb=x\r\n");
    QCOMPARE(ini.readString(keys::kDataBase, keys::kDb, {}), QStringLiteral("x"));
}

void TestIniFile::ansiMissing_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("missing");
    QTest::newRow("Russian") << QStringLiteral("Пароль ёЁ") << QString();
    QTest::newRow("code page's own signs") << QStringLiteral("€№«»—") << QString();
    QTest::newRow("question mark itself") << QStringLiteral("a?b") << QString();
    QTest::newRow("German") << QStringLiteral("Grüße") << QStringLiteral("üß");
    QTest::newRow("each once") << QStringLiteral("äbä") << QStringLiteral("ä");
    // The surrogate pair is reported whole, as one character, not as two halves.
    QTest::newRow("outside the BMP") << QStringLiteral("x😀y") << QStringLiteral("😀");
    QTest::newRow("Chinese") << QStringLiteral("药房") << QStringLiteral("药房");
}

void TestIniFile::ansiMissing() {
    QFETCH(QString, text);
    QFETCH(QString, missing);
    // The namespace is spelled out because inside the class the plain name means this test method.
    QCOMPARE(tovirel::ansiMissing(text), missing);
    // Exactly the text that survives the code page is said to.
    QCOMPARE(fromAnsi(toAnsi(text)) == text, missing.isEmpty());
}

void TestIniFile::textTheFileCannotHoldIsRefused() {
    writeAll(path(), "[DataBase]\r\nLogTransaction=C:\\logs\r\n");
    IniFile ini(path());
    // The file has no UTF-8 mark, so the code page sets what it can hold.
    QCOMPARE(ini.unstorable(QStringLiteral("D:\\Kassé\\Logs")), QStringLiteral("é"));
    try {
        ini.writeString(keys::kDataBase, keys::kLogTransaction, QStringLiteral("D:\\Kassé\\Logs"));
        QFAIL("the value was stored");
    } catch (const IniEncodingError &e) {
        QCOMPARE(e.text(), QStringLiteral("Знаки «é» нельзя сохранить в файле настроек "
                                          "(кодировка Windows-1251)."));
    }
    // The text is checked before the file is touched, so a refused value leaves the old one in
    // place.
    QCOMPARE(readAll(path()), QByteArray("[DataBase]\r\nLogTransaction=C:\\logs\r\n"));
    // Nor in a key's or a section's name.
    QVERIFY_THROWS_EXCEPTION(
        IniEncodingError, ini.writeString(QStringLiteral("Dätä"), keys::kDb, QStringLiteral("x")));
    QVERIFY_THROWS_EXCEPTION(IniEncodingError,
                             ini.writeInteger(keys::kApteka, QStringLiteral("nö"), 1));
    QCOMPARE(readAll(path()), QByteArray("[DataBase]\r\nLogTransaction=C:\\logs\r\n"));
}

void TestIniFile::saveKeepsModeAndReplacesTheFile() {
    writeAll(path(), "[DataBase]\r\ndb=old\r\n");
    // 0640 is neither the 0600 usual for a private temporary file nor the 0644 a new file gets
    // under umask 022, so a mode that was not carried over shows up.
    QVERIFY(::chmod(QFile::encodeName(path()).constData(), 0640) == 0);
    // Keeps the inode number to tell a replaced file from one rewritten in place: two files that
    // exist at the same time in one folder cannot share a number.
    const struct stat before = statOf(path());
    IniFile ini(path());
    ini.writeString(keys::kDataBase, keys::kDb, QStringLiteral("new"));
    const struct stat after = statOf(path());
    QCOMPARE(readAll(path()), QByteArray("[DataBase]\r\ndb=new\r\n"));
    // The mask drops the file type bits and leaves the permissions.
    QCOMPARE(after.st_mode & 07777, mode_t(0640));
    // A writable folder: a new file took the old one's place (the crash-safe
    // way), and nothing else is left beside it.
    QVERIFY(after.st_ino != before.st_ino);
    // Hidden files are listed too, so a leftover temporary file with a leading dot would be found.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Config.ini")});
}

void TestIniFile::rootSavingKeepsTheOwner() {
    if (::geteuid() != 0)
        QSKIP("only root can hand a file to another account");
    writeAll(path(), "[DataBase]\r\ndb=old\r\n");
    // Stands for a settings file that belongs to an ordinary account. A replacement made by root
    // starts out as root's, and with mode 0600 the account would be locked out of its own settings
    // unless owner and group are handed over.
    QVERIFY(::chown(QFile::encodeName(path()).constData(), kNobody, kNogroup) == 0);
    QVERIFY(::chmod(QFile::encodeName(path()).constData(), 0600) == 0);
    IniFile ini(path());
    ini.writeString(keys::kDataBase, keys::kDb, QStringLiteral("new"));
    const struct stat after = statOf(path());
    QCOMPARE(after.st_uid, kNobody);
    QCOMPARE(after.st_gid, kNogroup);
    QCOMPARE(after.st_mode & 07777, mode_t(0600));
    // The owner can still read what root wrote.
    QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755) == 0);
    // QTemporaryDir gives its folder to its owner alone, so it was opened to 0755 for the child to
    // reach the file. Status 0 means the child, running as nobody, read "new".
    QCOMPARE(inChild([this] {
                 return IniFile(path()).readString(keys::kDataBase, keys::kDb, {}) == "new";
             }),
             0);
    QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0700) == 0);
}

void TestIniFile::symlinkStaysALink() {
    const QString real = path(QStringLiteral("shared.ini"));
    writeAll(real, "[DataBase]\r\ndb=old\r\n");
    QVERIFY(QFile::link(real, path()));
    // The write has to go to the link's target. Renaming a new file over Config.ini would turn the
    // link into a plain file and leave shared.ini with the old value.
    IniFile(path()).writeString(keys::kDataBase, keys::kDb, QStringLiteral("new"));
    QVERIFY(QFileInfo(path()).isSymLink());
    QCOMPARE(readAll(real), QByteArray("[DataBase]\r\ndb=new\r\n"));
    QFile::remove(real);
}

void TestIniFile::readOnlyFolder_data() {
    QTest::addColumn<qint64>("sizeLimit"); // 0: none
    QTest::addColumn<bool>("written");
    QTest::newRow("written in place") << qint64(0) << true;
    // The file must grow past the limit: the failure comes before any old
    // byte is overwritten.
    QTest::newRow("full disk changes nothing") << qint64(40) << false;
}

void TestIniFile::readOnlyFolder() {
    QFETCH(qint64, sizeLimit);
    QFETCH(bool, written);
    // A folder the writer may read but not change, holding a file it may write.
    const QString folder = path(QStringLiteral("ro"));
    QVERIFY(QDir().mkpath(folder));
    const QString file = QDir(folder).filePath(QStringLiteral("Config.ini"));
    // 12 + 8 + 18 = 38 bytes. Changing "old" to "tovirel" adds 4 and makes 42, so under the limit
    // of 40 the first write already fails.
    const QByteArray before = "[DataBase]\r\ndb=old\r\nserver=127.0.0.9\r\n";
    writeAll(file, before);
    if (::geteuid() == 0)
        QVERIFY(::chown(QFile::encodeName(file).constData(), kNobody, kNogroup) == 0);
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
    QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755) == 0);
    // Mode 0555 lets no file be created or renamed in the folder, so replacing the file is
    // impossible and it must be rewritten in place. It comes after writeAll, which has to create
    // the file.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    const ino_t inode = statOf(file).st_ino;

    const int status = inChild([&] {
        if (sizeLimit > 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            // Both limits can be lowered for good, because they end with the child; the parent's
            // own limits are untouched.
            const rlimit limit{rlim_t(sizeLimit), rlim_t(sizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return false;
        }
        try {
            IniFile ini(file);
            ini.writeString(keys::kDataBase, keys::kDb, QStringLiteral("tovirel"));
            ini.writeString(keys::kApteka, keys::kNumber, QStringLiteral("12"));
            return true;
        } catch (const IniWriteError &) {
            return false;
        }
    });
    // Permissions go back before the checks, so a check that fails and returns early still leaves
    // folders that can be deleted.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0700) == 0);
    // 0 means both writes went through, 1 that one was refused; a failed switch of account (3) or
    // a crash (-1) matches neither.
    QCOMPARE(status, written ? 0 : 1);
    QCOMPARE(readAll(file), written ? QByteArray("[DataBase]\r\ndb=tovirel\r\nserver=127.0.0.9\r\n"
                                                 "\r\n[Apteka]\r\nnumber=12\r\n")
                                    : before);
    // The same inode in both rows: the file was written in place or left alone, not replaced.
    QCOMPARE(statOf(file).st_ino, inode);
    if (::geteuid() == 0)
        QCOMPARE(statOf(file).st_uid, kNobody);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Config.ini")});
    // The next row builds the folder again from nothing, so it does not inherit this one's file or
    // its owner.
    QVERIFY(QDir(folder).removeRecursively());
}

// Runs the tests without creating a QCoreApplication; they work on files and need no event loop.
QTEST_APPLESS_MAIN(TestIniFile)
#include "test_inifile.moc"
