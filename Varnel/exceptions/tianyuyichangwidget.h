#pragma once
// tianYuyichangWidget: the list of the fill-exception papers (group 5)
// on the exception handling page.
#include "simplepaperlist.h"

class tianYuyichangWidget : public simplePaperList {
public:
    explicit tianYuyichangWidget(QWidget* parent = nullptr) : simplePaperList(EXCEPTION_FILL, parent) {}
};
