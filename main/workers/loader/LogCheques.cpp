#include "workers/loader/LogCheques.h"

#include <QHash>
#include <QSet>

namespace tovirel::loader {

namespace {

struct OpenCheque {
    std::vector<int> positions;
    int cause = -1; // index into LogContent::badLines: the first that spoils it
};

enum class BadUse { None, Pending, Settled };

} // namespace

DayCheques gatherCheques(const LogContent &log, bool finished) {
    DayCheques day;
    QHash<qint64, OpenCheque> open;
    // The cheques with lines since the last closing line of any cheque: the
    // ones being written (not one that was left unclosed long ago).
    QSet<qint64> underWay;
    std::vector<BadUse> use(log.badLines.size(), BadUse::None);

    const auto spoil = [&](qint64 num, const QString &time, int closingLine, int cause) {
        const BadLine &bad = log.badLines[std::size_t(cause)];
        day.spoilt.push_back({num, time, closingLine, bad.line, bad.reason});
        use[std::size_t(cause)] = BadUse::Settled;
    };

    std::size_t r = 0;
    std::size_t b = 0;
    while (r < log.rows.size() || b < log.badLines.size()) {
        // In file order; a damaged part comes before what follows it on its line.
        const bool badNext = b < log.badLines.size() &&
                             (r == log.rows.size() || log.badLines[b].line <= log.rows[r].line);
        if (badNext) {
            const int k = int(b++);
            const BadLine &bad = log.badLines[std::size_t(k)];
            if (bad.chequeNum) {
                if (bad.closing) {
                    underWay.clear();
                    const OpenCheque cheque = open.take(*bad.chequeNum);
                    spoil(*bad.chequeNum, QString(), bad.line,
                          cheque.cause >= 0 ? cheque.cause : k);
                    use[std::size_t(k)] = BadUse::Settled;
                } else {
                    OpenCheque &cheque = open[*bad.chequeNum];
                    if (cheque.cause < 0)
                        cheque.cause = k;
                    underWay.insert(*bad.chequeNum);
                    use[std::size_t(k)] = BadUse::Pending;
                }
            } else {
                // Whose line it was cannot be told: any cheque under way may
                // have lost a line to it.
                for (const qint64 num : std::as_const(underWay)) {
                    OpenCheque &cheque = open[num];
                    if (cheque.cause < 0)
                        cheque.cause = k;
                    use[std::size_t(k)] = BadUse::Pending;
                }
            }
            continue;
        }
        const int i = int(r++);
        const LogRow &row = log.rows[std::size_t(i)];
        if (row.trunType != kClosingLine) {
            open[row.chequeNum].positions.push_back(i);
            underWay.insert(row.chequeNum);
            continue;
        }
        underWay.clear();
        OpenCheque cheque = open.take(row.chequeNum);
        if (cheque.cause >= 0)
            spoil(row.chequeNum, row.dateTime, row.line, cheque.cause);
        else
            day.closed.push_back({row.chequeNum, row.dateTime, row.chequeSum, row.line,
                                  std::move(cheque.positions)});
    }

    for (std::size_t k = 0; k < log.badLines.size(); ++k) {
        if (use[k] == BadUse::None || (use[k] == BadUse::Pending && finished))
            day.unread.push_back(log.badLines[k]);
    }
    return day;
}

} // namespace tovirel::loader
