#pragma once

class QWidget;

namespace tovirel::windows {

// The windows' pixel places are drawn for Tahoma 8 pt. With another font (a
// substitute, a larger system font, display scaling that rounds otherwise)
// a caption may need more room than its place gives. This grows each of
// container's children that shows a text (labels, buttons, check and radio
// boxes, date edits; a group box with its own children as a whole) to what
// its text needs, and moves what would then overlap: right of a neighbour in
// its row, below what stood above it. A child whose text fits keeps its
// place and size. The container grows when its children need it and its size
// is fixed.
//
// The places first seen are kept on the children, so calling it again (after
// a value label's text changed) places everything from them anew.
void fitToTexts(QWidget *container);

// fitToTexts(container) now and again whenever the container's font changes
// (the window's font set anew, a look carried over).
void keepFittedToTexts(QWidget *container);

} // namespace tovirel::windows
