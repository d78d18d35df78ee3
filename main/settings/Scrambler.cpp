/*
 * Turns text into a printable scrambled form and back. Scrambling runs code-page conversion, the
 * XOR pass and the six-bit text in that order; unscrambling runs the inverses in the opposite
 * order. Both byte loops advance a 16-bit register with the scrambled byte, so they stay in step
 * when they start from the same key. Stored text therefore needs the same key, step constants and
 * alphabet to read back.
 */
#include "settings/Scrambler.h"

#include "settings/AnsiCodec.h"
#include "settings/BuildConfig.h"

#include <array>

namespace tovirel {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::uint8_t, 256> makeReverse() {
    std::array<std::uint8_t, 256> t{}; // anything outside the alphabet reads as 'A'
    for (std::uint8_t i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(kAlphabet[i])] = i;
    return t;
}
constexpr auto kReverse = makeReverse();

// The sum is cut to 16 bits first, then multiplied as unsigned 32-bit, which wraps instead of
// overflowing a signed int; the mask keeps the register modulo 65536.
inline std::uint16_t step(std::uint16_t r, std::uint8_t scrambled) {
    return std::uint16_t(
        (std::uint16_t(r + scrambled) * std::uint32_t(build::kScramblerM) + build::kScramblerA) &
        0xFFFF);
}

} // namespace

QByteArray EncryptBytes(const QByteArray &bytes, std::uint16_t key) {
    QByteArray out(bytes.size(), Qt::Uninitialized);
    std::uint16_t r = key;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Only the register's high byte masks the data: with r = 0x1234 the byte 0x41 becomes 0x41
        // ^ 0x12 = 0x53.
        const auto c = std::uint8_t(std::uint8_t(bytes[i]) ^ (r >> 8));
        out[i] = char(c);
        r = step(r, c);
    }
    return out;
}

QByteArray DecryptBytes(const QByteArray &bytes, std::uint16_t key) {
    QByteArray out(bytes.size(), Qt::Uninitialized);
    std::uint16_t r = key;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = std::uint8_t(bytes[i]);
        out[i] = char(std::uint8_t(c ^ (r >> 8)));
        // The register takes the input byte, which is the scrambled one here; feeding it the
        // decoded byte would break every byte after the first.
        r = step(r, c);
    }
    return out;
}

// Like Base64 without padding, but each group is read little-endian and the
// low six bits come out first.
QString EncodeSixBit(const QByteArray &bytes) {
    QString out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (qsizetype i = 0; i < bytes.size(); i += 3) {
        const qsizetype n = qMin<qsizetype>(3, bytes.size() - i);
        std::uint32_t v = 0;
        for (qsizetype k = 0; k < n; ++k)
            v |= std::uint32_t(std::uint8_t(bytes[i + k])) << (8 * k);
        // n bytes give n + 1 characters, so the text length tells the decoder the size of the last
        // group. The single byte 65 gives 65 & 63 = 1 and 65 >> 6 = 1, which is "BB".
        for (qsizetype k = 0; k <= n; ++k)
            out.append(QLatin1Char(kAlphabet[(v >> (6 * k)) & 63]));
    }
    return out;
}

QByteArray DecodeSixBit(const QString &text) {
    const QByteArray t = toAnsi(text);
    QByteArray out;
    out.reserve(t.size() / 4 * 3 + 2);
    for (qsizetype i = 0; i < t.size(); i += 4) {
        const qsizetype n = qMin<qsizetype>(4, t.size() - i);
        std::uint32_t v = 0;
        for (qsizetype k = 0; k < n; ++k)
            v |= std::uint32_t(kReverse[std::uint8_t(t[i + k])]) << (6 * k);
        // n characters give n - 1 bytes: "BB" rebuilds 1 | (1 << 6) = 65, one byte. A lone
        // trailing character gives none.
        for (qsizetype k = 0; k + 1 < n; ++k)
            out.append(char((v >> (8 * k)) & 0xFF));
    }
    return out;
}

QString ScramblePassword(const QString &text, std::uint16_t key) {
    return EncodeSixBit(EncryptBytes(toAnsi(text), key));
}

QString UnscramblePassword(const QString &text, std::uint16_t key) {
    return fromAnsi(DecryptBytes(DecodeSixBit(text), key));
}

std::uint16_t scramblerKey() {
    return build::kScramblerKey;
}

} // namespace tovirel
