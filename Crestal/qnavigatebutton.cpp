/*
 * Styles one level button and leaves its checked state to its owner, since the click hook does
 * nothing.
 */
#include "qnavigatebutton.h"

#include "crestalresources.h"

namespace {

// The left padding of 42 puts the text 7 pixels clear of the 35 that the previous button covers.
// The first button has nothing over it and needs only 12.
const char* const kStyle =
    "QPushButton{border:none;background-image:url(:/Crestal/Resources/11dangqianweizhi.png);"
    "background-position:right;background-repeat:no-repeat;border-bottom-right-radius:30px;"
    "padding-left:42px;padding-right:42px;text-align:left;font:bold 16px \"微软雅黑\";color:white;}"
    "QPushButton:hover{background-image:url(:/Crestal/Resources/11dangqianweizhi_hover.png);}"
    "QPushButton:checked{background-image:url(:/Crestal/Resources/11kelianjieweizhi.png);}"
    "QPushButton#firstNavigateButton{padding-left:12px;}";

}  // namespace

QNavigateButton::QNavigateButton(QWidget* parent) : QPushButton(parent)
{
    crestal::initResources();
    if (objectName().isEmpty())
        setObjectName("QNavigateButton");
    // The height of 32 lasts, because the bar reads it back when it lays out; the width is
    // replaced there by the size hint.
    resize(400, 32);
    setWindowTitle("QNavigateButton");
    setCheckable(true);
    setChecked(true);
    setStyleSheet(QString::fromUtf8(kStyle));
}

void QNavigateButton::nextCheckState() {}
