#pragma once

#include <QtGlobal>

namespace tovirel::logic {

// Colours here are 0xRRGGBB, so that the rule needs no GUI types.

// Relative luminance as WCAG 2 defines it: 0 for black, 1 for white.
double relativeLuminance(quint32 rgb);
// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white.
double contrastRatio(quint32 a, quint32 b);

// What normal-size text needs to be read (WCAG level AA).
inline constexpr double kReadableContrast = 4.5;

// The text colour for a cell of colour background: the look's own text
// colour where it reads there, otherwise black or white, whichever reads
// better. The looks' dark text stays; their light text gives way on the
// light row colours.
quint32 readableTextOn(quint32 background, quint32 lookText);

} // namespace tovirel::logic
