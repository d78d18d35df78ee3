#pragma once

#include <QString>
#include <QStringList>

namespace tovirel::test {

// Keys and certificates made with the openssl command line at test time, in
// a folder of the caller's: a CA, a server certificate that it signed for
// 127.0.0.1 and localhost, one that it signed for another host name only,
// and two Ed25519 signing keys.
struct TestPki {
    QString caCert;     // trust anchor for the client (caFile)
    QString serverCert; // 127.0.0.1, localhost
    QString serverKey;
    QString wrongHostCert; // wrong.invalid only
    QString wrongHostKey;
    QString signingKey;      // Ed25519 private key, PEM
    QString otherSigningKey; // a second, unrelated one

    // Empty error on success.
    static TestPki create(const QString &folder, QString *error);
};

// Runs a program to its end; on failure error holds its output.
bool runTool(const QString &program, const QStringList &arguments, QString *error,
             QByteArray *output = nullptr, const QByteArray &input = QByteArray());

// The setting's form of the public half of an Ed25519 PEM private key,
// taken with openssl (not with our own code).
QString publicKeyOf(const QString &privateKeyPem, QString *error);

// A detached signature line made with openssl pkeyutl (not with our code).
QByteArray opensslSignatureLine(const QString &privateKeyPem, const QByteArray &data,
                                QString *error);

} // namespace tovirel::test
