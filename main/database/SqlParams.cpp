/*
 * Turns SQL with named parameters into SQL with "?" marks, and cuts a one-tuple INSERT into three
 * pieces so that the tuple can be repeated. Both jobs are a single scan from left to right that
 * steps over quoted runs and comments with the same two helpers, so a colon, a "?" or a
 * parenthesis in there is plain text. splitValuesTuple looks for "?" and thus expects text in the
 * form that parseSql produces.
 */
#include "database/SqlParams.h"

namespace tovirel::db {
namespace {

// A digit cannot open a name, so ":30" stays in the statement as written.
bool isNameStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}
bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Index just past the quoted run that starts at i (quote char at text[i]).
// Backslash escapes and doubled quotes both stay inside the run, as the
// server reads them in its default mode.
qsizetype skipQuoted(const QString &text, qsizetype i) {
    const QChar quote = text[i];
    const bool escapes = quote != QLatin1Char('`');
    const qsizetype n = text.size();
    ++i;
    while (i < n) {
        const QChar c = text[i];
        // A backslash hides the next character, except between backticks, where it is ordinary. As
        // the last character it moves i past n, which is why the end of the function returns n and
        // not i.
        if (escapes && c == QLatin1Char('\\')) {
            i += 2;
            continue;
        }
        if (c == quote) {
            if (i + 1 < n && text[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    // An unclosed quote runs to the end of the text, so nothing after it is taken for a parameter.
    return n;
}

// Index just past a comment starting at i, or i when none starts there.
qsizetype skipComment(const QString &text, qsizetype i) {
    const qsizetype n = text.size();
    const QChar c = text[i];
    const QChar next = i + 1 < n ? text[i + 1] : QChar();
    bool line = c == QLatin1Char('#');
    // "--" opens a comment only when a blank or control character follows.
    if (c == QLatin1Char('-') && next == QLatin1Char('-') &&
        (i + 2 >= n || text[i + 2].isSpace() || text[i + 2].unicode() < 32))
        line = true;
    if (line) {
        // The newline is left for the caller. At least one character has been passed, so a result
        // other than i reliably means "comment found".
        while (i < n && text[i] != QLatin1Char('\n'))
            ++i;
        return i;
    }
    if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
        const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
        return end < 0 ? n : end + 2;
    }
    return i;
}

bool isQuote(QChar c) {
    return c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`');
}

} // namespace

int ParsedSql::indexOf(const QString &name) const {
    return int(nameKeys.indexOf(name.toLower()));
}

ParsedSql parseSql(const QString &sql) {
    ParsedSql out;
    out.text.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (isQuote(c)) {
            const qsizetype end = skipQuoted(sql, i);
            out.text += QStringView(sql).mid(i, end - i);
            i = end;
            continue;
        }
        if (const qsizetype end = skipComment(sql, i); end != i) {
            out.text += QStringView(sql).mid(i, end - i);
            i = end;
            continue;
        }
        if (c == QLatin1Char(':')) {
            // Both colons are consumed together; otherwise the second one in "a::b" would start a
            // parameter named "b".
            if (i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
                out.text += QStringLiteral("::");
                i += 2;
                continue;
            }
            if (i + 1 < n && isNameStart(sql[i + 1])) {
                // "a=:Code OR b=:code" becomes "a=? OR b=?" with placeholders code, code, a single
                // key code and a single name Code.
                qsizetype end = i + 2;
                while (end < n && isNameChar(sql[end]))
                    ++end;
                const QString name = sql.mid(i + 1, end - i - 1);
                const QString key = name.toLower();
                out.placeholders.append(key);
                // Both lists grow together, so an index found in nameKeys also fits names.
                if (!out.nameKeys.contains(key)) {
                    out.nameKeys.append(key);
                    out.names.append(name);
                }
                out.text += QLatin1Char('?');
                i = end;
                continue;
            }
        }
        out.text += c;
        ++i;
    }
    return out;
}

// "INSERT INTO t (a) VALUES (?)" gives "INSERT INTO t (a) VALUES ", "(?)" and an empty tail. The
// outputs are written only on success.
bool splitValuesTuple(const QString &text, QString *head, QString *tuple, QString *tail) {
    // Walk the statement as the server reads it, noting where "VALUES (" opens
    // and where its parenthesis closes; every "?" must lie inside.
    const qsizetype n = text.size();
    qsizetype open = -1, close = -1, firstMark = -1, lastMark = -1;
    int depth = 0;
    bool sawInsert = false;
    qsizetype i = 0;
    // Matches whole words only: "values" is not found inside "myvalues".
    auto wordAt = [&](qsizetype at, QLatin1StringView word) {
        if (at + word.size() > n)
            return false;
        if (QStringView(text).mid(at, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        const bool leftOk = at == 0 || !isNameChar(text[at - 1]);
        const bool rightOk = at + word.size() >= n || !isNameChar(text[at + word.size()]);
        return leftOk && rightOk;
    };
    while (i < n) {
        const QChar c = text[i];
        if (isQuote(c)) {
            i = skipQuoted(text, i);
            continue;
        }
        if (const qsizetype end = skipComment(text, i); end != i) {
            i = end;
            continue;
        }
        if (!sawInsert && wordAt(i, QLatin1StringView("insert")))
            sawInsert = true;
        if (c == QLatin1Char('?')) {
            if (firstMark < 0)
                firstMark = i;
            lastMark = i;
        } else if (open < 0 && wordAt(i, QLatin1StringView("values"))) {
            // Only blanks may stand between the word and its parenthesis; otherwise the scan goes
            // on looking for another VALUES.
            qsizetype j = i + 6;
            while (j < n && text[j].isSpace())
                ++j;
            if (j < n && text[j] == QLatin1Char('(')) {
                open = j;
                depth = 1;
                i = j + 1;
                continue;
            }
        } else if (open >= 0 && close < 0) {
            // In "(?, IF(?, 1, 2))" depth goes 1, 2, 1, 0, so the inner parenthesis does not end
            // the tuple.
            if (c == QLatin1Char('('))
                ++depth;
            else if (c == QLatin1Char(')') && --depth == 0)
                close = i;
        }
        ++i;
    }
    if (!sawInsert || open < 0 || close < 0 || firstMark < 0)
        return false;
    // A mark outside the tuple would not be repeated with it, so its values could not be matched
    // to rows.
    if (firstMark < open || lastMark > close)
        return false;
    // Nothing but blanks and a final ";" may follow: "ON DUPLICATE KEY
    // UPDATE ..." or a second statement would not repeat with the tuple.
    for (qsizetype k = close + 1; k < n; ++k)
        if (!text[k].isSpace() && text[k] != QLatin1Char(';'))
            return false;
    *head = text.left(open);
    *tuple = text.mid(open, close - open + 1);
    *tail = text.mid(close + 1);
    return true;
}

} // namespace tovirel::db
