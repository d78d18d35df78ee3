#include "workers/loader/LogCheques.h"

#include <QSet>

namespace tovirel::loader {

namespace {

struct OpenCheque {
    std::vector<const LogRow *> positions;
    int cause = -1; // index into LogContent::badLines: the first that spoils it
};

enum class BadUse { None, Pending, Settled };

} // namespace

DayCheques gatherCheques(const LogContent &log, bool finished, const QString &file,
                         OpenCheques *carry) {
    DayCheques day;
    QHash<qint64, OpenCheque> open;
    // The cheques with lines since the last closing line of any cheque: the
    // ones being written (not one that was left unclosed long ago).
    QSet<qint64> underWay;
    std::vector<BadUse> use(log.badLines.size(), BadUse::None);
    OpenCheques carried;
    if (carry)
        carried.cheques.swap(carry->cheques);
    // A carried cheque left unclosed says what spoilt it, where nothing else will.
    const auto dropCarried = [&] {
        for (const OpenCheques::Open &c : std::as_const(carried.cheques))
            if (c.cause)
                day.unread.push_back(*c.cause);
        carried.cheques.clear();
    };

    const auto spoil = [&](qint64 num, const QString &time, int closingLine, const BadLine &bad) {
        day.spoilt.push_back({num, time, closingLine, bad.line, bad.reason, bad.file});
    };
    const auto spoilHere = [&](qint64 num, const QString &time, int closingLine, int cause) {
        spoil(num, time, closingLine, log.badLines[std::size_t(cause)]);
        use[std::size_t(cause)] = BadUse::Settled;
    };
    // The closing line of num: the lines the previous log ended with join
    // the cheque when it is the next to close.
    const auto closing = [&](qint64 num, OpenCheque &cheque) -> std::optional<BadLine> {
        if (carried.cheques.isEmpty())
            return std::nullopt;
        auto it = carried.cheques.find(num);
        if (it == carried.cheques.end()) {
            dropCarried();
            return std::nullopt;
        }
        OpenCheques::Open before = std::move(*it);
        carried.cheques.erase(it);
        before.positions.insert(before.positions.end(), cheque.positions.begin(),
                                cheque.positions.end());
        cheque.positions = std::move(before.positions);
        return before.cause;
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
                    OpenCheque cheque = open.take(*bad.chequeNum);
                    const std::optional<BadLine> before = closing(*bad.chequeNum, cheque);
                    if (before && cheque.cause < 0)
                        spoil(*bad.chequeNum, QString(), bad.line, *before);
                    else
                        spoilHere(*bad.chequeNum, QString(), bad.line,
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
        const LogRow &row = log.rows[r++];
        if (row.trunType != kClosingLine) {
            open[row.chequeNum].positions.push_back(&row);
            underWay.insert(row.chequeNum);
            continue;
        }
        underWay.clear();
        OpenCheque cheque = open.take(row.chequeNum);
        const std::optional<BadLine> before = closing(row.chequeNum, cheque);
        if (cheque.cause >= 0)
            spoilHere(row.chequeNum, row.dateTime, row.line, cheque.cause);
        else if (before)
            spoil(row.chequeNum, row.dateTime, row.line, *before);
        else
            day.closed.push_back({row.chequeNum, row.dateTime, row.chequeSum, row.line,
                                  std::move(cheque.positions)});
    }
    // In a log still being written the carried cheque may yet close.
    if (finished)
        dropCarried();

    // What this log ends with goes on to the next one, spoilt or not.
    QSet<int> travelling;
    if (carry && finished) {
        for (const qint64 num : std::as_const(underWay)) {
            const OpenCheque cheque = open.value(num);
            OpenCheques::Open &next = carry->cheques[num];
            next.positions = cheque.positions;
            if (cheque.cause >= 0) {
                BadLine cause = log.badLines[std::size_t(cheque.cause)];
                if (cause.file.isEmpty())
                    cause.file = file;
                next.cause = cause;
                travelling.insert(cheque.cause);
            }
        }
    }
    for (std::size_t k = 0; k < log.badLines.size(); ++k) {
        if (travelling.contains(int(k)))
            continue;
        if (use[k] == BadUse::None || (use[k] == BadUse::Pending && finished))
            day.unread.push_back(log.badLines[k]);
    }
    return day;
}

} // namespace tovirel::loader
