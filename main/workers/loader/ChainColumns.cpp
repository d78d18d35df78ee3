/*
 * Reads the definitions of the central database's columns once, then tells for single values
 * whether they would fit. read() sorts the columns by table and turns each type into a kind with
 * its limits; refusal() picks a column by table and position and tests the value by that kind. Its
 * answer is the text to show, or an empty string when there is nothing against the value. The
 * charset and collation of the stock table's code column are noted on the way.
 */
#include "workers/loader/ChainColumns.h"

#include "database/CentralConnection.h"
#include "database/Query.h"
#include "workers/loader/LoaderStatements.h"

#include <cmath>
#include <limits>

namespace tovirel::loader {

namespace {

// A value as the user is shown it: control characters as "?", long ones cut.
QString shown(const QString &value) {
    QString s = value.left(40);
    // Replaced one for one, so the length stays the same and the comparison below tells only
    // whether the value was cut.
    for (QChar &c : s)
        if (c.unicode() < 32)
            c = QLatin1Char('?');
    if (value.size() > s.size())
        s += QChar(0x2026);
    return QStringLiteral("«%1»").arg(s);
}

int integerBits(const QString &dataType) {
    if (dataType == QLatin1String("tinyint"))
        return 8;
    if (dataType == QLatin1String("smallint"))
        return 16;
    if (dataType == QLatin1String("mediumint"))
        return 24;
    if (dataType == QLatin1String("int") || dataType == QLatin1String("integer"))
        return 32;
    if (dataType == QLatin1String("bigint"))
        return 64;
    // Zero means no integer type; read() relies on it to go on to the other kinds.
    return 0;
}

bool isTextType(const QString &dataType) {
    return dataType == QLatin1String("varchar") || dataType == QLatin1String("char") ||
           dataType.endsWith(QLatin1String("text"));
}

bool fitsInteger(const ChainColumns::Column &c, qint64 v) {
    if (c.isUnsigned) {
        if (v < 0)
            return false;
        // 8 bits give 255 as the largest value. The width is tested first because a shift by 64 is
        // undefined, and a qint64 that is not negative fits 64 bits anyway.
        return c.bits >= 64 || quint64(v) <= (quint64(1) << c.bits) - 1;
    }
    if (c.bits >= 64)
        return true;
    // 8 bits give 127, and so a range from -128 to 127.
    const qint64 max = (qint64(1) << (c.bits - 1)) - 1;
    return v >= -max - 1 && v <= max;
}

// Text that reads as an integer of any size: the server converts it so.
bool integerText(const QString &s, qint64 *value, bool *tooLarge) {
    bool ok = false;
    *value = s.trimmed().toLongLong(&ok);
    *tooLarge = false;
    if (ok)
        return true;
    // The conversion fails both for text that is no number and for a number beyond 64 bits. One
    // sign followed by digits alone is the second case: "99999999999999999999" is an integer that
    // is too large, "12a" is none.
    const QString t = s.trimmed();
    qsizetype i = (t.startsWith(u'-') || t.startsWith(u'+')) ? 1 : 0;
    // Empty text or a sign alone.
    if (i == t.size())
        return false;
    for (; i < t.size(); ++i)
        if (!t[i].isDigit())
            return false;
    *tooLarge = true;
    return true;
}

qsizetype characters(const QString &s, bool *beyondBmp) {
    qsizetype n = 0;
    *beyondBmp = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A surrogate pair takes two places in a QString but is one character to the server: a
        // letter and an emoji have size 3 and count as 2.
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            *beyondBmp = true;
            ++i;
        }
        ++n;
    }
    return n;
}

} // namespace

