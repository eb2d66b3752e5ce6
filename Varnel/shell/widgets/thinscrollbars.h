#pragma once
// The client's thin scroll bars: 8 pixels on a transparent track, a black
// handle at 25 % (50 % under the mouse) with rounded ends, page areas black
// at 10 %. The arrow pictures the style names are not among the resources,
// so the arrows show none. Shared by the pages' scroll areas.
class QAbstractScrollArea;

void applyThinScrollBars(QAbstractScrollArea* area);
