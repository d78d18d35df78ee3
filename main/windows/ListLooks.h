#pragma once

// The look of the main window's lists, shared by the nomenclature and the
// analogs: the palette the colour rules map to, and the marks drawn over
// the marketing and promotion columns.

#include "grid/DBGrid.h"
#include "logic/RowColours.h"

#include <QColor>
#include <QString>
#include <QVariant>

class QPainter;
class QStyleOptionViewItem;

namespace tovirel::windows {

// The palette of the main window's lists ($BBGGRR values as RGB).
inline const QColor kMarketingBlue{0x33, 0xCC, 0xFF};
inline const QColor kPromotionGreen{0x75, 0xFF, 0xB8};

QColor shadeColour(logic::Shade shade);

// A look's shade over the grid's own colour, as the rules leave it.
void applyLook(const logic::RowLook &look, grid::CellParams &params);

// Over a marketing or promotion cell, after the grid has drawn it: mark on
// markColour at the top left, or, for a single blank, the cell again in the
// row's own background without a mark.
void drawNoteMark(QPainter *painter, const QStyleOptionViewItem &option, const QVariant &value,
                  const QColor &markColour, const QString &mark,
                  const grid::CellParams &params);

// Text right-aligned 2 pixels inside the cell's right edge, 2 pixels below
// its top, in the cell's text colour.
void drawCornerText(QPainter *painter, const QStyleOptionViewItem &option, const QString &text);

} // namespace tovirel::windows
