/*
 * Turns the shades chosen by the colour rules into Qt colours and paints marks and corner text
 * over list cells. applyLook stores a row's colours in CellParams, the same structure from which
 * both drawing functions take theirs. An invalid colour there means that none was set, and they
 * then fall back on the palette.
 */
#include "windows/ListLooks.h"

#include "logic/Contrast.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QWidget>

namespace tovirel::windows {

QColor shadeColour(logic::Shade shade) {
    return shade == logic::Shade::None ? QColor() : QColor::fromRgb(logic::shadeRgb(shade));
}

QColor textOn(const QColor &background, const QWidget *grid) {
    const QColor text = grid->palette().color(QPalette::Text);
    // The masks strip the alpha byte that QRgb carries on top: opaque white, 0xFFFFFFFF, is passed
    // on as 0xFFFFFF.
    return QColor::fromRgb(
        logic::readableTextOn(background.rgb() & 0xFFFFFF, text.rgb() & 0xFFFFFF));
}

void applyLook(const logic::RowLook &look, const QWidget *grid, grid::CellParams &params) {
    // Shade::None leaves colours already in params alone. Otherwise both are set together, since
    // the palette's text may not read on the new background.
    if (look.shade != logic::Shade::None) {
        params.background = shadeColour(look.shade);
        params.foreground = textOn(params.background, grid);
    }
    // Bold is only ever switched on here; a look without it does not clear an earlier setting.
    if (look.bold)
        params.bold = true;
}

void drawNoteMark(QPainter *painter, const QStyleOptionViewItem &option, const QWidget *grid,
                  const QVariant &value, const QColor &markColour, const QString &mark,
                  const grid::CellParams &params) {
    const QRect r = option.rect;
    if (!logic::hasNoteMark(value)) {
        // Selection wins over the row colour, and the palette's base is the last resort. The fill
        // covers what was already drawn in the cell.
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
    painter->setPen(textOn(markColour, grid));
    painter->drawText(r.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, mark);
}

void drawCornerText(QPainter *painter, const QStyleOptionViewItem &option, const QWidget *grid,
                    const QString &text, const grid::CellParams &params) {
    QColor pen;
    // The first match wins: selection, explicit foreground, then a colour derived from the
    // background, which serves params that have a background but no foreground.
    if (option.state & QStyle::State_Selected)
        pen = option.palette.color(QPalette::HighlightedText);
    else if (params.foreground.isValid())
        pen = params.foreground;
    else if (params.background.isValid())
        pen = textOn(params.background, grid);
    else
        pen = option.palette.color(QPalette::Text);
    painter->setPen(pen);
    painter->drawText(option.rect.adjusted(0, 2, -2, 0), Qt::AlignRight | Qt::AlignTop, text);
}

} // namespace tovirel::windows
