// The accounting database's settings as Config.ini's [Accounting] gives them.
#include "settings/AccountingSettings.h"
#include "settings/AnsiCodec.h"
#include "settings/IniFile.h"
#include "settings/Keys.h"
#include "settings/Scrambler.h"

#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QTest>

using namespace tovirel;

// Checks how AccountingSettings::read builds its settings from the [Accounting] section, key by
// key, with a default for each key that is absent. A test prepares Config.ini in the shared
// temporary folder, through IniFile or as raw bytes, and compares the fields read back. cleanup
// deletes the file after each test and each data row, so none sees another's keys. The password
// has its own path: an absent key gives the default, a stored one is unscrambled with
// scramblerKey().
class TestAccountingSettings : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("Config.ini")); }

private slots:
    void cleanup() { QFile::remove(path()); }
    void defaultsWithoutTheSection();
    void keysOverrideDefaults();
    void passwordStoredScrambled_data();
    void passwordStoredScrambled();
};

void TestAccountingSettings::defaultsWithoutTheSection() {
    IniFile ini(path());
    // Another section's keys of the same names are not ours.
    ini.writeString(QStringLiteral("DataBase"), QStringLiteral("server"), QStringLiteral("db1"));
    ini.writeString(QStringLiteral("DataBase"), QStringLiteral("password"), QStringLiteral("x"));
    const AccountingSettings s = AccountingSettings::read(ini);
#ifdef Q_OS_WIN
    // The default driver name differs by platform, so the expected one is picked when the test is
    // compiled.
    QCOMPARE(s.driver, QStringLiteral("SQL Server"));
#else
    QCOMPARE(s.driver, QStringLiteral("FreeTDS"));
#endif
    QCOMPARE(s.server, keys::defaultAccountingServer());
    // The build the tests run in may reach nothing beyond this machine.
    QVERIFY2(QHostAddress(s.server).isLoopback(), qPrintable(s.server));
    QCOMPARE(s.database, QStringLiteral("Apteki"));
    QCOMPARE(s.user, QStringLiteral("tovirel"));
    QCOMPARE(s.password, QStringLiteral("tuqvex"));
    QVERIFY(s.connection.isEmpty());
    QCOMPARE(s.timeoutS, 5);
}

void TestAccountingSettings::keysOverrideDefaults() {
    {
        // Raw bytes, so the test does not depend on IniFile's writing. The block closes the file,
        // and so flushes it, before read opens it.
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Accounting]\r\n"
                "driver=ODBC Driver 18 for SQL Server\r\n"
                "server=127.0.0.9\\ACC\r\n"
                "database=Apteki2\r\n"
                "user=reader\r\n"
                "connection=DSN=accounting;Trusted_Connection=yes\r\n"
                "timeout=12\r\n");
    }
    const AccountingSettings s = AccountingSettings::read(IniFile(path()));
    QCOMPARE(s.driver, QStringLiteral("ODBC Driver 18 for SQL Server"));
    QCOMPARE(s.server, QStringLiteral("127.0.0.9\\ACC"));
    QCOMPARE(s.database, QStringLiteral("Apteki2"));
    QCOMPARE(s.user, QStringLiteral("reader"));
    QCOMPARE(s.password, QStringLiteral("tuqvex"));
    // Only the first '=' splits key from value, and ';' inside a value starts no comment.
    QCOMPARE(s.connection, QStringLiteral("DSN=accounting;Trusted_Connection=yes"));
    QCOMPARE(s.timeoutS, 12);
}

void TestAccountingSettings::passwordStoredScrambled_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("latin") << QStringLiteral("s3cret;{x}");
    // Here the code page bytes and the UTF-8 bytes differ, so the search of the file below looks
    // for two distinct forms.
    QTest::newRow("cyrillic") << QStringLiteral("пароль-7");
    QTest::newRow("empty") << QString();
}

void TestAccountingSettings::passwordStoredScrambled() {
    QFETCH(QString, password);
    const QString stored = ScramblePassword(password, scramblerKey());
    {
        IniFile ini(path());
        ini.writeString(QStringLiteral("Accounting"), QStringLiteral("password"), stored);
    }
    // The file never holds the password itself.
    QFile f(path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Every byte array contains the empty one, so the empty row would fail this check without
    // holding any password.
    if (!password.isEmpty())
        QVERIFY(!bytes.contains(toAnsi(password)) && !bytes.contains(password.toUtf8()));
    // A key that is there, even empty, is read as scrambled, never as the default.
    QCOMPARE(AccountingSettings::read(IniFile(path())).password, password);
}

QTEST_GUILESS_MAIN(TestAccountingSettings)
#include "test_accounting_settings.moc"
