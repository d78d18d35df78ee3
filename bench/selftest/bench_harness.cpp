// Checks the harness end to end: a loop of 2n steps against one of n must
// come out near 2.
#include "Harness.h"

#include <cstdint>

namespace {
volatile std::uint64_t sink;
void spin(std::uint64_t n) {
    std::uint64_t x = 1;
    for (std::uint64_t i = 0; i < n; ++i)
        x = x * 6364136223846793005ull + 1442695040888963407ull;
    sink = x;
}
} // namespace

int main() {
    using namespace tovirel::bench;
    const auto [twice, once] = compareMs(
        repeats(15), [] { spin(20'000'000); }, [] { spin(10'000'000); });
    figure("harness_spin_10M", once, "ms");
    ratio("harness_double_vs_single", twice, once);
}
