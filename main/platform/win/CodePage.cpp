#include "platform/CodePage.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace tovirel::codepage {

namespace {

// The UTF-8 system code page ("Beta: Unicode UTF-8" in the region settings)
// takes neither a default character nor the best-fit flag: with either the
// conversion fails.
bool systemIsUtf8() {
    return GetACP() == CP_UTF8;
}

const wchar_t *wide(const QString &text) {
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

} // namespace

QByteArray encodeCharacter(const QString &character) {
    char buffer[16];
    if (systemIsUtf8()) {
        const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide(character),
                                          int(character.size()), buffer, int(sizeof buffer),
                                          nullptr, nullptr);
        return n > 0 ? QByteArray(buffer, n) : QByteArray();
    }
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide(character),
                                      int(character.size()), buffer, int(sizeof buffer), "?",
                                      &usedDefault);
    return n > 0 && !usedDefault ? QByteArray(buffer, n) : QByteArray();
}

QString decode(const QByteArray &bytes) {
    if (bytes.isEmpty())
        return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    if (n <= 0)
        return QString::fromLatin1(bytes); // every byte kept, as itself
    QString out(n, Qt::Uninitialized);
    const int written = MultiByteToWideChar(CP_ACP, 0, bytes.constData(), int(bytes.size()),
                                            reinterpret_cast<wchar_t *>(out.data()), n);
    if (written <= 0)
        return QString::fromLatin1(bytes);
    out.truncate(written);
    return out;
}

} // namespace tovirel::codepage
