#include "workers/loader/LogLine.h"

#include "settings/AnsiCodec.h"

#include <QDate>
#include <QStringDecoder>
#include <QThread>
#include <QTime>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

namespace tovirel::loader {

namespace {

constexpr char16_t kGroupSeparator = 0x1D;

bool isBlank(QChar c) {
    const char16_t u = c.unicode();
    return u >= 1 && u <= 32;
}

// The plain form nearly every field has, "-ddd" or "-ddd.ddd" with at most
// 15 digits in all, read without Qt's general conversion, which is most of
// a log's parse. The value is the same: the digits are an exact integer and
// one division by an exact power of ten rounds once, as a full conversion
// does. Anything else (blanks, a sign "+", an exponent, more digits) is
// left to Qt.
bool plainNumber(const QString &s, bool fraction, qint64 *digits, int *decimals) {
    const qsizetype n = s.size();
    qsizetype i = n > 0 && s[0] == QLatin1Char('-') ? 1 : 0;
    qint64 v = 0;
    int count = 0;
    int after = -1;
    for (; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c >= u'0' && c <= u'9') {
            if (++count > 15)
                return false;
            v = v * 10 + (c - u'0');
            if (after >= 0)
                ++after;
        } else if (c == u'.' && fraction && after < 0 && count > 0) {
            after = 0;
        } else {
            return false;
        }
    }
    if (count == 0 || after == 0)
        return false;
    *digits = s[0] == QLatin1Char('-') ? -v : v;
    *decimals = after < 0 ? 0 : after;
    return true;
}

bool toInt64(const QString &s, qint64 *out) {
    int decimals = 0;
    if (plainNumber(s, false, out, &decimals))
        return true;
    bool ok = false;
    *out = s.toLongLong(&ok);
    return ok;
}

bool toReal(const QString &s, double *out) {
    static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    qint64 digits = 0;
    int decimals = 0;
    if (plainNumber(s, true, &digits, &decimals)) {
        // "-0" and "-0.0" are minus zero, as Qt reads them.
        *out = digits == 0 && s[0] == QLatin1Char('-') ? -0.0 : double(digits) / kTens[decimals];
        return true;
    }
    bool ok = false;
    *out = s.toDouble(&ok); // always "." as the decimal separator
    return ok && std::isfinite(*out);
}

// Prices and sums go into float columns.
bool fitsFloat(double v) {
    return std::fabs(v) <= double(std::numeric_limits<float>::max());
}

// A field as the user is shown it: control characters as "?", long ones cut.
QString shown(const QString &field) {
    QString s = field.left(40);
    for (QChar &c : s)
        if (c.unicode() < 32)
            c = QLatin1Char('?');
    if (field.size() > s.size())
        s += QChar(0x2026);
    return QStringLiteral("«%1»").arg(s);
}

void setReason(QString *reason, const QString &text) {
    if (reason)
        *reason = text;
}

// A byte string that reads as UTF-8 and has at least one byte beyond ASCII:
// text in the till's 8-bit code page practically never does (its letters
// are lead bytes, one after another).
bool looksLikeUtf8(const QByteArray &bytes) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    bool beyondAscii = false;
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        beyondAscii = true;
        int more = 0;
        unsigned min = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            min = 0x10000;
        } else {
            return false;
        }
        unsigned cp = c & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return beyondAscii;
}

