#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace tovirel {

inline constexpr int kEd25519PublicKeySize = 32;
inline constexpr int kEd25519SignatureSize = 64;

// True only when signature (64 raw bytes) is a valid Ed25519 signature of
// message under publicKey (32 raw bytes). Wrong sizes give false.
bool verifyEd25519(const QByteArray &message, const QByteArray &signature,
                   const QByteArray &publicKey);

// The detached signature file: one line holding the 64-byte signature in
// base64; blanks and line ends around it are allowed, anything else is not.
std::optional<QByteArray> decodeSignatureLine(const QByteArray &text);

// The publicKey setting: the raw 32-byte key in base64.
std::optional<QByteArray> decodePublicKey(const QString &text);

} // namespace tovirel
