#pragma once

#include <QString>

namespace tovirel {

// Compares two version texts part by part ("1.50" against "1.51"): 1 when
// s1 is the greater, -1 when it is the smaller, 0 when equal, -2 when the
// two have a different number of parts. A part that is not a decimal
// integer counts as 0.
int CompareVersion(const QString &s1, const QString &s2);

} // namespace tovirel