// "d.m.yyyy" and "h:m:s" to the scratch table's sortable text; built from the
// numbers, since a general date parser is far slower than the log is long.
bool readParts(QStringView s, QChar sep, int (&parts)[3]) {
    int n = 0;
    int value = 0;
    int digits = 0;
    for (const QChar c : s) {
        if (c == sep) {
            if (digits == 0 || n == 2)
                return false;
            parts[n++] = value;
            value = 0;
            digits = 0;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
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

void append2(QString &out, int v) {
    out += QChar(u'0' + v / 10);
    out += QChar(u'0' + v % 10);
}

bool dateTimeText(const QString &date, const QString &time, QString *out) {
    int d[3];
    int t[3];
    if (!readParts(date, QLatin1Char('.'), d) || !readParts(time, QLatin1Char(':'), t))
        return false;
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
            fields << line.mid(start, i - start).toString();
        }
        skipBlanks();
        if (i < n && line[i] == QLatin1Char(';')) {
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
    std::fesetround(saved);
    if (r < double(std::numeric_limits<int>::min()) || r > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(r);
}

std::optional<LogRow> parseLogFields(const QStringList &f, QString *reason) {
    if (f.size() < 12) {
        setReason(reason, QStringLiteral("в строке %1 полей, нужно не меньше 12").arg(f.size()));
        return std::nullopt;
    }
    LogRow row;
    qint64 type = 0;
    double quantity = 0;
    if (!toInt64(f[0], &row.trunNum)) {
        setReason(reason, QStringLiteral("номер транзакции %1 не целое число").arg(shown(f[0])));
        return std::nullopt;
    }
    if (!dateTimeText(f[1], f[2], &row.dateTime)) {
        setReason(reason,
                  QStringLiteral("дата и время %1 не читаются").arg(shown(f[1] + u' ' + f[2])));
        return std::nullopt;
    }
    if (!toInt64(f[3], &type) || type < std::numeric_limits<int>::min() ||
        type > std::numeric_limits<int>::max()) {
        setReason(reason, QStringLiteral("тип транзакции %1 не целое число").arg(shown(f[3])));
        return std::nullopt;
    }
    if (!toInt64(f[5], &row.chequeNum)) {
        setReason(reason, QStringLiteral("номер чека %1 не целое число").arg(shown(f[5])));
        return std::nullopt;
    }
    if (!toReal(f[9], &row.price)) {
        setReason(reason, QStringLiteral("цена %1 не число").arg(shown(f[9])));
        return std::nullopt;
    }
    if (!fitsFloat(row.price)) {
        setReason(reason, QStringLiteral("цена %1 вне допустимого диапазона").arg(shown(f[9])));
        return std::nullopt;
    }
    const auto count = toReal(f[10], &quantity) ? roundQuantity(quantity) : std::nullopt;
    if (!count) {
        setReason(reason, QStringLiteral("количество %1 не число").arg(shown(f[10])));
        return std::nullopt;
    }
    if (!toReal(f[11], &row.chequeSum)) {
        setReason(reason, QStringLiteral("сумма чека %1 не число").arg(shown(f[11])));
        return std::nullopt;
    }
    if (!fitsFloat(row.chequeSum)) {
        setReason(reason,
                  QStringLiteral("сумма чека %1 вне допустимого диапазона").arg(shown(f[11])));
        return std::nullopt;
    }
    row.trunType = int(type);
    row.positionCount = *count;
    row.code = f[7];
    if ((row.trunType == kProductLine || row.trunType == kReturnLine) &&
        row.code.size() > kCodeWidth) {
        setReason(reason, QStringLiteral("код товара %1 длиннее %2 символов")
                              .arg(shown(row.code))
                              .arg(kCodeWidth));
        return std::nullopt;
    }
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
    if (looksLikeUtf8(bytes))
        return QString::fromUtf8(bytes);
    return fromAnsi(bytes);
}

namespace {

bool usedType(qint64 type) {
    return type == kProductLine || type == kReturnLine || type == kClosingLine;
}

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isSeparator(QChar c) {
    return c == QLatin1Char(';') || isBlank(c);
}

// Moves i past one or more field separators; false when there is none.
bool skipSeparators(QStringView s, qsizetype &i) {
    const qsizetype from = i;
    while (i < s.size() && isSeparator(s[i]))
        ++i;
    return i > from;
}

// Moves i past "n<sep>n<sep>n" with the digit counts given; false when that
// is not what stands there.
bool skipNumbers(QStringView s, qsizetype &i, QChar sep, int maxFirst, int maxSecond, int third) {
    const auto digits = [&](int min, int max) {
        int n = 0;
        while (i < s.size() && isDigit(s[i]) && n < max) {
            ++i;
            ++n;
        }
        return n >= min && !(i < s.size() && isDigit(s[i]));
    };
    if (!digits(1, maxFirst) || i >= s.size() || s[i] != sep)
        return false;
    ++i;
    if (!digits(1, maxSecond) || i >= s.size() || s[i] != sep)
        return false;
    ++i;
    return digits(third == 4 ? 4 : 1, third);
}

// Where a line of a used type begins inside this line: after a cut (a
// power failure in the middle of a line) the till goes on writing right
// behind the cut part, so the next line is glued to it. A line begins with
// its transaction number, date, time and type; -1 when no such start stands
// after the line's own.
//
// The cut part may end in digits, which then run on into the transaction
// number: of the numbers the digits may end in, the line's is taken to be
// the smallest above the cut line's own (numbers grow from line to line),
// or all of them when none is.
qsizetype gluedStart(QStringView line) {
    const qsizetype n = line.size();
    bool content = false; // something other than separators before i
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        if (!isDigit(c) || (i > 0 && isDigit(line[i - 1]))) {
            content = content || !isSeparator(c);
            continue;
        }
        if (!content) {
            content = true; // the line's own start
            continue;
        }
        qsizetype j = i;
        while (j < n && isDigit(line[j]))
            ++j;
        const qsizetype runEnd = j;
        qsizetype typeAt = 0;
        if (!(skipSeparators(line, j) && skipNumbers(line, j, QLatin1Char('.'), 2, 2, 4) &&
              skipSeparators(line, j) && skipNumbers(line, j, QLatin1Char(':'), 2, 2, 2) &&
              skipSeparators(line, (typeAt = j))))
            continue;
        qsizetype k = typeAt;
        while (k < n && isDigit(line[k]))
            ++k;
        bool ok = false;
        const qint64 type = line.mid(typeAt, k - typeAt).toLongLong(&ok);
        if (!ok || k == typeAt || !usedType(type) || (k < n && !isSeparator(line[k])))
            continue;
        qint64 before = 0;
        const QStringList cut = splitLogLine(line.left(i));
        if (cut.isEmpty() || !toInt64(cut[0], &before))
            return i;
        qsizetype start = i;
        std::optional<qint64> best;
        for (qsizetype from = runEnd - 1; from >= i && runEnd - from <= 18; --from) {
            const qint64 v = line.mid(from, runEnd - from).toLongLong();
            if (v > before && (!best || v < *best)) {
                best = v;
                start = from;
            }
        }
        return start;
    }
    return -1;
}

// One line of the log into content: a row, a bad line, or nothing (blank, or
// a transaction of a kind the upload does not use).
void readLine(QStringView text, int lineNo, LogContent &content);

// The type and cheque of a line that cannot be read whole, from what of it
// can be; nothing when it is a line of a type the upload does not use.
std::optional<BadLine> damagedLine(QStringView part, int lineNo, const QString &reason) {
    const QStringList fields = splitLogLine(part);
    qint64 type = 0;
    const bool typeKnown = fields.size() > 3 && toInt64(fields[3], &type);
    if (typeKnown && !usedType(type))
        return std::nullopt;
    BadLine bad;
    bad.line = lineNo;
    bad.reason = reason;
    qint64 cheque = 0;
    if (typeKnown && fields.size() > 5 && toInt64(fields[5], &cheque)) {
        bad.chequeNum = cheque;
        bad.closing = type == kClosingLine;
    }
    return bad;
}

void readWholeLine(QStringView text, int lineNo, LogContent &content) {
    const QStringList fields = splitLogLine(text);
    if (fields.isEmpty())
        return;
    qint64 type = 0;
    const bool typeKnown = fields.size() > 3 && toInt64(fields[3], &type);
    if (typeKnown && !usedType(type))
        return;
    BadLine bad;
    if (auto row = parseLogFields(fields, &bad.reason)) {
        row->line = lineNo;
        content.rows.push_back(std::move(*row));
        return;
    }
    bad.line = lineNo;
    qint64 cheque = 0;
    if (fields.size() > 5 && toInt64(fields[5], &cheque))
        bad.chequeNum = cheque;
    bad.closing = typeKnown && type == kClosingLine;
    content.badLines.push_back(std::move(bad));
}

void readLine(QStringView text, int lineNo, LogContent &content) {
    // A cut line and the line written behind it: the cut part cannot be
    // trusted (a sum of "12.3" for "12.35"), the rest is a line of its own.
    for (qsizetype glued = gluedStart(text); glued > 0; glued = gluedStart(text)) {
        if (auto bad = damagedLine(text.left(glued), lineNo,
                                   QStringLiteral("строка оборвана, в ней же начата следующая "
                                                  "(например, при отключении питания)")))
            content.badLines.push_back(std::move(*bad));
        text = text.mid(glued);
    }
    readWholeLine(text, lineNo, content);
}

// NUL bytes stand where the till's writes were lost (a power cut): what
// comes before the last of them is damaged, what follows is a line of its
// own that the till wrote afterwards.
void readDamagedLine(QStringView line, int lineNo, LogContent &content) {
    const qsizetype last = line.lastIndexOf(QChar(0));
    QString damaged = line.left(last + 1).toString();
    damaged.remove(QChar(0));
    BadLine bad;
    bad.line = lineNo;
    bad.reason = QStringLiteral("нулевые байты: часть журнала потеряна (например, при "
                                "отключении питания)");
    const QStringList fields = splitLogLine(damaged);
    qint64 type = 0;
    qint64 cheque = 0;
    if (fields.size() > 5 && toInt64(fields[3], &type) && usedType(type) &&
        toInt64(fields[5], &cheque)) {
        bad.chequeNum = cheque;
        bad.closing = type == kClosingLine;
    }
    content.badLines.push_back(std::move(bad));
    readLine(line.mid(last + 1), lineNo, content);
}

// How much of an over-long line is read to say whose it was.
constexpr int kOverlongHead = 1024;

// One line without its line end, as decoded.
void takeLine(QStringView line, int lineNo, LogContent &content) {
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1); // CR LF ends a line as LF does
    if (line.size() > kMaxLineChars) {
        if (auto bad = damagedLine(line.left(kOverlongHead), lineNo,
                                   QStringLiteral("длиннее %1 символов").arg(kMaxLineChars)))
            content.badLines.push_back(std::move(*bad));
        return;
    }
    if (line.contains(QChar(0)))
        readDamagedLine(line, lineNo, content);
    else
        readLine(line, lineNo, content);
}

bool blankBytes(QByteArrayView bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) > 32)
            return false;
    return true;
}

// The lines of rest (a log without its byte-order mark, one byte or a
// UTF-8 sequence a character) into content; lineNo counts them. A last line
// without its line end is left alone with holdBackTail.
void takeLines(QByteArrayView rest, bool utf8, bool holdBackTail, LogContent &content,
               int &lineNo) {
    // A UTF-8 character is at most four bytes.
    const qsizetype maxBytes = qsizetype(kMaxLineChars) * (utf8 ? 4 : 1);
    while (!rest.isEmpty()) {
        qsizetype eol = rest.indexOf('\n');
        if (eol < 0) {
            if (holdBackTail) {
                // Still being written: its fields may be cut short (a sum of
                // "12.3" for "12.35"), so it waits for its line end.
                content.heldBackTail = !blankBytes(rest);
                break;
            }
            eol = rest.size(); // a finished day: the till will not come back to it
        }
        QByteArrayView line = rest.first(eol);
        rest = rest.sliced(std::min(eol + 1, rest.size()));
        ++lineNo;
        if (line.endsWith('\r'))
            line.chop(1);
        const bool overlong = line.size() > maxBytes;
        if (overlong)
            line = line.first(kOverlongHead);
        const QByteArray raw = QByteArray::fromRawData(line.data(), line.size());
        const QString text = utf8 ? QString::fromUtf8(raw) : fromAnsi(raw);
        if (overlong) {
            if (auto bad = damagedLine(text, lineNo,
                                       QStringLiteral("длиннее %1 символов").arg(kMaxLineChars)))
                content.badLines.push_back(std::move(*bad));
            continue;
        }
        takeLine(text, lineNo, content);
    }
}

// Below this a log is read in one piece; above it, in up to kMostParts
// pieces of at least this size, each cut after a line end.
constexpr qsizetype kPartBytes = 256 * 1024;
constexpr unsigned kMostParts = 8;

std::vector<QByteArrayView> splitAtLines(QByteArrayView bytes) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const qsizetype wanted =
        std::min<qsizetype>({qsizetype(kMostParts), qsizetype(cores), bytes.size() / kPartBytes});
    std::vector<QByteArrayView> parts;
    qsizetype from = 0;
    for (qsizetype k = 1; k < wanted; ++k) {
        const qsizetype goal = bytes.size() * k / wanted;
        if (goal <= from)
            continue;
        const qsizetype eol = bytes.indexOf('\n', goal);
        if (eol < 0)
            break;
        parts.push_back(bytes.sliced(from, eol + 1 - from));
        from = eol + 1;
    }
    parts.push_back(bytes.sliced(from));
    return parts;
}

} // namespace

