#pragma once
// The client's thin scroll bars: 8 pixels on a transparent track, a black
// handle at 25 % (50 % under the mouse) with rounded ends, page areas black
// at 10 %. The arrow pictures the style names are not among the resources,
// so the arrows show none. Shared by the pages' scroll areas.
class QAbstractScrollArea;
class QSize;

void applyThinScrollBars(QAbstractScrollArea* area);

// How far a wheel notch moves a picture: three single steps of this many
// pixels (a step of one pixel would take dozens of notches to cross a page).
constexpr int kPictureScrollStep = 20;

// Scroll ranges of an area that shows a picture of `picture` size from its
// top-left corner: up to the picture's far edge, a page step of the
// viewport, a single step of kPictureScrollStep.
void setPictureScrollRanges(QAbstractScrollArea* area, const QSize& picture);
