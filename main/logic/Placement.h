#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace tovirel::logic {

// Where a window with a frame of size goes on area so that none of the
// frames in ours (the program's other windows on screen) covers it: preferred
// when nothing covers it there; otherwise the first place beside or below
// one of ours, or in a corner of area, that nothing covers; when every place
// is covered, the one covered least (preferred on a tie). The place keeps
// the window inside area where it fits.
QPoint uncoveredPlace(const QRect &area, QSize size, const QList<QRect> &ours, QPoint preferred);

} // namespace tovirel::logic
