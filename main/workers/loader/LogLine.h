#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace tovirel::loader {

// One line of the till's log split into its fields. Group separators (0x1D)
// are removed first; characters 1 to 32 and ";" separate fields; a field that
// starts with "'" runs to its closing quote, a doubled quote inside standing
// for one; a ";" that ends the line adds an empty last field.
QStringList splitLogLine(QStringView line);

// The transaction types the upload uses: product lines and the closing line.
inline constexpr int kProductLine = 11;
inline constexpr int kReturnLine = 12;
inline constexpr int kClosingLine = 55;

// The widest product code the central tables take (varchar(15)).
inline constexpr int kCodeWidth = 15;

// The longest line read, in characters: real lines are a few hundred. A
// longer one is not split (a hostile line of separators would cost its
// length many times over in fields); only its start is read, to say whose
// line it was.
inline constexpr int kMaxLineChars = 65536;

// The fields of a line that the upload uses, already converted.
struct LogRow {
    qint64 trunNum = 0;
    QString dateTime; // "yyyy-mm-dd hh:nn:ss": text order is time order
    qint64 chequeNum = 0;
    int trunType = 0;
    QString code;
    double price = 0;
    int positionCount = 0; // rounded to nearest, halves to even
    double chequeSum = 0;
    int line = 0; // 1-based line number in its file
};

// Converts the fields of one line; nothing when a field is missing or does not
// read as the number, date or time it should be. With reason, says why.
std::optional<LogRow> parseLogFields(const QStringList &fields, QString *reason = nullptr);
std::optional<LogRow> parseLogLine(QStringView line);

// Quantity rounding of the log: nearest integer, halves to even.
std::optional<int> roundQuantity(double value);

// A line of a type the upload uses (or of no readable type) that cannot be
// uploaded.
struct BadLine {
    int line = 0;
    QString reason;                  // for the user
    std::optional<qint64> chequeNum; // its cheque's number, when that reads
    bool closing = false;            // it is the closing line of that cheque
    QString file;                    // its log, when not the one being read
};

struct LogContent {
    std::vector<LogRow> rows;      // the lines of types 11, 12 and 55, in file order
    std::vector<BadLine> badLines; // in file order
    int skippedLines = 0;          // badLines.size()
    bool heldBackTail = false;     // the last line had no line end yet
};

// A whole log file as read from disk: text with a byte-order mark as the mark
// says, otherwise UTF-8 when it reads as UTF-8, otherwise 8-bit text in the
// system's code page. Lines of other transaction types are passed over
// whatever they hold. With holdBackTail (today's log, which the till is still
// writing) a last line without its line end is left for the next cycle; a
// finished day's last line counts as it stands.
LogContent parseLogFile(const QByteArray &bytes, bool holdBackTail = true);

// Adds to codes the product codes of the product and return lines of a log
// written later than after ("yyyy-mm-dd hh:nn:ss"; empty: all of them), as
// far as its plain lines tell them (one byte a character, no group
// separator, no quote doubled, a code in ASCII): a quick first guess at the
// codes a cycle looks up, taken while the log is read in full. It never
// stands in for the reading: a line it passes over, or splits otherwise than
// the reading would, is only missing from the guess.
void guessProductCodes(const QByteArray &bytes, const QString &after, QSet<QString> &codes);
QString decodeLogText(const QByteArray &bytes);

} // namespace tovirel::loader
