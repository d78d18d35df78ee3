#include "logic/Contrast.h"

#include <cmath>

namespace tovirel::logic {

namespace {

double linear(quint32 channel) {
    // Only the lowest byte counts, so callers shift the wanted channel down without masking it.
    const double c = double(channel & 0xFF) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

constexpr quint32 kBlack = 0x000000;
constexpr quint32 kWhite = 0xFFFFFF;

} // namespace

double relativeLuminance(quint32 rgb) {
    return 0.2126 * linear(rgb >> 16) + 0.7152 * linear(rgb >> 8) + 0.0722 * linear(rgb);
}

double contrastRatio(quint32 a, quint32 b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

quint32 readableShadeOn(quint32 colour, quint32 background) {
    // A little above the bare threshold: anti-aliased strokes of small
    // letters never reach the full colour.
    constexpr double wanted = kComfortableContrast;
    if (contrastRatio(colour, background) >= wanted)
        return colour;
    const bool darken = contrastRatio(background, kBlack) >= contrastRatio(background, kWhite);
    const quint32 target = darken ? kBlack : kWhite;
    const auto mix = [&](int step) {
        quint32 rgb = 0;
        for (int shift : {16, 8, 0}) {
            const int from = int((colour >> shift) & 0xFF), to = int((target >> shift) & 0xFF);
            rgb |= quint32(from + (to - from) * step / 100) << shift;
        }
        return rgb;
    };
    for (int step = 5; step < 100; step += 5)
        if (contrastRatio(mix(step), background) >= wanted)
            return mix(step);
    return target;
}

quint32 readableTextOn(quint32 background, quint32 lookText) {
    if (contrastRatio(background, lookText) >= kComfortableContrast)
        return lookText;
    // Black where it reads at all: dark strokes on a middle colour keep more
    // of their colour than light ones (the sales report's red reads 4.5 : 1
    // with either, but white is drawn thinner).
    const double black = contrastRatio(background, kBlack), white = contrastRatio(background, kWhite);
    return black >= kReadableContrast || black >= white ? kBlack : kWhite;
}

} // namespace tovirel::logic
