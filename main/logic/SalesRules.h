#pragma once

#include <QVariant>

namespace tovirel::logic {

// A row of the sales report is about to run out when the probable balance
// left after today's sales, read as a whole number, is below 2. The value
// comes from the server as an integer, a decimal or its text; a fractional
// part is cut toward zero (1.9 reads as 1, -0.5 as 0, 2.7 as 2), so that a
// batch with a little more than two pieces left is not marked. A value that
// does not read as a number (NULL when the batch has no stock row, the
// column missing) marks nothing.
bool aboutToRunOut(const QVariant &probableBalance);

} // namespace tovirel::logic
