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

class QLabel;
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

namespace tovirel::windows {

// A colour of the program's own (a total's red) on a known background,
// made just dark or light enough to read there.
QColor readableOn(const QColor &colour, const QColor &background);

// A row colour with text that reads on it in every look: the background as
// the rule gives it, the text the look's own where it reads, else dark or
// light.
void setRowColour(grid::CellParams &params, const QColor &background, const QWidget *grid);

// A label that keeps a colour of its own (the product's teal, the red "ЖВ",
// the storage place's blue) whatever the look's style sheet gives the other
// texts, adapted to the look's panels so that it reads on them; again at
// every change of look.
void keepOwnColour(QLabel *label, const QColor &colour);

} // namespace tovirel::windows

namespace tovirel::windows {

// The marks' narrow columns titled as the marks read: "М" and "П".
void titleMarkColumns(grid::DBGrid *grid);

} // namespace tovirel::windows
