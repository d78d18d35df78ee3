#pragma once

#include "workers/loader/LogLine.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace tovirel::loader {

// A closed cheque of one day's log: its closing line and its product lines,
// the lines of its number since the previous closing line of that number (a
// till that starts numbering again makes a new cheque of a number it used),
// those the previous day's log ended with included when the cheque was open
// at midnight.
struct LogCheque {
    qint64 num = 0;
    QString time; // closing, "yyyy-mm-dd hh:nn:ss"
    double sum = 0;
    int closingLine = 0;
    std::vector<const LogRow *> positions; // rows of the LogContents read
};

// A cheque left out because a line of it cannot be uploaded.
struct SpoiltCheque {
    qint64 num = 0;
    QString time; // empty when the closing line itself does not read
    int closingLine = 0;
    int badLine = 0; // the first of its lines that does not read
    QString reason;
    QString badFile; // the log of that line, when an earlier day's
};

struct DayCheques {
    std::vector<LogCheque> closed; // in the order of their closing lines
    std::vector<SpoiltCheque> spoilt;
    // Lines that do not read and spoil no closed cheque. In a log the till is
    // still writing, a line that may yet spoil a cheque still open waits.
    std::vector<BadLine> unread;
};

// The cheques a day's log ended with while they were being rung up (a
// cheque open at midnight), for the next day's log to close: their lines so
// far and the first of them that does not read. They belong to the first
// closing lines of their numbers in the next log, as long as no other
// cheque closes before: a cheque of the same number closed later is another
// one (numbers start again every day).
struct OpenCheques {
    struct Open {
        std::vector<const LogRow *> positions;
        std::optional<BadLine> cause; // its file set
    };
    QHash<qint64, Open> cheques;
};

// The cheques of one day's log (file: its name). A line that does not read
// spoils the cheque whose number it carries; one whose number cannot be read
// either spoils the cheques being written at that point (those with lines
// since the last closing line). finished: the till writes no more to it.
//
// With carry: takes the cheques the previous log ended with, and leaves in
// it those this one ends with.
DayCheques gatherCheques(const LogContent &log, bool finished, const QString &file = QString(),
                         OpenCheques *carry = nullptr);

} // namespace tovirel::loader
