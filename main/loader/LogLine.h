#pragma once

#include <QByteArray>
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
};

// Converts the fields of one line; nothing when a field is missing or does not
// read as the number, date or time it should be.
std::optional<LogRow> parseLogFields(const QStringList &fields);
std::optional<LogRow> parseLogLine(QStringView line);

// Quantity rounding of the log: nearest integer, halves to even.
std::optional<int> roundQuantity(double value);

struct LogContent {
    std::vector<LogRow> rows;
    int skippedLines = 0;      // non-blank lines that did not parse
    bool heldBackTail = false; // the last line had no line end yet
};

// A whole log file as read from disk: 8-bit text in the system's code page
// unless it starts with a byte-order mark. A last line without its line end
// is still being written by the till and is left for the next cycle.
LogContent parseLogFile(const QByteArray &bytes);
QString decodeLogText(const QByteArray &bytes);

} // namespace tovirel::loader
