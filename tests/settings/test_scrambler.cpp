/*
 * Checks the password scrambler in layers: the six-bit text encoding, the byte cipher under it,
 * and the two functions that join them with the ANSI conversion. Scrambling takes text through the
 * code page to bytes, encrypts them with a 16-bit key and writes the result as letters, digits,
 * '+' and '/'; unscrambling goes back the same way. Fixed samples pin the stored format, while
 * round trips cover other texts and keys.
 */
#include "settings/AnsiCodec.h"
#include "settings/BuildConfig.h"
#include "settings/Scrambler.h"

#include <QRandomGenerator>
#include <QTest>

using namespace tovirel;

class TestScrambler : public QObject {
    Q_OBJECT
private slots:
    void sixBit_data();
    void sixBit();
    void sixBitDecodeOddInput_data();
    void sixBitDecodeOddInput();
    void emptyPassword();
    void knownScrambledPasswords();
    void roundTrip_data();
    void roundTrip();
    void everyAnsiByteRoundTrips();
    void updateUsesScrambledByte();
    void unrepresentableCharacters();
};

void TestScrambler::sixBit_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // The low six bits come first, unlike in Base64. 'a' is 97 = 33 + 1*64, and positions 33 and 1
    // of the alphabet are 'h' and 'B'. Three bytes fill four characters; a rest of one or two
    // bytes takes two or three, with no padding.
    QTest::newRow("a") << QByteArray("a") << "hB";
    QTest::newRow("ab") << QByteArray("ab") << "hJG";
    QTest::newRow("abc") << QByteArray("abc") << "hJ2Y";
    QTest::newRow("abcd") << QByteArray("abcd") << "hJ2YkB";
    QTest::newRow("all ones") << QByteArray("\xff\xff\xff", 3) << "////";
    QTest::newRow("zeros") << QByteArray(4, '\0') << "AAAAAA";
}

void TestScrambler::sixBit() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(EncodeSixBit(bytes), text);
    QCOMPARE(DecodeSixBit(text), bytes);
}

void TestScrambler::sixBitDecodeOddInput_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // A lone trailing character carries fewer than eight bits: no byte.
    QTest::newRow("trailing single") << "hJ2Yh" << QByteArray("abc");
    QTest::newRow("single only") << "h" << QByteArray();
    // Outside the alphabet reads as 'A' (zero).
    QTest::newRow("bang as A") << "h!2Y" << DecodeSixBit(QStringLiteral("hA2Y"));
    QTest::newRow("cyrillic as A")
        << QStringLiteral("hJЖY") << DecodeSixBit(QStringLiteral("hJAY"));
    // '=' is not treated as padding: all four characters count, and three bytes come out.
    QTest::newRow("padding as A") << "hJ==" << DecodeSixBit(QStringLiteral("hJAA"));
}

void TestScrambler::sixBitDecodeOddInput() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(DecodeSixBit(text), bytes);
}

void TestScrambler::emptyPassword() {
    // No salt or length is added, so an empty password is stored as empty text.
    QCOMPARE(ScramblePassword(QString(), scramblerKey()), QString());
    QCOMPARE(UnscramblePassword(QString(), scramblerKey()), QString());
}

// Passwords already stored in chains' Config.ini files must keep reading
// back: these pin the cipher and the shipped constants together.
void TestScrambler::knownScrambledPasswords() {
    // The samples hold for these constants only, so a build with others skips the test instead of
    // failing it.
    if (build::kScramblerKey != 0x1F4B || build::kScramblerM != 0x9E37 ||
        build::kScramblerA != 0x3C6F)
        QSKIP("built with other scrambler constants");
    QCOMPARE(ScramblePassword(QStringLiteral("tuqvex"), 0x1F4B), QStringLiteral("rVx89Un2"));
    QCOMPARE(ScramblePassword(QStringLiteral("Пароль"), 0x1F4B), QStringLiteral("QzipkOdm"));
    QCOMPARE(UnscramblePassword(QStringLiteral("QzipkOdm"), 0x1F4B), QStringLiteral("Пароль"));
    // The lowest and the highest key are pinned as well, which fixes the 16-bit arithmetic at both
    // ends of its range.
    QCOMPARE(ScramblePassword(QStringLiteral("abc"), 0x0000), QStringLiteral("h1ET"));
    QCOMPARE(ScramblePassword(QStringLiteral("abc"), 0xFFFF), QStringLiteral("eaiK"));
}

