#pragma once
// kaohaoWeitiantuWidget: the list of the papers whose exam number was not filled in on the exception handling page; a
// click on a row reports it with 16.
#include "exceptiontext.h"
#include "simplepaperlist.h"

class kaohaoWeitiantuWidget : public simplePaperList {
public:
    explicit kaohaoWeitiantuWidget(QWidget* parent = nullptr) : simplePaperList(EXCEPTION_KAOHAO_UNREAD, parent) {}

protected:
    QString rowText(const SCAN_RESULT_INFO& paper) const override
    {
        return QString::fromUtf8("    未知学生    未知班级\r\n\r\n    %1")
            .arg(exceptiontext::local(paper.student_code));
    }
};
