#include "database/NameOrder.h"

#include <algorithm>

namespace tovirel::db {

char16_t foldedChar(char16_t u) {
    // The common letters first: a table lookup would cost more than these tests.
    if (u < 0x80)
        return u >= u'a' && u <= u'z' ? char16_t(u - 0x20) : u;
    if (u >= 0x430 && u <= 0x44F) // а..я
        return char16_t(u - 0x20);
    if (u >= 0x410 && u <= 0x42F) // А..Я
        return u;
    if (u == 0x401 || u == 0x451) // Ё weighs as Е
        return 0x415;
    if (u == 0xDF) // ß weighs as S
        return u'S';
    QChar k(u);
    if (u >= 0xC0 && u < 0x250 && k.decompositionTag() == QChar::Canonical) {
        // Accented Latin letters weigh as their base letter. Not Cyrillic:
        // Й is a letter of its own, though it decomposes to И.
        const QString d = k.decomposition();
        if (!d.isEmpty())
            k = d[0];
    }
    return k.toUpper().unicode();
}

QString collationKey(QStringView text) {
    QString key(text.size(), Qt::Uninitialized);
    QChar *out = key.data();
    for (const QChar c : text)
        *out++ = QChar(foldedChar(c.unicode()));
    return key;
}

int compareFolded(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y)
            continue;
        const char16_t fx = foldedChar(x), fy = foldedChar(y);
        if (fx != fy)
            return fx < fy ? -1 : 1;
    }
    // The rest of the longer text against blanks.
    const QStringView rest = a.size() > n ? a.mid(n) : b.mid(n);
    const int sign = a.size() > n ? 1 : -1;
    for (const QChar c : rest) {
        const char16_t f = foldedChar(c.unicode());
        if (f != u' ')
            return f < u' ' ? -sign : sign;
    }
    return 0;
}

int comparePrefixFolded(QStringView text, QStringView prefix) {
    const qsizetype n = std::min(text.size(), prefix.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = text[i].unicode(), y = prefix[i].unicode();
        if (x == y)
            continue;
        const char16_t fx = foldedChar(x), fy = foldedChar(y);
        if (fx != fy)
            return fx < fy ? -1 : 1;
    }
    return text.size() < prefix.size() ? -1 : 0;
}

} // namespace tovirel::db
