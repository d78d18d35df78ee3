/*
 * Turns the bytes of a log file into typed rows. The bytes are decoded to text and cut at line
 * feeds, each line is split into text fields, and the fields are converted by position. A row is
 * kept only if each conversion succeeds; otherwise the line is counted as skipped and reading goes
 * on. The steps share no state, so each can be called alone.
 */
#include "loader/LogLine.h"

#include "settings/AnsiCodec.h"

#include <QDate>
#include <QStringDecoder>
#include <QTime>

#include <cfenv>
#include <cmath>
#include <limits>

namespace tovirel::loader {

namespace {

constexpr char16_t kGroupSeparator = 0x1D;

// The NUL character is not blank, so it stays part of a field.
bool isBlank(QChar c) {
    const char16_t u = c.unicode();
    return u >= 1 && u <= 32;
}

bool toInt64(const QString &s, qint64 *out) {
    bool ok = false;
    *out = s.toLongLong(&ok);
    return ok;
}

bool toReal(const QString &s, double *out) {
    bool ok = false;
    *out = s.toDouble(&ok); // always "." as the decimal separator
    return ok && std::isfinite(*out);
}

// "d.m.yyyy" and "h:m:s" to the scratch table's sortable text; built from the
// numbers, since a general date parser is far slower than the log is long.
bool readParts(QStringView s, QChar sep, int (&parts)[3]) {
    int n = 0;
    int value = 0;
    int digits = 0;
    for (const QChar c : s) {
        if (c == sep) {
            // An empty part or a third separator fails: "1..2024" stops at its second dot,
            // "1.2.2024." at its last.
            if (digits == 0 || n == 2)
                return false;
            parts[n++] = value;
            value = 0;
            digits = 0;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            // Four digits at most keep value within 9999, so the multiplication below cannot
            // overflow.
            if (++digits > 4)
                return false;
            value = value * 10 + (c.unicode() - '0');
        } else {
            return false;
        }
    }
    if (digits == 0 || n != 2)
        return false;
    parts[2] = value;
    return true;
}

// Right only for 0 to 99; the caller passes values that have already been checked as parts of a
// date or time.
void append2(QString &out, int v) {
    out += QChar(u'0' + v / 10);
    out += QChar(u'0' + v % 10);
}

bool dateTimeText(const QString &date, const QString &time, QString *out) {
    int d[3];
    int t[3];
    if (!readParts(date, QLatin1Char('.'), d) || !readParts(time, QLatin1Char(':'), t))
        return false;
    // With years from 1000 to 9999 the text is always 19 characters long, which keeps text order
    // equal to time order.
    if (!QDate::isValid(d[2], d[1], d[0]) || d[2] < 1000 || !QTime::isValid(t[0], t[1], t[2]))
        return false;
    QString s;
    s.reserve(19);
    s += QString::number(d[2]);
    s += QLatin1Char('-');
    append2(s, d[1]);
    s += QLatin1Char('-');
    append2(s, d[0]);
    s += QLatin1Char(' ');
    append2(s, t[0]);
    s += QLatin1Char(':');
    append2(s, t[1]);
    s += QLatin1Char(':');
    append2(s, t[2]);
    *out = std::move(s);
    return true;
}

} // namespace

QStringList splitLogLine(QStringView raw) {
    // Most lines have no group separator: split them where they stand.
    QString stripped;
    // The view may come to point into stripped, so stripped is declared outside the block and must
    // outlive it.
    QStringView line = raw;
    if (raw.contains(QChar(kGroupSeparator))) {
        stripped = raw.toString();
        stripped.remove(QChar(kGroupSeparator));
        line = stripped;
    }

    QStringList fields;
    fields.reserve(16);
    const qsizetype n = line.size();
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < n && isBlank(line[i]))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        if (line[i] == QLatin1Char('\'')) {
            QString field;
            ++i;
            while (i < n) {
                if (line[i] == QLatin1Char('\'')) {
                    // A doubled quote is taken before a closing one: 'a''b' gives a'b. Without a
                    // closing quote the field runs to the end of the line.
                    if (i + 1 < n && line[i + 1] == QLatin1Char('\'')) {
                        field += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                const qsizetype from = i;
                while (i < n && line[i] != QLatin1Char('\''))
                    ++i;
                field += line.mid(from, i - from);
            }
            fields << field;
        } else {
            const qsizetype start = i;
            while (i < n && line[i] != QLatin1Char(';') && !isBlank(line[i]))
                ++i;
            // The field may be empty: in "a;;b" the second ";" is met at the start of a field,
            // which gives "a", "" and "b".
            fields << line.mid(start, i - start).toString();
        }
        skipBlanks();
        // At most one ";" is taken per field, along with the blanks around it, so "a ; b" and "a
        // b" both give two fields.
        if (i < n && line[i] == QLatin1Char(';')) {
            // The loop ends once this ";" is passed, so the empty field after it has to be added
            // here: "a;" gives "a" and "".
            if (i == n - 1)
                fields << QString();
            ++i;
            skipBlanks();
        }
    }
    return fields;
}

std::optional<int> roundQuantity(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    // The default rounding mode is to nearest, ties to even; set it anyway,
    // since qRound and std::round both round halves away from zero.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(value);
    // The rounding mode belongs to the whole thread, so the caller's mode is put back. With ties
    // to even, 2.5 gives 2 and 3.5 gives 4.
    std::fesetround(saved);
    // Checked before the cast, because converting a double outside int's range is undefined.
    if (r < double(std::numeric_limits<int>::min()) || r > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(r);
}

std::optional<LogRow> parseLogFields(const QStringList &f) {
    // The highest index read below is 11. Further fields are ignored, and fields 4, 6 and 8 are
    // not looked at.
    if (f.size() < 12)
        return std::nullopt;
    LogRow row;
    qint64 type = 0;
    double quantity = 0;
    if (!toInt64(f[0], &row.trunNum) || !dateTimeText(f[1], f[2], &row.dateTime) ||
        !toInt64(f[3], &type) || !toInt64(f[5], &row.chequeNum) || !toReal(f[9], &row.price) ||
        !toReal(f[10], &quantity) || !toReal(f[11], &row.chequeSum))
        return std::nullopt;
    // The type is read as 64 bits so that a value too big for int rejects the row instead of being
    // cut down to another number.
    if (type < std::numeric_limits<int>::min() || type > std::numeric_limits<int>::max())
        return std::nullopt;
    const auto count = roundQuantity(quantity);
    if (!count)
        return std::nullopt;
    row.trunType = int(type);
    row.positionCount = *count;
    // The code is kept as text, unchecked, so leading zeros survive.
    row.code = f[7];
    return row;
}

std::optional<LogRow> parseLogLine(QStringView line) {
    return parseLogFields(splitLogLine(line));
}

QString decodeLogText(const QByteArray &bytes) {
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom); // drops the byte-order mark
        return decoder.decode(bytes);
    }
    return fromAnsi(bytes);
}

LogContent parseLogFile(const QByteArray &bytes) {
    LogContent content;
    const QString text = decodeLogText(bytes);
    // The views below point into text, which must stay unchanged while they are used. The rows own
    // their strings and may outlive it.
    QStringView rest(text);
    // Only a guess at capacity: 800 bytes reserve room for 11 rows, and the vector still grows if
    // more come.
    content.rows.reserve(std::size_t(bytes.size() / 80 + 1));
    while (!rest.isEmpty()) {
        // Lines are cut before quotes are looked at, so a quoted field cannot run over a line end.
        const qsizetype eol = rest.indexOf(QLatin1Char('\n'));
        if (eol < 0) {
            // Still being written: its fields may be cut short (a sum of
            // "12.3" for "12.35"), so it waits for its line end.
            content.heldBackTail = !rest.trimmed().isEmpty();
            break;
        }
        QStringView line = rest.left(eol);
        rest = rest.mid(eol + 1);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1); // CR LF ends a line as LF does
        if (line.trimmed().isEmpty())
            continue;
        if (auto row = parseLogLine(line))
            content.rows.push_back(std::move(*row));
        else
            ++content.skippedLines;
    }
    return content;
}

} // namespace tovirel::loader
