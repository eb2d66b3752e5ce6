/*
 * Gives scroll areas a common look and sets their bars up for showing a picture. The two functions
 * are independent: one only assigns style sheets to the bars, the other only computes ranges and
 * steps from the picture and the viewport.
 */
#include "thinscrollbars.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {

// The padding of 9 pixels at each end matches the width of the arrow buttons, so the handle does
// not run under them; a radius of 4 is half the bar's height and makes the ends round.
const char* const kHorizontal =
    "QScrollBar:horizontal{height:8px;background:rgba(0,0,0,0%);margin:0px,0px,0px,0px;padding-left:9px;padding-right:"
    "9px;}QScrollBar::handle:horizontal{height:8px;background:rgba(0,0,0,25%); border-radius:4px;min-width:20;}"
    "QScrollBar::handle:horizontal:hover{height:8px;background:rgba(0,0,0,50%); border-radius:4px;min-width:20;}"
    "QScrollBar::add-line:horizontal{height:8px;width:9px;border-image:url(:/images/a/"
    "3.png);subcontrol-position:right;}"
    "QScrollBar::sub-line:horizontal{height:8px;width:9px;border-image:url(:/images/a/1.png);subcontrol-position:left;}"
    "QScrollBar::add-line:horizontal:hover{height:8px;width:9px;border-image:url(:/images/a/4.png);subcontrol-position:"
    "right;}QScrollBar::sub-line:horizontal:hover{height:8px;width:9px;border-image:url(:/images/a/2.png);"
    "subcontrol-position:left;}QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal{background:rgba(0,0,0,"
    "10%);border-radius:4px;}";

// The same rules turned upright: widths and heights change places, and the arrows sit at top and
// bottom. A change to one sheet needs its counterpart here.
const char* const kVertical =
    "QScrollBar:vertical{width:8px;background:rgba(0,0,0,0%);margin:0px,0px,0px,0px;padding-top:9px;padding-bottom:9px;"
    "}"
    "QScrollBar::handle:vertical{width:8px;background:rgba(0,0,0,25%); border-radius:4px;min-height:20;}"
    "QScrollBar::handle:vertical:hover{width:8px;background:rgba(0,0,0,50%); border-radius:4px;min-height:20;}"
    "QScrollBar::add-line:vertical{height:9px;width:8px;border-image:url(:/images/a/3.png);subcontrol-position:bottom;}"
    "QScrollBar::sub-line:vertical{height:9px;width:8px;border-image:url(:/images/a/1.png);subcontrol-position:top;}"
    "QScrollBar::add-line:vertical:hover{height:9px;width:8px;border-image:url(:/images/a/4.png);subcontrol-position:"
    "bottom;}QScrollBar::sub-line:vertical:hover{height:9px;width:8px;border-image:url(:/images/a/2.png);"
    "subcontrol-position:top;}QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:rgba(0,0,0,10%);"
    "border-radius:4px;}";

}  // namespace

void applyThinScrollBars(QAbstractScrollArea* area)
{
    area->horizontalScrollBar()->setStyleSheet(QString::fromLatin1(kHorizontal));
    area->verticalScrollBar()->setStyleSheet(QString::fromLatin1(kVertical));
}

// Nothing here follows later changes, so call it again when the picture or the viewport changes
// size.
void setPictureScrollRanges(QAbstractScrollArea* area, const QSize& picture)
{
    const QSize port = area->viewport()->size();
    // The three arrays share their index: 0 is horizontal, 1 is vertical.
    QScrollBar* bars[] = {area->horizontalScrollBar(), area->verticalScrollBar()};
    const int extent[] = {picture.width() - port.width(), picture.height() - port.height()};
    const int page[] = {port.width(), port.height()};
    for (int i = 0; i < 2; ++i) {
        bars[i]->setPageStep(page[i]);
        bars[i]->setSingleStep(kPictureScrollStep);
        // A picture of 1000 by 600 in a viewport of 800 by 700 gives ranges 0 to 200 and 0 to 0;
        // the max stops the spare 100 pixels from becoming a negative end.
        bars[i]->setRange(0, std::max(0, extent[i]));
    }
}
