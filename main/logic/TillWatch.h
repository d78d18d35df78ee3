#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace tovirel::logic {

// One product line of the till's table, as a poll reads it.
struct TillLine {
    qint64 kod = 0;      // the row's key; lines come in its order
    qint64 chequeNum = 0; // the cheque the line belongs to
    QString code;         // the till's product code
};

// What the watcher remembers between polls: the state at the last report.
// Only a report changes it.
struct TillWatch {
    // The cheque of the first line and the key of the newest line at the
    // last report; nothing before the first one.
    std::optional<qint64> orderNum;
    std::optional<qint64> newestKod;
    QString newestCode;

    // Decides on one poll's lines (in key order). A report is due when a line
    // newer than any seen at the last report has appeared, or when the first
    // line belongs to another cheque: however long the cheque grows, each new
    // line is seen. Lines that went away, and an empty table, are no news.
    // Returns the code to report (the newest line's) and takes the lines as
    // the new state; nothing when there is no news.
    std::optional<QString> poll(const std::vector<TillLine> &lines);
    // The same from the two lines that decide it: the first and the newest.
    // A line under the newest key with another code than reported is new
    // too (a till whose keys are the table's row ids gives the key of a line
    // taken back to the next line).
    std::optional<QString> poll(const TillLine &first, const TillLine &newest);
};

} // namespace tovirel::logic
