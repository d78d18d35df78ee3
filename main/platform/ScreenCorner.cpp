/*
 * Tests whether a point lies in the monitor's top right corner; an empty monitor has none.
 */
#include "platform/ScreenCorner.h"

namespace tovirel {

bool inScreenCorner(QPoint point, const QRect &monitor) {
    if (monitor.isEmpty())
        return false;
    const int rightEdge = monitor.left() + monitor.width(); // the first column past the monitor
    // With left 0, top 0 and width 1920, x from 1910 to 1919 and y from 0 to 10 match.
    return point.x() >= rightEdge - kScreenCornerSize && point.x() < rightEdge &&
           point.y() >= monitor.top() && point.y() <= monitor.top() + kScreenCornerSize;
}

} // namespace tovirel
