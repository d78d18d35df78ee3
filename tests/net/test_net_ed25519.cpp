/*
 * Checks the Ed25519 verification, the decoding of signature lines and public keys, and the
 * command line signing tool. Keys are made afresh by initTestCase(), which Qt Test runs before the
 * other slots. Agreement is tested in both directions: signatures from openssl must pass
 * verifyEd25519(), and signatures from the tool must pass both verifyEd25519() and openssl. Around
 * each accepted input stand near misses that must be refused, so that a check which accepts too
 * much fails as well.
 */
#include "TestPki.h"
#include "net/Ed25519.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tovirel;

class TestEd25519 : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Holds only paths; the files themselves lie in m_dir and are deleted with it.
    test::TestPki m_pki;

    // Gives the raw 32 bytes by way of openssl and decodePublicKey(). A failure ends the whole
    // program, because QVERIFY returns without a value and so cannot be used in a function that
    // returns one.
    QByteArray pub(const QString &key) {
        QString error;
        const QString text = test::publicKeyOf(key, &error);
        if (!error.isEmpty())
            qFatal("%s", qPrintable(error));
        return *decodePublicKey(text);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QString error;
        m_pki = test::TestPki::create(m_dir.path(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // The first test vector of the Ed25519 definition (empty message).
    void publishedVector() {
        const QByteArray key =
            QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
        const QByteArray sig = QByteArray::fromHex(
            "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc6"
            "1e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
        QVERIFY(verifyEd25519(QByteArray(), sig, key));
        // The same signature with a one-byte message must fail, which shows that the check above
        // did not pass merely for lack of data.
        QVERIFY(!verifyEd25519(QByteArray("x"), sig, key));
    }

    // Signatures made by openssl itself, and every kind of tampering.
    void verifiesOpensslSignatures() {
        const QByteArray message = QByteArray(100000, 'a') + "tail";
        QString error;
        const QByteArray line = test::opensslSignatureLine(m_pki.signingKey, message, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const std::optional<QByteArray> sig = decodeSignatureLine(line);
        QVERIFY(sig);
        const QByteArray key = pub(m_pki.signingKey);
        QVERIFY(verifyEd25519(message, *sig, key));

        QByteArray changed = message;
        // One byte of the long run of 'a' changes while the length stays; the next check shortens
        // the message instead.
        changed[5000] = 'b';
        QVERIFY(!verifyEd25519(changed, *sig, key));
        QVERIFY(!verifyEd25519(message.left(message.size() - 1), *sig, key));
        QByteArray badSig = *sig;
        // Flipping the lowest bit is sure to change the byte, whatever value the fresh key gave
        // it.
        badSig[10] = char(badSig[10] ^ 1);
        QVERIFY(!verifyEd25519(message, badSig, key));
        QVERIFY(!verifyEd25519(message, *sig, pub(m_pki.otherSigningKey)));
        // Inputs one byte too short, 63 instead of 64 and 31 instead of 32, must be refused rather
        // than read past their end.
        QVERIFY(!verifyEd25519(message, sig->left(63), key));
        QVERIFY(!verifyEd25519(message, *sig, key.left(31)));
        QVERIFY(!verifyEd25519(message, QByteArray(64, '\0'), key));
    }

    void signatureLine_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        // 64 bytes make 88 base64 characters with "==" at the end.
        const QByteArray b64 = QByteArray(64, '\x5a').toBase64();
        QTest::newRow("bare") << b64 << true;
        QTest::newRow("LF") << b64 + "\n" << true;
        QTest::newRow("CR LF and blanks") << "  " + b64 + " \r\n" << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("63 bytes") << QByteArray(63, 'x').toBase64() << false;
        // 65 bytes also encode to 88 characters, so the length of the text alone cannot tell this
        // row from a valid one; the decoded size has to be checked.
        QTest::newRow("65 bytes") << QByteArray(65, 'x').toBase64() << false;
        QTest::newRow("two lines") << b64 + "\n" + b64 + "\n" << false;
        // Has the right length of 88 characters, but none of them belongs to the base64 alphabet.
        QTest::newRow("not base64") << QByteArray(88, '*') << false;
        QTest::newRow("an HTML page") << QByteArray("<html>Not Found</html>") << false;
    }
    void signatureLine() {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        const std::optional<QByteArray> sig = decodeSignatureLine(text);
        QCOMPARE(bool(sig), valid);
        if (valid)
            QCOMPARE(*sig, QByteArray(64, '\x5a'));
    }

    // A key must decode to exactly 32 bytes, so 33 are refused, as are an empty setting and text
    // outside the base64 alphabet.
    void publicKeySetting() {
        QVERIFY(decodePublicKey(QString::fromLatin1(QByteArray(32, '\1').toBase64())));
        QVERIFY(!decodePublicKey(QString()));
        QVERIFY(!decodePublicKey(QString::fromLatin1(QByteArray(33, '\1').toBase64())));
        QVERIFY(!decodePublicKey(QStringLiteral("ключ")));
    }

    // The release tool: its public key is the one openssl sees, its
    // signatures pass both our check and openssl's.
    void signTool() {
        // SIGNFILE_PATH has to be defined by the build as a string literal, or QStringLiteral does
        // not compile.
        const QString tool = QStringLiteral(SIGNFILE_PATH);
        QString error;
        QByteArray out;
        QVERIFY2(test::runTool(tool, {"pubkey", m_pki.signingKey}, &error, &out),
                 qPrintable(error));
        QCOMPARE(QString::fromLatin1(out.trimmed()), test::publicKeyOf(m_pki.signingKey, &error));
        // The comparison above trims the output, so the single closing newline is checked
        // separately.
        QVERIFY(out.endsWith('\n') && out.count('\n') == 1);

        const QString file = m_dir.filePath(QStringLiteral("release.bin"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The literal is split because a hex escape takes in all hex digits that follow, and the E
        // of "ELF" is one.
        const QByteArray data = QByteArray("\x7f"
                                           "ELF") +
                                QByteArray(300000, '\x90');
        f.write(data);
        f.close();
        // Without a third argument the tool writes its signature next to the file, under the same
        // name with ".sig" added.
        QVERIFY2(test::runTool(tool, {"sign", m_pki.signingKey, file}, &error), qPrintable(error));
        QFile sigFile(file + QStringLiteral(".sig"));
        QVERIFY(sigFile.open(QIODevice::ReadOnly));
        const QByteArray line = sigFile.readAll();
        QVERIFY(line.endsWith('\n') && line.count('\n') == 1);
        const std::optional<QByteArray> sig = decodeSignatureLine(line);
        QVERIFY(sig);
        QVERIFY(verifyEd25519(data, *sig, pub(m_pki.signingKey)));

        // openssl expects the 64 raw bytes here, not the base64 line, so the decoded signature
        // gets a file of its own. It must be closed before openssl reads it.
        QFile raw(m_dir.filePath(QStringLiteral("release.rawsig")));
        QVERIFY(raw.open(QIODevice::WriteOnly));
        raw.write(*sig);
        raw.close();
        QVERIFY2(test::runTool(QStringLiteral("openssl"),
                               {"pkeyutl", "-verify", "-rawin", "-inkey", m_pki.signingKey, "-in",
                                file, "-sigfile", raw.fileName()},
                               &error),
                 qPrintable(error));

        // To standard output as well, and refusals.
        QVERIFY(test::runTool(tool, {"sign", m_pki.signingKey, file, "-"}, &error, &out));
        QCOMPARE(out, line); // Ed25519 signatures are deterministic
        // Refused in turn: a certificate in place of a key, an EC key in place of an Ed25519 one,
        // and a file that does not exist. A nonzero exit code makes runTool() return false.
        QVERIFY(!test::runTool(tool, {"sign", m_pki.caCert, file, "-"}, &error, &out));
        QVERIFY(!test::runTool(tool, {"sign", m_pki.serverKey, file, "-"}, &error, &out));
        QVERIFY(
            !test::runTool(tool, {"sign", m_pki.signingKey, file + "-missing", "-"}, &error, &out));
    }
};

// No display is needed, as this main function creates only a QCoreApplication. The moc file is
// included below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestEd25519)
#include "test_net_ed25519.moc"
