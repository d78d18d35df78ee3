/*
 * Splits a stored address into cabinet and showcase, then words each part that is present.
 */
#include "logic/Address.h"

#include <QStringList>

namespace tovirel::logic {

namespace {

QString placeText(const QString &prefix, const QString &part) {
    // Only the first hyphen divides: "12-3-4" gives place "12" and shelf "3-4".
    const qsizetype hyphen = part.indexOf(QLatin1Char('-'));
    const QString place = hyphen < 0 ? QString() : part.left(hyphen);
    const QString shelf = hyphen < 0 ? part : part.mid(hyphen + 1);
    return prefix + place + QStringLiteral("    Полка № ") + shelf;
}

} // namespace

QString addressText(const QString &addr) {
    if (addr.isEmpty())
        return {};
    const QStringList parts = addr.split(QLatin1Char(';'));
    // value() gives an empty string for a missing part, so "12-3" without a ";" is a cabinet
    // alone. Trimming comes before the tests, so a part of blanks counts as missing.
    const QString cabinet = parts.value(0).trimmed();
    const QString showcase = parts.value(1).trimmed();
    if (!cabinet.isEmpty() && !showcase.isEmpty())
        return placeText(QStringLiteral("Шкаф № "), cabinet) + QStringLiteral("\n\r") +
               placeText(QStringLiteral("Витрина № "), showcase);
    if (!cabinet.isEmpty())
        return placeText(QStringLiteral("Шкаф № "), cabinet);
    if (!showcase.isEmpty())
        return placeText(QStringLiteral("Витрина № "), showcase);
    return {};
}

} // namespace tovirel::logic
