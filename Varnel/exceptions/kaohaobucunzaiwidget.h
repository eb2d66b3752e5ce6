#pragma once
// kaohaoBucunzaiWidget: the list of the papers whose exam number belongs to no student on the exception handling page;
// a click on a row reports it with 32.
#include "exceptiontext.h"
#include "simplepaperlist.h"

class kaohaoBucunzaiWidget : public simplePaperList {
public:
    explicit kaohaoBucunzaiWidget(QWidget* parent = nullptr) : simplePaperList(EXCEPTION_KAOHAO_NOT_FOUND, parent) {}

protected:
    QString rowText(const SCAN_RESULT_INFO& paper) const override
    {
        const QString code = exceptiontext::local(paper.student_code);
        return QString::fromUtf8("  未知学生    未知班级\r\n\r\n    无效考号:%1")
            .arg(code.isEmpty() ? QStringLiteral("--") : code);
    }
};
