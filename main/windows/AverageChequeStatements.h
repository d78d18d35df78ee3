#pragma once

// The average cheque report's statements on the central database, line by
// line (see MainStatements.h).

#include <QStringList>

namespace tovirel::windows::sql {

// The average cheque of each day of the period. Parameters: apt, StartDate,
// EndDate (text "yyyy-mm-dd"; the day after the last as the upper bound).
inline QStringList averageCheque() {
    return {
        QStringLiteral("SELECT sort_date as Дата, round(AvgSum, 2) as СредняяСуммаЧека "),
        QStringLiteral("FROM ( "),
        QStringLiteral("SELECT AVG(sum) as AvgSum, DATE(DateTimeCheque) as sort_date "),
        QStringLiteral("FROM ChequeList "),
        QStringLiteral("Where apt = :apt and DateTimeCheque > :StartDate and  DateTimeCheque < "
                       ":EndDate"),
        QStringLiteral("GROUP by sort_date "),
        QStringLiteral(") temp "),
        QStringLiteral("order by Дата "),
    };
}

} // namespace tovirel::windows::sql
