/*
 * Looks for a position in an area where a rectangle of a given size is least covered by a list of
 * others. Candidate corners are first shifted into the area by inside, then measured by
 * coveredArea, and the smallest cover wins.
 */
#include "logic/Placement.h"

#include <algorithm>
#include <climits>

namespace tovirel::logic {

namespace {

qint64 coveredArea(const QRect &frame, const QList<QRect> &ours) {
    // The frames of ours may overlap one another; a pixel counts once.
    qint64 covered = 0;
    // Each pass handles one band of rows and jumps to the next edge below y. A frame of rows 0 to
    // 99 with one rectangle on rows 20 to 49 takes three passes, starting at 0, 20 and 50.
    for (int y = frame.top(); y <= frame.bottom();) {
        // Rows of equal cover form bands between the frames' edges.
        int next = frame.bottom() + 1;
        for (const QRect &r : ours) {
            if (r.top() > y)
                next = std::min(next, r.top());
            if (r.bottom() + 1 > y)
                next = std::min(next, r.bottom() + 1);
        }
        QList<std::pair<int, int>> spans;
        for (const QRect &r : ours)
            if (r.top() <= y && y <= r.bottom()) {
                const int left = std::max(r.left(), frame.left());
                const int right = std::min(r.right(), frame.right());
                if (left <= right)
                    spans.append({left, right});
            }
        std::sort(spans.begin(), spans.end());
        // With spans sorted by left edge, only the columns beyond end are new: 0 to 9 and 5 to 14
        // add 10 and then 5, giving 15.
        int width = 0, end = INT_MIN;
        for (const auto &[left, right] : spans) {
            const int from = std::max(left, end + 1);
            if (right >= from)
                width += right - from + 1;
            end = std::max(end, right);
        }
        covered += qint64(width) * (next - y);
        y = next;
    }
    return covered;
}

QPoint inside(const QRect &area, QSize size, QPoint p) {
    // The inner max keeps the clamp's bounds in order when size exceeds the area; the place is
    // then pinned to the left or top edge.
    const int x = std::clamp(p.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    const int y = std::clamp(p.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    return {x, y};
}

} // namespace

QPoint uncoveredPlace(const QRect &area, QSize size, const QList<QRect> &ours, QPoint preferred) {
    QList<QPoint> candidates{preferred};
    for (const QRect &r : ours) {
        candidates << QPoint(r.right() + 1, r.top()) << QPoint(r.right() + 1, area.top())
                   << QPoint(r.left(), r.bottom() + 1) << QPoint(area.left(), r.bottom() + 1)
                   << QPoint(r.left() - size.width(), r.top());
    }
    candidates << area.topRight() - QPoint(size.width() - 1, 0)
               << area.bottomLeft() - QPoint(0, size.height() - 1)
               << area.bottomRight() - QPoint(size.width() - 1, size.height() - 1);
    QPoint best = inside(area, size, preferred);
    qint64 bestCover = coveredArea(QRect(best, size), ours);
    for (const QPoint &c : candidates) {
        if (bestCover == 0)
            break;
        const QPoint p = inside(area, size, c);
        const qint64 cover = coveredArea(QRect(p, size), ours);
        // Only a strictly smaller cover replaces the best, so on a tie the preferred place stays,
        // then the earlier candidate.
        if (cover < bestCover) {
            best = p;
            bestCover = cover;
        }
    }
    return best;
}

} // namespace tovirel::logic
