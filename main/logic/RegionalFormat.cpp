/*
 * Turns values into display text by the type each QVariant carries, using a locale that falls back
 * to Russian when the system's is "C".
 */
#include "logic/RegionalFormat.h"

#include <QDate>
#include <QDateTime>

namespace tovirel::logic {

QLocale workstationLocale(const QLocale &system) {
    if (system.language() == QLocale::C)
        return QLocale(QLocale::Russian, QLocale::Russia);
    return system;
}

QString textForm(const QVariant &value, const QLocale &locale) {
    if (value.isNull())
        return {};
    QLocale l = locale;
    // Changes a copy, so the caller's locale keeps its grouping; other number options stay set.
    l.setNumberOptions(l.numberOptions() | QLocale::OmitGroupSeparator);
    switch (value.typeId()) {
    case QMetaType::QDate:
        return l.toString(value.toDate(), QLocale::ShortFormat);
    case QMetaType::QDateTime:
        return l.toString(value.toDateTime(), QLocale::ShortFormat);
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen digits hide a double's binary tail: 0.1 + 0.2 reads as 0.3.
        return l.toString(value.toDouble(), 'g', 15);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return l.toString(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return l.toString(value.toULongLong());
    default:
        return value.toString();
    }
}

} // namespace tovirel::logic
