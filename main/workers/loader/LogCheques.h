#pragma once

#include "workers/loader/LogLine.h"

#include <QString>

#include <vector>

namespace tovirel::loader {

// A closed cheque of one day's log: its closing line and its product lines,
// the lines of its number since the previous closing line of that number (a
// till that starts numbering again makes a new cheque of a number it used).
struct LogCheque {
    qint64 num = 0;
    QString time; // closing, "yyyy-mm-dd hh:nn:ss"
    double sum = 0;
    int closingLine = 0;
    std::vector<int> positions; // indexes into LogContent::rows
};

// A cheque left out because a line of it cannot be uploaded.
struct SpoiltCheque {
    qint64 num = 0;
    QString time; // empty when the closing line itself does not read
    int closingLine = 0;
    int badLine = 0; // the first of its lines that does not read
    QString reason;
};

struct DayCheques {
    std::vector<LogCheque> closed; // in the order of their closing lines
    std::vector<SpoiltCheque> spoilt;
    // Lines that do not read and spoil no closed cheque. In a log the till is
    // still writing, a line that may yet spoil a cheque still open waits.
    std::vector<BadLine> unread;
};

// The cheques of one day's log. A line that does not read spoils the cheque
// whose number it carries; one whose number cannot be read either spoils the
// cheques being written at that point (those with lines since the last
// closing line). finished: the till writes no more to it.
DayCheques gatherCheques(const LogContent &log, bool finished);

} // namespace tovirel::loader
