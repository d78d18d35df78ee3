/*
 * Measures the contrast of two colours from their luminance and picks a text colour by it.
 */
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

quint32 readableTextOn(quint32 background, quint32 lookText) {
    if (contrastRatio(background, lookText) >= kReadableContrast)
        return lookText;
    // The two ratios multiply to 21, so the larger is at least about 4.58 and the fallback always
    // reaches kReadableContrast.
    return contrastRatio(background, kBlack) >= contrastRatio(background, kWhite) ? kBlack : kWhite;
}

} // namespace tovirel::logic