LogContent parseLogFile(const QByteArray &bytes, bool holdBackTail) {
    LogContent content;
    content.rows.reserve(std::size_t(bytes.size() / 80 + 1));
    int lineNo = 0;
    const auto bom = QStringConverter::encodingForData(bytes);
    if (bom && *bom != QStringConverter::Utf8) {
        // Two or four bytes a character: decoded whole, then split.
        const QString text = decodeLogText(bytes);
        QStringView rest(text);
        while (!rest.isEmpty()) {
            qsizetype eol = rest.indexOf(QLatin1Char('\n'));
            if (eol < 0) {
                if (holdBackTail) {
                    content.heldBackTail = !rest.trimmed().isEmpty();
                    break;
                }
                eol = rest.size();
            }
            takeLine(rest.left(eol), ++lineNo, content);
            rest = rest.mid(std::min(eol + 1, rest.size()));
        }
        content.skippedLines = int(content.badLines.size());
        return content;
    }
    // One byte (or a UTF-8 sequence) a character: each line decoded on its
    // own, so that no line costs more than its length, and an over-long one
    // not even that.
    QByteArrayView rest(bytes);
    bool utf8 = false;
    if (bom) {
        rest = rest.sliced(3);
        utf8 = true;
    } else {
        utf8 = looksLikeUtf8(bytes);
    }
    const std::vector<QByteArrayView> parts = splitAtLines(rest);
    if (parts.size() == 1) {
        takeLines(rest, utf8, holdBackTail, content, lineNo);
        content.skippedLines = int(content.badLines.size());
        return content;
    }
    // A busy day's log is some megabytes: its parts are read side by side
    // (each line stands alone), and put together in the file's order.
    std::vector<LogContent> read(parts.size());
    std::vector<int> lines(parts.size(), 0);
    {
        // At the reading thread's own priority (the loader's, below the
        // windows').
        std::vector<std::unique_ptr<QThread>> threads;
        threads.reserve(parts.size() - 1);
        for (std::size_t k = 1; k < parts.size(); ++k) {
            threads.emplace_back(QThread::create([&, k] {
                takeLines(parts[k], utf8, holdBackTail && k + 1 == parts.size(), read[k], lines[k]);
            }));
            threads.back()->start();
        }
        takeLines(parts[0], utf8, false, read[0], lines[0]);
        for (const std::unique_ptr<QThread> &t : threads)
            t->wait();
    }
    std::size_t rows = 0;
    for (const LogContent &c : read)
        rows += c.rows.size();
    content.rows.clear();
    content.rows.reserve(rows);
    for (std::size_t k = 0; k < read.size(); ++k) {
        LogContent &c = read[k];
        for (LogRow &r : c.rows) {
            r.line += lineNo;
            content.rows.push_back(std::move(r));
        }
        for (BadLine &b : c.badLines) {
            b.line += lineNo;
            content.badLines.push_back(std::move(b));
        }
        content.heldBackTail = c.heldBackTail;
        lineNo += lines[k];
    }
    content.skippedLines = int(content.badLines.size());
    return content;
}

