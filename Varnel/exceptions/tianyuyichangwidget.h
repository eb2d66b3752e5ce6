#pragma once
// tianYuyichangWidget: the list of the fill-exception papers on the exception handling page; a click
// on a row reports it with 256.
#include "exceptiontext.h"
#include "simplepaperlist.h"

class tianYuyichangWidget : public simplePaperList {
public:
    explicit tianYuyichangWidget(QWidget* parent = nullptr) : simplePaperList(EXCEPTION_FILL, parent) {}

protected:
    QString rowText(const SCAN_RESULT_INFO& paper) const override
    {
        const QString code = exceptiontext::local(paper.student_code);
        return QString::fromUtf8("  %1   %2\r\n\r\n  考号:%3")
            .arg(exceptiontext::local(paper.name), exceptiontext::local(paper.grade_name),
                 code.isEmpty() ? QStringLiteral("--") : code);
    }
};
