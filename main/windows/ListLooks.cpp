#include "windows/ListLooks.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace tovirel::windows {

QColor shadeColour(logic::Shade shade) {
    switch (shade) {
    case logic::Shade::None:
        break;
    case logic::Shade::MarketingBlue:
        return kMarketingBlue;
    case logic::Shade::PromotionGreen:
        return kPromotionGreen;
    case logic::Shade::NoStockGrey:
        return QColor(0xDC, 0xDC, 0xDC);
    case logic::Shade::ZeroPriceLilac:
        return QColor(0xA0, 0xA0, 0xF0);
    case logic::Shade::NegativeBalancePink:
        return QColor(0xF6, 0x82, 0xE3);
    case logic::Shade::ShortExpiryRed:
        return QColor(0xFF, 0x60, 0x60);
    case logic::Shade::NotInStockGrey:
        return QColor(0xC8, 0xC8, 0xC8);
    }
    return QColor();
}

void applyLook(const logic::RowLook &look, grid::CellParams &params) {
    if (look.shade != logic::Shade::None)
        params.background = shadeColour(look.shade);
    if (look.bold)
        params.bold = true;
}

void drawNoteMark(QPainter *painter, const QStyleOptionViewItem &option, const QVariant &value,
                  const QColor &markColour, const QString &mark,
                  const grid::CellParams &params) {
    const QRect r = option.rect;
    if (!logic::hasNoteMark(value)) {
        QColor background = params.background;
        if (option.state & QStyle::State_Selected)
            background = option.palette.color(QPalette::Highlight);
        else if (!background.isValid())
            background = option.palette.color(QPalette::Base);
        painter->fillRect(r, background);
        painter->drawText(r, Qt::AlignLeft | Qt::AlignTop, QStringLiteral(" "));
        return;
    }
    painter->fillRect(r, markColour);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(r.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, mark);
}

void drawCornerText(QPainter *painter, const QStyleOptionViewItem &option, const QString &text) {
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(option.rect.adjusted(0, 2, -2, 0), Qt::AlignRight | Qt::AlignTop, text);
}

} // namespace tovirel::windows
