#include "database/NameOrder.h"

namespace tovirel::db {
namespace {

QString fold(QStringView text) {
    QString key(text.size(), Qt::Uninitialized);
    QChar *out = key.data();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        QChar k = c;
        if (u == 0xDF) { // ß weighs as S
            k = QLatin1Char('S');
        } else if (u == 0x401 || u == 0x451) { // Ё weighs as Е
            k = QChar(0x415);
        } else if (u >= 0xC0 && u < 0x250 && c.decompositionTag() == QChar::Canonical) {
            // Accented Latin letters weigh as their base letter. Not Cyrillic:
            // Й is a letter of its own, though it decomposes to И.
            const QString d = c.decomposition();
            if (!d.isEmpty())
                k = d[0];
        }
        *out++ = k.toUpper();
    }
    return key;
}

} // namespace

QString collationKey(QStringView text) {
    return fold(text);
}

} // namespace tovirel::db
