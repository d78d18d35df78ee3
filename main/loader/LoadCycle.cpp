#include "LoadCycle.h"

namespace tovirel::loader {

LoadCycle::LoadCycle(LoaderConfig config, QString scratchConnection, QString centralConnection)
    : m_config(std::move(config)), m_scratch(std::move(scratchConnection)),
      m_central(std::move(centralConnection)) {}

CycleOutcome LoadCycle::run(const QDateTime &, const std::function<bool()> &) {
    // The upload itself lands in the next commit; until then a cycle loads nothing.
    return {};
}

} // namespace tovirel::loader
