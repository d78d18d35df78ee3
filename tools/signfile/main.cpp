// tovirel-signfile: the release side of the updater's download check.
//
//   tovirel-signfile sign KEY.pem FILE [OUT]
//       writes the detached Ed25519 signature of FILE as one base64 line to
//       OUT (FILE.sig when OUT is left out; "-" for standard output)
//   tovirel-signfile pubkey KEY.pem
//       prints the public key in the form of the Update/publicKey setting
//   tovirel-signfile --help | --version
//
// KEY.pem is an Ed25519 private key in PEM, e.g. from
// `openssl genpkey -algorithm ed25519 -out KEY.pem`. It belongs on the
// release machine only.

#include "settings/BuildConfig.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

const char kUsage[] = "usage: tovirel-signfile sign KEY.pem FILE [OUT|-]\n"
                      "           writes FILE's detached signature to OUT (FILE.sig by\n"
                      "           default, - for standard output)\n"
                      "       tovirel-signfile pubkey KEY.pem\n"
                      "           prints the public key for [Update] publicKey\n"
                      "       tovirel-signfile --help | --version\n"
                      "Exit status: 0 done, 1 failed, 2 wrong arguments.\n";

int usage() {
    std::cerr << kUsage;
    return 2;
}

int fail(const std::string &what) {
    std::cerr << "tovirel-signfile: " << what;
    if (unsigned long code = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        std::cerr << ": " << text;
    }
    std::cerr << '\n';
    return 1;
}

// Only a regular file: reading a folder or a device through a stream
// throws, or never ends.
bool readFile(const std::string &name, std::vector<unsigned char> *data) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(name, ec))
        return false;
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    try {
        data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception &) {
        return false;
    }
    return !in.bad();
}

// Whether writing to out would overwrite one of the inputs (the release file
// itself, or the private key), whatever names or links lead there.
bool sameFile(const std::string &out, const std::string &input) {
    std::error_code ec;
    return std::filesystem::equivalent(out, input, ec) && !ec;
}

Pkey readPrivateKey(const std::string &name) {
    std::FILE *file = std::fopen(name.c_str(), "rb");
    if (!file)
        return nullptr;
    Pkey key(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
    std::fclose(file);
    if (key && EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519)
        return nullptr;
    return key;
}

std::string base64(const unsigned char *data, size_t size) {
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()), data,
                                  static_cast<int>(size));
    out.resize(static_cast<size_t>(n));
    return out;
}

int printPublicKey(const std::string &keyFile) {
    Pkey key = readPrivateKey(keyFile);
    if (!key)
        return fail("no Ed25519 private key in " + keyFile);
    unsigned char raw[32];
    size_t size = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key.get(), raw, &size) != 1 || size != sizeof raw)
        return fail("cannot take the public key from " + keyFile);
    std::cout << base64(raw, size) << '\n';
    return 0;
}

int sign(const std::string &keyFile, const std::string &dataFile, std::string out) {
    Pkey key = readPrivateKey(keyFile);
    if (!key)
        return fail("no Ed25519 private key in " + keyFile);
    std::vector<unsigned char> data;
    if (!readFile(dataFile, &data))
        return fail("cannot read " + dataFile);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    unsigned char signature[64];
    size_t size = sizeof signature;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature, &size, data.data(), data.size()) != 1 ||
        size != sizeof signature)
        return fail("signing failed");
    const std::string line = base64(signature, size) + "\n";
    if (out == "-") {
        std::cout << line;
        return std::cout.flush() ? 0 : fail("cannot write the signature");
    }
    if (out.empty())
        out = dataFile + ".sig";
    if (sameFile(out, dataFile) || sameFile(out, keyFile))
        return fail("refusing to write the signature over " + out + ", an input of the signing");
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << line;
    file.close();
    return file ? 0 : fail("cannot write " + out);
}

} // namespace

int main(int argc, char **argv) {
#ifdef _WIN32
    // Lines end in a line feed alone, as on Linux: the output is compared
    // and stored byte for byte, and the C library's text mode would add a
    // carriage return to each.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return std::cout.flush() ? 0 : 1;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "tovirel-signfile " << tovirel::build::kVersion << '\n';
        return std::cout.flush() ? 0 : 1;
    }
    if (args.size() == 2 && args[0] == "pubkey")
        return printPublicKey(args[1]);
    if ((args.size() == 3 || args.size() == 4) && args[0] == "sign")
        return sign(args[1], args[2], args.size() == 4 ? args[3] : std::string());
    return usage();
}
