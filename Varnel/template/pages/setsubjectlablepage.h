#pragma once
// Step 4 of the template wizard, "设置学科标识": the teacher frames one or
// more printed feature points of the sample sheet that identify the
// subject. Only the subject-point tool is offered, checked from the start;
// "初始" removes the current page's subject points after asking.
//
// GUI thread only.
#include "markstep.h"
#include "setsubjectlabelview.h"

namespace Ui {
class SetSubjectLablePage;
}

class SetSubjectLablePage : public MarkStepPage {
    Q_OBJECT
public:
    explicit SetSubjectLablePage(QWidget* parent = nullptr);
    ~SetSubjectLablePage() override;

    SetSubjectLabelView* getView() const;

private:
    // "初始": the view asks and, on yes, empties the page's subject points;
    // whatever the answer, the subject-point tool is active afterwards.
    void restoreInitialState();

    Ui::SetSubjectLablePage* ui;
};
