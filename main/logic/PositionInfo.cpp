/*
 * Turns a batch row's raw values into display text for the short panel and for the detailed list.
 * Both go through textForm with the caller's locale, so a value is formatted alike in both, and
 * both share the unit texts.
 */
#include "logic/PositionInfo.h"

#include "logic/Address.h"
#include "logic/RegionalFormat.h"

namespace tovirel::logic {

namespace {

// The units carry their own leading space, so they are joined straight to the number.
const QString kPieces = QStringLiteral(" шт.");
const QString kRoubles = QStringLiteral(" руб.");

} // namespace

PanelTexts panelTexts(const PositionRow &row, const QLocale &locale) {
    PanelTexts t;
    t.balance = textForm(row.balance, locale) + kPieces;
    t.price = textForm(row.price, locale) + kRoubles;
    t.maker = textForm(row.Manufacturer, locale);
    // The address is made text first, then split into cabinet and showcase.
    t.address = addressText(textForm(row.adress, locale));
    t.mnn = textForm(row.mnn, locale);
    return t;
}

QList<DetailRow> detailRows(const PositionRow &row, const QLocale &locale) {
    const QString balance = textForm(row.balance, locale);
    // The formatted text is tested, not the number, so only an empty text or exactly "0" counts as
    // none.
    const bool none = balance.isEmpty() || balance == QLatin1String("0");
    return {
        {QStringLiteral("Остаток:"), none ? QStringLiteral("Нет в наличии") : balance + kPieces},
        {QStringLiteral("Цена:"), textForm(row.price, locale) + kRoubles},
        {QStringLiteral("Рецептурный:"), textForm(row.recipe, locale)},
        {QStringLiteral("Категория:"), textForm(row.category, locale)},
        {QStringLiteral("Деление:"), textForm(row.devide, locale)},
        {QStringLiteral("Маркетинг:"), textForm(row.marketing, locale)},
        {QStringLiteral("Акция:"), textForm(row.promoAction, locale)},
        {QStringLiteral("Дозировка:"), textForm(row.dosage, locale)},
        {QStringLiteral("Срок годности:"), textForm(row.expirationDate, locale)},
        {QStringLiteral("Некондиция:"), textForm(row.noncondition, locale)},
    };
}

} // namespace tovirel::logic
