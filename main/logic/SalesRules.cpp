/*
 * Reads the balance through its text, so integers, decimals and strings take one path.
 */
#include "logic/SalesRules.h"

#include <QString>

#include <cmath>

namespace tovirel::logic {

bool aboutToRunOut(const QVariant &probableBalance) {
    if (!probableBalance.isValid() || probableBalance.isNull())
        return false;
    bool ok = false;
    const double value = probableBalance.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return false;
    return std::trunc(value) < 2;
}

} // namespace tovirel::logic
