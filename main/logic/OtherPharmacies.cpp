/*
 * Derives the shared name prefix once and uses it both for the database search pattern and for
 * shading the rows.
 */
#include "logic/OtherPharmacies.h"

namespace tovirel::logic {

QString namePrefix(const QString &name) {
    const qsizetype comma = name.indexOf(QLatin1Char(','));
    return comma < 0 ? QString() : name.left(comma + 1);
}

QString namePattern(const QString &ownName) {
    QString pattern;
    for (const QChar c : namePrefix(ownName)) {
        // A backslash goes before each special character: "A_1, x" gives "A\_1,%".
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern + QLatin1Char('%');
}

PharmacyLook anotherAptRowLook(const QString &rowName, const QString &rowNearest,
                               const QString &ownName, const QString &ownNearest) {
    PharmacyLook look;
    const QString prefix = namePrefix(ownName);
    // Each string contains the empty one, so without the first test an own name lacking a comma
    // would turn every row yellow.
    if (!prefix.isEmpty() && rowName.contains(prefix))
        look.shade = PharmacyLook::SharedPrefixYellow;
    // Tested last so that green replaces yellow.
    if (rowNearest == ownNearest && rowNearest.size() > 1) {
        look.shade = PharmacyLook::OwnGroupGreen;
        look.bold = true;
    }
    return look;
}

} // namespace tovirel::logic
