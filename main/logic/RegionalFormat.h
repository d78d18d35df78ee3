#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

namespace tovirel::logic {

// The regional format the program writes numbers and dates in: the
// workstation's own, and Russian where the workstation names none (the "C"
// locale of a bare system).
QLocale workstationLocale(const QLocale &system);

// A value's text form as a list shows it: a date in the short date format,
// a number without digit grouping (a fraction up to 15 significant digits,
// with the format's decimal separator), anything else as it stands. NULL
// gives an empty text.
QString textForm(const QVariant &value, const QLocale &locale = QLocale());

} // namespace tovirel::logic
