/*
 * Compares each poll with the cheque and key kept from the last report.
 */
#include "logic/TillWatch.h"

namespace tovirel::logic {

std::optional<QString> TillWatch::poll(const std::vector<TillLine> &lines) {
    if (lines.empty())
        return std::nullopt;
    const TillLine &first = lines.front();
    const TillLine &newest = lines.back();
    const bool sameCheque = orderNum && *orderNum == first.chequeNum;
    // With 12 kept, a newest key of 12 or 11 is not newer.
    const bool nothingNewer = newestKod && newest.kod <= *newestKod;
    if (sameCheque && nothingNewer)
        return std::nullopt;
    orderNum = first.chequeNum;
    newestKod = newest.kod;
    return newest.code;
}

} // namespace tovirel::logic
