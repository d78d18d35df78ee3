#pragma once

// The look of the main window's lists, shared by the catalog, the
// nomenclature and the analogs: the palette the colour rules map to, text
// that reads on it in every look, and the marks drawn over the marketing
// and promotion columns.

#include "grid/DBGrid.h"
#include "logic/RowColours.h"

#include <QColor>
#include <QString>
#include <QVariant>

class QPainter;
class QStyleOptionViewItem;
class QWidget;

namespace tovirel::windows {

// Invalid for Shade::None: the grid's own.
QColor shadeColour(logic::Shade shade);

inline const QColor kMarketingBlue = shadeColour(logic::Shade::MarketingBlue);
inline const QColor kPromotionGreen = shadeColour(logic::Shade::PromotionGreen);

// Text on a row colour: the look's own where it reads, else dark (the row
// colours are all light, and the dark looks' text is light).
QColor textOn(const QColor &background, const QWidget *grid);

// A look's shade over the grid's own colour, as the rules leave it.
void applyLook(const logic::RowLook &look, const QWidget *grid, grid::CellParams &params);

// Over a marketing or promotion cell, after the grid has drawn it: mark on
// markColour at the top left, or, for a single blank, the cell again in the
// row's own background without a mark.
void drawNoteMark(QPainter *painter, const QStyleOptionViewItem &option, const QWidget *grid,
                  const QVariant &value, const QColor &markColour, const QString &mark,
                  const grid::CellParams &params);

// Text right-aligned 2 pixels inside the cell's right edge, 2 pixels below
// its top, in a colour that reads on the cell.
void drawCornerText(QPainter *painter, const QStyleOptionViewItem &option, const QWidget *grid,
                    const QString &text, const grid::CellParams &params);

} // namespace tovirel::windows
