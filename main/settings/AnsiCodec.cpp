#include "settings/AnsiCodec.h"

#ifdef Q_OS_WIN
#include "platform/CodePage.h"
#endif

namespace tovirel {

namespace {

// One character of text at i: a surrogate pair counts as one.
QString characterAt(const QString &text, qsizetype i) {
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return text.mid(i, 2);
    return text.mid(i, 1);
}

bool ansiHolds(const QString &character);

} // namespace

QString ansiMissing(const QString &text) {
    QString missing;
    for (qsizetype i = 0; i < text.size();) {
        const QString c = characterAt(text, i);
        i += c.size();
        if (!ansiHolds(c) && !missing.contains(c))
            missing += c;
    }
    return missing;
}

#ifdef Q_OS_WIN

namespace {

bool ansiHolds(const QString &character) {
    if (character.size() == 1 && character.at(0).unicode() < 0x80)
        return true;
    return !codepage::encodeCharacter(character).isEmpty();
}

} // namespace

QByteArray toAnsi(const QString &text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const QString c = characterAt(text, i);
        i += c.size();
        if (c.size() == 1 && c.at(0).unicode() < 0x80) {
            out.append(char(c.at(0).unicode()));
            continue;
        }
        // What the code page lacks becomes one '?', a surrogate pair too.
        const QByteArray bytes = codepage::encodeCharacter(c);
        out.append(bytes.isEmpty() ? QByteArray("?") : bytes);
    }
    return out;
}

QString fromAnsi(const QByteArray &bytes) {
    return codepage::decode(bytes);
}

#else

namespace {

// Windows-1251, bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
// 0x98 is unassigned in the code page and maps to U+0098 both ways, as
// Windows itself does, so every byte survives a round trip.
constexpr char16_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

char16_t decodeByte(unsigned char b) {
    if (b < 0x80)
        return b;
    if (b >= 0xC0)
        return char16_t(0x0410 + (b - 0xC0));
    return kHigh[b - 0x80];
}

char encodeChar(char16_t c) {
    if (c < 0x80)
        return char(c);
    if (c >= 0x0410 && c <= 0x044F)
        return char(0xC0 + (c - 0x0410));
    for (int i = 0; i < 64; ++i) {
        if (kHigh[i] == c)
            return char(0x80 + i);
    }
    return '?';
}

bool ansiHolds(const QString &character) {
    return character.size() == 1 &&
           (character.at(0) == QLatin1Char('?') || encodeChar(character.at(0).unicode()) != '?');
}

} // namespace

QByteArray toAnsi(const QString &text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair is one character the code page cannot hold: one '?'.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        out.append(encodeChar(c.unicode()));
    }
    return out;
}

QString fromAnsi(const QByteArray &bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *p = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        p[i] = QChar(decodeByte(static_cast<unsigned char>(bytes[i])));
    return out;
}

#endif

} // namespace tovirel
