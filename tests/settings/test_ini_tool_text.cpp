// tovirel-ini refuses text that Config.ini cannot hold instead of storing
// "?" in its place.
#include "settings/IniFile.h"
#include "settings/Scrambler.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tovirel;

// Runs the tovirel-ini program as a child process on a temporary Config.ini and judges it by exit
// code, standard error and the file left behind. A row passes its value as an argument, or as
// "--password" with the text on standard input. A non-empty "refused" column expects failure and
// an untouched file; an empty one expects the value to read back through IniFile.
class TestIniToolText : public QObject {
    Q_OBJECT
private slots:
    void text_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");    // "--password": the input below
        QTest::addColumn<QByteArray>("input"); // standard input, UTF-8
        QTest::addColumn<QString>("refused");  // the characters named; empty: stored
        QTest::newRow("Cyrillic folder") << "LogTransaction"
                                         << "C:\\Касса\\Логи" << QByteArray() << QString();
        QTest::newRow("Latin folder") << "LogTransaction"
                                      << "D:\\Kassé" << QByteArray() << "é";
        QTest::newRow("Cyrillic password")
            << "dbpass"
            << "--password" << QStringLiteral("пароль\n").toUtf8() << QString();
        // Only the characters the code page lacks are named, in order of appearance: "Grüße" gives
        // "üß".
        QTest::newRow("Latin password")
            << "dbpass"
            << "--password" << QStringLiteral("Grüße\n").toUtf8() << "üß";
    }
    void text() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, input);
        QFETCH(QString, refused);
        QTemporaryDir dir;
        const QString ini = QDir(dir.path()).filePath("Config.ini");
        // A key already in the file lets the refusal rows show that existing content survives byte
        // for byte.
        const QByteArray before = "[DataBase]\r\ndb=tovirel\r\n";
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        QProcess tool;
        tool.start(QStringLiteral(TOVIREL_INI_PATH), {ini, "DataBase", key, value});
        QVERIFY(tool.waitForStarted());
        tool.write(input);
        // Sends end of file once the input is written; a tool reading its input to the end would
        // otherwise wait until the timeout.
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(10000));
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray after = f.readAll();
        if (!refused.isEmpty()) {
            QCOMPARE(tool.exitCode(), 1);
            QCOMPARE(err.trimmed(), QStringLiteral("Знаки «%1» нельзя сохранить в файле настроек "
                                                   "(кодировка Windows-1251).")
                                        .arg(refused));
            QCOMPARE(after, before);
            return;
        }
        QVERIFY2(tool.exitCode() == 0, qPrintable(err));
        const IniFile file(ini);
        // Passwords are stored scrambled, so they are unscrambled before comparing. The expected
        // text is trimmed because the newline ending the input is not part of the password.
        if (value == QLatin1String("--password"))
            QCOMPARE(UnscramblePassword(file.readString("DataBase", key, {}), scramblerKey()),
                     QString::fromUtf8(input).trimmed());
        else
            QCOMPARE(file.readString("DataBase", key, {}), value);
    }
};

QTEST_GUILESS_MAIN(TestIniToolText)
#include "test_ini_tool_text.moc"
