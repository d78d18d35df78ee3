#pragma once

#include <QPoint>
#include <QRect>

namespace tovirel {

// The screen corner that calls the main window up: the top right corner of
// the primary monitor, kScreenCornerSize pixels to the left of its right
// edge and below its top edge. point and monitor are in the same
// coordinates (on Windows the hook's physical pixels and the primary
// monitor's rectangle, so that no scale enters); a point on another
// monitor, whichever side of the primary it lies, is never in the corner.
inline constexpr int kScreenCornerSize = 10;

bool inScreenCorner(QPoint point, const QRect &monitor);

} // namespace tovirel
