#include "net/Ed25519.h"

#include <openssl/evp.h>

#ifdef TOVIREL_CRYPTO_SONAME
#include <QLibrary>
#include <type_traits>
#endif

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

// OpenSSL's calls. Where the build names the library (Linux), they are
// looked up when a signature is first checked: linked into the program, the
// library would be loaded before main() runs, ahead of the notification-area
// icon, for a check made once an update is there. A library that cannot be
// loaded checks nothing as valid.
struct Crypto {
    decltype(&EVP_PKEY_new_raw_public_key) newRawPublicKey = nullptr;
    decltype(&EVP_PKEY_free) pkeyFree = nullptr;
    decltype(&EVP_MD_CTX_new) mdCtxNew = nullptr;
    decltype(&EVP_MD_CTX_free) mdCtxFree = nullptr;
    decltype(&EVP_DigestVerifyInit) digestVerifyInit = nullptr;
    decltype(&EVP_DigestVerify) digestVerify = nullptr;
    bool ok = false;
};

const Crypto &crypto() {
    static const Crypto calls = [] {
        Crypto c;
#ifdef TOVIREL_CRYPTO_SONAME
        QLibrary lib(QStringLiteral(TOVIREL_CRYPTO_SONAME));
        const auto get = [&](auto &f, const char *name) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(lib.resolve(name));
            return f != nullptr;
        };
        c.ok = get(c.newRawPublicKey, "EVP_PKEY_new_raw_public_key") &&
               get(c.pkeyFree, "EVP_PKEY_free") && get(c.mdCtxNew, "EVP_MD_CTX_new") &&
               get(c.mdCtxFree, "EVP_MD_CTX_free") &&
               get(c.digestVerifyInit, "EVP_DigestVerifyInit") &&
               get(c.digestVerify, "EVP_DigestVerify");
#else
        c = {&EVP_PKEY_new_raw_public_key,
             &EVP_PKEY_free,
             &EVP_MD_CTX_new,
             &EVP_MD_CTX_free,
             &EVP_DigestVerifyInit,
             &EVP_DigestVerify,
             true};
#endif
        return c;
    }();
    return calls;
}

struct PkeyFree {
    void operator()(EVP_PKEY *key) const { crypto().pkeyFree(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX *ctx) const { crypto().mdCtxFree(ctx); }
};

} // namespace

bool verifyEd25519(const QByteArray &message, const QByteArray &signature,
                   const QByteArray &publicKey) {
    if (signature.size() != kEd25519SignatureSize || publicKey.size() != kEd25519PublicKeySize)
        return false;
    const Crypto &c = crypto();
    if (!c.ok)
        return false;
    std::unique_ptr<EVP_PKEY, PkeyFree> key(c.newRawPublicKey(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(publicKey.constData()),
        static_cast<size_t>(publicKey.size())));
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(c.mdCtxNew());
    if (!ctx)
        return false;
    // Ed25519 hashes internally: no digest is named, and the message goes in
    // one piece (the one-shot call is the only form it supports).
    if (c.digestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return c.digestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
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
