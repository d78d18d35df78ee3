#pragma once

#include <QString>

namespace tovirel::logic {

// The part of a pharmacy's name that pharmacies of one town share: the
// name up to and including its first comma ("Самара, ул. Ленина 12" gives
// "Самара,"). Empty when the name has no comma.
QString namePrefix(const QString &name);

// The LIKE pattern that finds the pharmacies whose names begin with the own
// name's prefix: the prefix followed by "%", with the prefix's own "%", "_"
// and "\" escaped so that they stand for themselves. "%" alone when the own
// name has no comma.
QString namePattern(const QString &ownName);

// How a row of the other pharmacies' list is drawn.
struct PharmacyLook {
    enum Shade { None, SharedPrefixYellow, OwnGroupGreen };
    Shade shade = None;
    bool bold = false;
    friend bool operator==(const PharmacyLook &, const PharmacyLook &) = default;
};

// A row of another pharmacy: yellow when its name contains the own name's
// prefix anywhere; green and bold, over the yellow, when it lies in the own
// pharmacy's group, a group's name being longer than one character (so an
// own pharmacy without a group colours nothing green).
PharmacyLook anotherAptRowLook(const QString &rowName, const QString &rowNearest,
                               const QString &ownName, const QString &ownNearest);

} // namespace tovirel::logic
