// The 8-bit code page of Config.ini and the stored passwords: the same bytes
// on Linux and on a Russian Windows (code page 1251).
#include "settings/AnsiCodec.h"

#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace tovirel;

class TestAnsiCodec : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
#ifdef Q_OS_WIN
        if (GetACP() != 1251)
            QSKIP("the system code page is not 1251 (a Russian Windows)");
#endif
    }

    void encodes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("missing");
        QTest::newRow("Cyrillic and the number sign")
            << QStringLiteral("Аптека №5 ёЁ") << QByteArray("\xC0\xEF\xF2\xE5\xEA\xE0 \xB9\x35 \xB8\xA8")
            << QString();
        QTest::newRow("euro and dashes") << QStringLiteral("a€b–c—") << QByteArray("a\x88\x62\x96\x63\x97")
                                         << QString();
        // No best fit: not "e", not "/" (which would change a path).
        QTest::newRow("accented letter") << QStringLiteral("café") << QByteArray("caf?")
                                         << QStringLiteral("é");
        QTest::newRow("fullwidth solidus in a path")
            << QStringLiteral("C:\\Аптека／1") << QByteArray("C:\\\xC0\xEF\xF2\xE5\xEA\xE0?1")
            << QStringLiteral("／");
        // A surrogate pair is one character: one '?'.
        QTest::newRow("surrogate pair") << QStringLiteral("a😀b✓😀") << QByteArray("a?b??")
                                        << QStringLiteral("😀✓");
        QTest::newRow("empty") << QString() << QByteArray() << QString();
    }
    void encodes() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, missing);
        QCOMPARE(toAnsi(text), bytes);
        QCOMPARE(ansiMissing(text), missing);
        if (missing.isEmpty())
            QCOMPARE(fromAnsi(bytes), text);
    }

    // Every byte decodes to one character and back to itself, 0x98 (unassigned
    // in the code page) included.
    void everyByteRoundTrips() {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString text = fromAnsi(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(text.at(0x98).unicode(), char16_t(0x0098));
        QCOMPARE(text.at(0xB9), QChar(0x2116));
        QCOMPARE(toAnsi(text), all);
        QCOMPARE(ansiMissing(text), QString());
    }
};

QTEST_GUILESS_MAIN(TestAnsiCodec)
#include "test_ansi_codec.moc"