namespace {

bool isBlankByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

// The first fields of a plain line as its bytes stand, split as splitLogLine
// splits them; false for a line that is not plain (a group separator, a NUL,
// a quote doubled within a quoted field), which is left to the full reading.
bool plainFields(QByteArrayView line, QByteArrayView (&fields)[8]) {
    const qsizetype n = line.size();
    qsizetype i = 0;
    int count = 0;
    const auto skipBlanks = [&] {
        while (i < n && isBlankByte(line[i]))
            ++i;
    };
    skipBlanks();
    while (i < n && count < 8) {
        if (line[i] == '\'') {
            const qsizetype from = i + 1;
            qsizetype to = line.sliced(from).indexOf('\'');
            to = to < 0 ? n : from + to;
            if (to + 1 < n && line[to + 1] == '\'')
                return false;
            fields[count++] = line.sliced(from, to - from);
            i = std::min(to + 1, n);
        } else {
            const qsizetype from = i;
            while (i < n && line[i] != ';' && !isBlankByte(line[i]))
                ++i;
            fields[count++] = line.sliced(from, i - from);
        }
        skipBlanks();
        if (i < n && line[i] == ';') {
            ++i;
            skipBlanks();
        }
    }
    return count == 8;
}

// "dd.mm.yyyy" and "hh:nn:ss" as "yyyy-mm-dd hh:nn:ss"; empty when the two
// are not written so.
QByteArray plainTime(QByteArrayView date, QByteArrayView time) {
    if (date.size() != 10 || time.size() != 8 || date[2] != '.' || date[5] != '.' ||
        time[2] != ':' || time[5] != ':')
        return {};
    QByteArray t;
    t.reserve(19);
    t.append(date.sliced(6, 4)).append('-').append(date.sliced(3, 2)).append('-');
    t.append(date.sliced(0, 2)).append(' ').append(time);
    return t;
}

} // namespace

