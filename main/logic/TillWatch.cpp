/*
 * Decides whether a poll of the till brings news, comparing its first and newest lines with the
 * state kept from the last report.
 */
#include "logic/TillWatch.h"

namespace tovirel::logic {

std::optional<QString> TillWatch::poll(const std::vector<TillLine> &lines) {
    if (lines.empty())
        return std::nullopt;
    return poll(lines.front(), lines.back());
}

std::optional<QString> TillWatch::poll(const TillLine &first, const TillLine &newest) {
    const bool sameCheque = orderNum && *orderNum == first.chequeNum;
    // Before the first report newestKod is empty, so this is false and the poll reports.
    const bool nothingNewer =
        newestKod && (newest.kod < *newestKod || (newest.kod == *newestKod && newest.code == newestCode));
    if (sameCheque && nothingNewer)
        return std::nullopt;
    orderNum = first.chequeNum;
    newestKod = newest.kod;
    newestCode = newest.code;
    return newest.code;
}

} // namespace tovirel::logic