void TestScrambler::roundTrip_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("key");
    QTest::newRow("default") << "tuqvex" << int(scramblerKey());
    QTest::newRow("cyrillic") << QStringLiteral("ПарольЁё№") << int(scramblerKey());
    QTest::newRow("mixed") << QStringLiteral("Apt-12 склад «Север»") << 0x0001;
    QTest::newRow("one char") << "x" << 0xFFFF;
    QTest::newRow("two chars") << QStringLiteral("щ!") << 0x8000;
    QTest::newRow("blanks kept") << "  pass word  " << 0x1234;
}

void TestScrambler::roundTrip() {
    QFETCH(QString, password);
    QFETCH(int, key);
    const QString stored = ScramblePassword(password, std::uint16_t(key));
    QCOMPARE(stored, ScramblePassword(password, std::uint16_t(key))); // no salt
    // The size is counted in code page bytes, not UTF-8. Six bytes give 6/3*4 = 8 characters; a
    // single byte gives 0 + 2 = 2.
    const qsizetype n = toAnsi(password).size();
    QCOMPARE(stored.size(), n / 3 * 4 + (n % 3 ? n % 3 + 1 : 0));
    for (QChar c : stored)
        QVERIFY2(c.isLetterOrNumber() || c == u'+' || c == u'/', qPrintable(stored));
    QCOMPARE(UnscramblePassword(stored, std::uint16_t(key)), password);
}

void TestScrambler::everyAnsiByteRoundTrips() {
    QByteArray all;
    // Zero is left out. The range includes 0x98, which Windows-1251 leaves unassigned, so the
    // codec must map that byte to some character and back without loss.
    for (int b = 1; b < 256; ++b)
        all.append(char(b));
    const QString text = fromAnsi(all);
    QCOMPARE(toAnsi(text), all);
    auto *rng = QRandomGenerator::global();
    for (int i = 0; i < 200; ++i) {
        const auto key = std::uint16_t(rng->bounded(65536));
        QString s;
        // The upper bound is exclusive: lengths run from 1 to 39, and the keys above from 0 to
        // 65535.
        const int len = rng->bounded(1, 40);
        for (int k = 0; k < len; ++k)
            s.append(text.at(rng->bounded(int(text.size()))));
        QCOMPARE(UnscramblePassword(ScramblePassword(s, key), key), s);
    }
}

// The running value advances with the scrambled byte: a change at one
// position alters that byte and everything after it, nothing before it.
void TestScrambler::updateUsesScrambledByte() {
    const QByteArray a("password1");
    QByteArray b = a;
    // Index 4 is the 'w' of "password1", so four bytes before it must match and the four after it
    // must differ as a whole, though their plain text is the same.
    b[4] = 'W';
    const QByteArray ca = EncryptBytes(a, 0x2222);
    const QByteArray cb = EncryptBytes(b, 0x2222);
    QCOMPARE(ca.left(4), cb.left(4));
    QVERIFY(ca[4] != cb[4]);
    QVERIFY(ca.mid(5) != cb.mid(5));
    QCOMPARE(DecryptBytes(ca, 0x2222), a);
    // A key that is off by one gives other bytes, not an error: nothing in the result tells the
    // caller that the key was wrong.
    QVERIFY(DecryptBytes(ca, 0x2223) != a);
}

void TestScrambler::unrepresentableCharacters() {
    // Not in the code page: replaced by '?' on the way in.
    QCOMPARE(UnscramblePassword(ScramblePassword(QStringLiteral("a€b✓c😀"), 7), 7),
             QStringLiteral("a€b?c?"));
}

QTEST_APPLESS_MAIN(TestScrambler)
#include "test_scrambler.moc"
