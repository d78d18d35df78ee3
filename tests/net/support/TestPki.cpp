/*
 * Makes throwaway keys, certificates and signatures by running the openssl command line tool.
 * runTool starts the process and reports failure through its error string, and the other functions
 * build on it. The folder given to create is the state shared between steps: the CA key and
 * certificate written there first are what later sign the two leaf certificates. publicKeyOf and
 * opensslSignatureLine take a private key file and turn openssl's binary output into base64 text.
 */
#include "TestPki.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTemporaryFile>

namespace tovirel::test {

// The error string is written only on failure, so a caller that tests it for emptiness must clear
// it first. Starting and running have separate time limits, 10 and 60 seconds.
bool runTool(const QString &program, const QStringList &arguments, QString *error,
             QByteArray *output, const QByteArray &input) {
    QProcess p;
    // When the caller wants the output, stderr stays apart so that diagnostics cannot mix into
    // binary data such as a DER key. Otherwise both streams arrive on stdout, which the failure
    // message reads.
    p.setProcessChannelMode(output ? QProcess::SeparateChannels : QProcess::MergedChannels);
    // Under Wine on a busy machine a start now and then fails outright
    // ("Process failed to start") and goes through when asked again.
    for (int attempt = 1;; ++attempt) {
        p.start(program, arguments);
        if (p.waitForStarted(10000))
            break;
        // Only a failed start is retried, at most twice with 500 ms between; a start that times
        // out gives up at once.
        if (attempt == 3 || p.error() != QProcess::FailedToStart) {
            *error = program + QStringLiteral(": cannot start: ") + p.errorString();
            return false;
        }
        QThread::msleep(500);
    }
    if (!input.isEmpty())
        p.write(input);
    // Gives the child end of input once pending bytes are written; a tool reading stdin to its end
    // would otherwise wait until the time limit.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) +
                 QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError()) +
                 QString::fromLocal8Bit(output ? QByteArray() : p.readAllStandardOutput());
        return false;
    }
    if (output)
        *output = p.readAllStandardOutput();
    return true;
}

namespace {

// The file is closed when f goes out of scope, so openssl can read the text after the return.
bool writeText(const QString &name, const QByteArray &text, QString *error) {
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
        *error = QStringLiteral("cannot write ") + name;
        return false;
    }
    return true;
}

// Needs ca.pem and ca.key in dir already. The name sets the file names and the subject: "server"
// gives server.ext, server.key, server.csr and server.pem, with CN=server. Clients match the host
// against altNames.
bool leafCertificate(const QDir &dir, const QString &name, const QString &altNames,
                     QString *error) {
    const QString ext = dir.filePath(name + QStringLiteral(".ext"));
    if (!writeText(ext,
                   QByteArrayLiteral("basicConstraints=critical,CA:FALSE\n"
                                     "keyUsage=critical,digitalSignature\n"
                                     "extendedKeyUsage=serverAuth\n"
                                     "subjectAltName=") +
                       altNames.toLatin1() + '\n',
                   error))
        return false;
    const QString ossl = QStringLiteral("openssl");
    return runTool(ossl,
                   {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", dir.filePath(name + ".key"), "-out", dir.filePath(name + ".csr"),
                    "-subj", "/CN=" + name},
                   error) &&
           runTool(ossl,
                   {"x509", "-req", "-in", dir.filePath(name + ".csr"), "-CA",
                    dir.filePath("ca.pem"), "-CAkey", dir.filePath("ca.key"), "-CAcreateserial",
                    "-days", "2", "-extfile", ext, "-out", dir.filePath(name + ".pem")},
                   error);
}

} // namespace

TestPki TestPki::create(const QString &folder, QString *error) {
    // runTool leaves error alone on success, so text from an earlier call would look like a
    // failure here.
    error->clear();
    const QDir dir(folder);
    const QString ossl = QStringLiteral("openssl");
    TestPki pki;
    // The chain stops at the first failure, and the CA must come first because both leaf
    // certificates are signed with it.
    if (!runTool(ossl,
                 {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                  "-nodes", "-keyout", dir.filePath("ca.key"), "-out", dir.filePath("ca.pem"),
                  "-days", "2", "-subj", "/CN=Tovirel test CA", "-addext",
                  "basicConstraints=critical,CA:TRUE", "-addext",
                  "keyUsage=critical,keyCertSign,cRLSign"},
                 error) ||
        !leafCertificate(dir, QStringLiteral("server"),
                         QStringLiteral("IP:127.0.0.1,DNS:localhost"), error) ||
        !leafCertificate(dir, QStringLiteral("wronghost"), QStringLiteral("DNS:wrong.invalid"),
                         error) ||
        !runTool(ossl, {"genpkey", "-algorithm", "ed25519", "-out", dir.filePath("signing.pem")},
                 error) ||
        !runTool(ossl, {"genpkey", "-algorithm", "ed25519", "-out", dir.filePath("other.pem")},
                 error))
        return pki;
    // Paths are filled in only after every step succeeded; after a failure they are all empty,
    // though some files may remain in the folder.
    pki.caCert = dir.filePath("ca.pem");
    pki.serverCert = dir.filePath("server.pem");
    pki.serverKey = dir.filePath("server.key");
    pki.wrongHostCert = dir.filePath("wronghost.pem");
    pki.wrongHostKey = dir.filePath("wronghost.key");
    pki.signingKey = dir.filePath("signing.pem");
    pki.otherSigningKey = dir.filePath("other.pem");
    return pki;
}

QString publicKeyOf(const QString &privateKeyPem, QString *error) {
    QByteArray der;
    if (!runTool(QStringLiteral("openssl"),
                 {"pkey", "-in", privateKeyPem, "-pubout", "-outform", "DER"}, error, &der))
        return QString();
    // SubjectPublicKeyInfo of Ed25519: a 12-byte header, then the raw key.
    if (der.size() != 44) {
        *error = QStringLiteral("unexpected public key encoding");
        return QString();
    }
    // 44 bytes less the 12-byte header leaves the 32-byte key, which becomes 44 base64 characters.
    return QString::fromLatin1(der.right(32).toBase64());
}

QByteArray opensslSignatureLine(const QString &privateKeyPem, const QByteArray &data,
                                QString *error) {
    QTemporaryFile in;
    // The flush matters because openssl opens the file by name in another process and would miss
    // bytes still buffered here.
    if (!in.open() || in.write(data) != data.size() || !in.flush()) {
        *error = QStringLiteral("cannot write a temporary file");
        return QByteArray();
    }
    QByteArray signature;
    if (!runTool(QStringLiteral("openssl"),
                 {"pkeyutl", "-sign", "-rawin", "-inkey", privateKeyPem, "-in", in.fileName()},
                 error, &signature))
        return QByteArray();
    // An Ed25519 signature is 64 bytes, so the line is 88 base64 characters and a newline.
    return signature.toBase64() + '\n';
}

} // namespace tovirel::test
