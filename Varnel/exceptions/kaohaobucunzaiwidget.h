#pragma once
// kaohaoBucunzaiWidget: the list of the papers whose exam number belongs to no student (group 3)
// on the exception handling page.
#include "simplepaperlist.h"

class kaohaoBucunzaiWidget : public simplePaperList {
public:
    explicit kaohaoBucunzaiWidget(QWidget* parent = nullptr) : simplePaperList(EXCEPTION_KAOHAO_NOT_FOUND, parent) {}
};