ChainColumns ChainColumns::read(db::CentralConnection &central) {
    ChainColumns out;
    db::Query q(&central);
    for (const QString &line : sql::chainColumns())
        q.addSql(line);
    q.open();
    for (int r = 0; r < q.recordCount(); ++r) {
        // The numbers below are places in the select list of sql::chainColumns(); a change of its
        // order has to be followed here.
        Column c;
        c.table = q.value(r, 0).toString();
        c.name = q.value(r, 1).toString();
        const QString dataType = q.value(r, 2).toString().toLower();
        const QString columnType = q.value(r, 3).toString().toLower();
        const QString charset = q.value(r, 5).toString().toLower();
        c.isUnsigned = columnType.contains(QLatin1String("unsigned"));
        if (const int bits = integerBits(dataType)) {
            c.kind = Column::Integer;
            c.bits = bits;
            c.type = dataType + (c.isUnsigned ? QStringLiteral(" unsigned") : QString());
        } else if (dataType == QLatin1String("decimal")) {
            c.kind = Column::Decimal;
            c.precision = q.value(r, 7).toInt();
            c.scale = q.value(r, 8).toInt();
            c.type = columnType;
        } else if (dataType == QLatin1String("float")) {
            c.kind = Column::Float;
            c.type = columnType;
        } else if (isTextType(dataType)) {
            c.kind = Column::Text;
            const QVariant length = q.value(r, 4);
            // -1 stands for no limit. The cap keeps a length such as 4294967295, which an int
            // cannot hold, from turning into a wrong one.
            c.length = length.isNull() ? -1 : int(std::min<qint64>(length.toLongLong(), 1 << 30));
            // These charsets store at most three bytes a character, which leaves out what lies
            // beyond the BMP.
            c.bmpOnly = charset == QLatin1String("utf8") || charset == QLatin1String("utf8mb3");
            c.type = columnType + (c.bmpOnly ? QStringLiteral(", ") + charset : QString());
        } else {
            c.type = columnType;
        }
        const QString table = c.table.toLower();
        if (table == QLatin1String("stock") && c.name.compare(QLatin1String("code_part"),
                                                               Qt::CaseInsensitive) == 0) {
            out.stockCodeCharset = charset;
            out.stockCodeCollation = q.value(r, 6).toString();
        }
        // The order of the rows becomes the position that refusal() is asked for.
        out.m_tables[table].push_back(c);
    }
    q.close();
    return out;
}

// The table name must come in lower case, as read() stores it. An unknown table or position is not
// refused.
QString ChainColumns::refusal(const QString &table, int position, const QVariant &value) const {
    const auto it = m_tables.constFind(table);
    if (it == m_tables.cend() || position < 0 || position >= int(it->size()))
        return QString();
    const Column &c = (*it)[std::size_t(position)];
    const auto refused = [&](const QString &shownValue) {
        return QStringLiteral("%1 не помещается в столбец %2.%3 (%4)")
            .arg(shownValue, c.table, c.name, c.type);
    };
    const bool isText = value.typeId() == QMetaType::QString;
    switch (c.kind) {
    case Column::Integer: {
        qint64 v = 0;
        if (isText) {
            bool tooLarge = false;
            if (!integerText(value.toString(), &v, &tooLarge) || tooLarge)
                return refused(shown(value.toString()));
        } else if (value.typeId() == QMetaType::Double) {
            // Rounded first, then tested: for an unsigned tinyint 255.4 becomes 255 and fits,
            // 255.5 becomes 256 and is refused.
            const double d = std::nearbyint(value.toDouble());
            // The bound lies just under 2^63, so that the cast below is defined. Written as a
            // negation, the test also refuses NaN.
            if (!(std::fabs(d) < 9.2e18))
                return refused(shown(QString::number(value.toDouble())));
            v = qint64(d);
        } else {
            v = value.toLongLong();
        }
        return fitsInteger(c, v) ? QString() : refused(shown(value.toString()));
    }
    case Column::Decimal: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            return refused(shown(value.toString()));
        // The value is tested as rounded to the column's scale. For decimal(5,2) the limit is
        // 1000: 999.994 becomes 999.99 and fits, 999.996 becomes 1000 and is refused.
        const double limit = std::pow(10.0, c.precision - c.scale);
        const double rounded = std::round(d * std::pow(10.0, c.scale)) / std::pow(10.0, c.scale);
        if (std::fabs(rounded) >= limit || (c.isUnsigned && rounded < 0))
            return refused(shown(value.toString()));
        return QString();
    }
    case Column::Float: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok || std::fabs(d) > double(std::numeric_limits<float>::max()) ||
            (c.isUnsigned && d < 0))
            return refused(shown(value.toString()));
        return QString();
    }
    case Column::Text: {
        const QString s = value.toString();
        bool beyondBmp = false;
        const qsizetype n = characters(s, &beyondBmp);
        // Two separate grounds: too many characters, or one the charset cannot store, however
        // short the text is.
        if ((c.length >= 0 && n > c.length) || (beyondBmp && c.bmpOnly))
            return refused(shown(s));
        return QString();
    }
    case Column::Other:
        // A type without rules here is let through, and the decision is left to the server.
        break;
    }
    return QString();
}

} // namespace tovirel::loader
