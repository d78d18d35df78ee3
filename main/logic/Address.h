#pragma once

#include <QString>

namespace tovirel::logic {

// The storage place as the panel shows it. The stored text is
// "cabinet;showcase", each part "place-shelf" and either part may be
// missing: "12-3;4-2" gives "Шкаф № 12    Полка № 3", "\n\r" and
// "Витрина № 4    Полка № 2". A part without a hyphen is all shelf, with
// an empty place number. Empty when neither part holds anything.
QString addressText(const QString &addr);

} // namespace tovirel::logic
