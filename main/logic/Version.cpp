/*
 * Compares dotted versions as numbers from the left; the first differing part decides, so 1.10 is
 * above 1.9.
 */
#include "logic/Version.h"

#include <QStringList>

namespace tovirel {

int CompareVersion(const QString &s1, const QString &s2) {
    if (s1 == s2)
        return 0;
    const QStringList a = s1.trimmed().split(QLatin1Char('.'));
    const QStringList b = s2.trimmed().split(QLatin1Char('.'));
    // "1.5" against "1.5.0" gives -2, so a negative result alone does not mean older.
    if (a.size() != b.size())
        return -2;
    for (qsizetype i = 0; i < a.size(); ++i) {
        bool ok = false;
        int x = a.at(i).trimmed().toInt(&ok, 10);
        if (!ok)
            x = 0;
        int y = b.at(i).trimmed().toInt(&ok, 10);
        if (!ok)
            y = 0;
        if (x > y)
            return 1;
        if (x < y)
            return -1;
    }
    return 0;
}

} // namespace tovirel
