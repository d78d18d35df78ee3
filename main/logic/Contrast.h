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
// What the program aims at for the colours it chooses: a little more, since
// the anti-aliased strokes of small letters never reach their full colour.
inline constexpr double kComfortableContrast = kReadableContrast + 0.3;

// The text colour for a cell of colour background: the look's own text
// colour where it reads there, otherwise black or white, whichever reads
// better. The looks' dark text stays; their light text gives way on the
// light row colours.
quint32 readableTextOn(quint32 background, quint32 lookText);

// A coloured text (a label's own colour, a total's red) on background: the
// colour itself where it reads there, otherwise the same hue made darker on
// a light background or lighter on a dark one, just enough to read. The
// teal of a light look stays teal on a dark one, only brighter.
quint32 readableShadeOn(quint32 colour, quint32 background);

} // namespace tovirel::logic
