/*
 * Checks detached Ed25519 signatures through OpenSSL and decodes the base64 texts that carry
 * signatures and keys. Both decoders share one strict routine and differ in the byte count they
 * demand. Their results are the raw bytes verifyEd25519 expects, and each failure comes back as
 * nullopt or false, without a reason.
 */
#include "net/Ed25519.h"

#include <openssl/evp.h>

#include <memory>

namespace tovirel {

namespace {

std::optional<QByteArray> decodeBase64Exactly(const QByteArray &text, int size) {
    const QByteArray trimmed = text.trimmed();
    // Trimming removes the outer line ends, so one still present means the text spans several
    // lines.
    if (trimmed.isEmpty() || trimmed.contains('\n') || trimmed.contains('\r'))
        return std::nullopt;
    // Without the abort flag Qt skips characters outside the alphabet, and a damaged text could
    // still decode.
    auto decoded = QByteArray::fromBase64Encoding(trimmed, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        return std::nullopt;
    return decoded.decoded;
}

// These deleters let the early returns below release the OpenSSL objects.
struct PkeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};

} // namespace

bool verifyEd25519(const QByteArray &message, const QByteArray &signature,
                   const QByteArray &publicKey) {
    if (signature.size() != kEd25519SignatureSize || publicKey.size() != kEd25519PublicKeySize)
        return false;
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(publicKey.constData()),
        static_cast<size_t>(publicKey.size())));
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx)
        return false;
    // Ed25519 hashes internally: no digest is named, and the message goes in
    // one piece (the one-shot call is the only form it supports).
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // The call gives 1 for a match, 0 for a mismatch and possibly a negative value for other
    // errors, so testing for nonzero would accept an error.
    return EVP_DigestVerify(ctx.get(),
                            reinterpret_cast<const unsigned char *>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char *>(message.constData()),
                            static_cast<size_t>(message.size())) == 1;
}

std::optional<QByteArray> decodeSignatureLine(const QByteArray &text) {
    return decodeBase64Exactly(text, kEd25519SignatureSize);
}

std::optional<QByteArray> decodePublicKey(const QString &text) {
    return decodeBase64Exactly(text.toLatin1(), kEd25519PublicKeySize);
}

} // namespace tovirel