namespace {

using CodeSet = std::unordered_set<std::string_view>;

void guessFromLines(QByteArrayView rest, const QByteArray &threshold, CodeSet &distinct) {
    QByteArrayView fields[8];
    while (!rest.isEmpty()) {
        qsizetype eol = rest.indexOf('\n');
        if (eol < 0)
            eol = rest.size();
        const QByteArrayView line = rest.first(eol);
        rest = rest.sliced(std::min(eol + 1, rest.size()));
        if (line.size() > kMaxLineChars || line.contains('\0') || line.contains('\x1d') ||
            !plainFields(line, fields))
            continue;
        if (fields[3] != QByteArrayView("11") && fields[3] != QByteArrayView("12"))
            continue;
        const QByteArrayView code = fields[7];
        if (code.size() > kCodeWidth ||
            std::any_of(code.begin(), code.end(), [](char c) { return (unsigned char)c >= 0x80; }))
            continue;
        if (!threshold.isEmpty()) {
            const QByteArray written = plainTime(fields[1], fields[2]);
            if (!written.isEmpty() && written <= threshold)
                continue;
        }
        distinct.insert(std::string_view(code.data(), std::size_t(code.size())));
    }
}

} // namespace

void guessProductCodes(const QByteArray &bytes, const QString &after, QSet<QString> &codes) {
    QByteArrayView rest(bytes);
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        if (*bom != QStringConverter::Utf8)
            return; // two or four bytes a character: nothing to guess from bytes
        rest = rest.sliced(3);
    }
    const QByteArray threshold = after.toLatin1();
    // Each code once, as its bytes stand, before any is made a text.
    std::vector<CodeSet> distinct(1);
    guessFromLines(rest, threshold, distinct[0]);
    for (const CodeSet &part : distinct)
        for (const std::string_view code : part)
            codes.insert(QString::fromLatin1(code.data(), qsizetype(code.size())));
}

} // namespace tovirel::loader
