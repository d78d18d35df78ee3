#pragma once

#include "grid/DBGrid.h"
#include "windows/ListLooks.h"

namespace tovirel {

// The totals under the reports' columns: centred, bold red of size 10 on
// yellow, two decimals.
inline grid::Footer reportTotalFooter(grid::Footer::Value value) {
    grid::Footer f;
    f.value = value;
    f.alignment = Qt::AlignCenter;
    f.bold = true;
    f.pointSize = 10;
    // The red made just dark enough to read on the yellow.
    f.color = windows::readableOn(QColor(0xFF, 0x00, 0x00), QColor(0xFF, 0xFF, 0x00));
    f.background = QColor(0xFF, 0xFF, 0x00);
    f.displayFormat = QStringLiteral("0.00");
    return f;
}

// A fixed text under a column, centred in the grid's own font.
inline grid::Footer reportTextFooter(const QString &text) {
    grid::Footer f;
    f.value = grid::Footer::Value::Text;
    f.text = text;
    f.alignment = Qt::AlignCenter;
    return f;
}

} // namespace tovirel
