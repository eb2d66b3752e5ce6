#pragma once
// kaohaoWeitiantuWidget: the list of the papers whose exam number was not filled in (group 2)
// on the exception handling page.
#include "simplepaperlist.h"

class kaohaoWeitiantuWidget : public simplePaperList {
public:
    explicit kaohaoWeitiantuWidget(QWidget* parent = nullptr) : simplePaperList(EXCEPTION_KAOHAO_UNREAD, parent) {}
};
