#pragma once
// Step 6 of the template wizard, "其他设置": the teacher frames the absent
// mark, locating points, locating areas and, on a main template, sensitive
// areas. The step is optional; no tool is active until one is chosen.
//
// GUI thread only.
#include "markstep.h"
#include "setquekaoview.h"

namespace Ui {
class SetQuekaoPage;
}

class SetQuekaoPage : public MarkStepPage {
    Q_OBJECT
public:
    explicit SetQuekaoPage(QWidget* parent = nullptr);
    ~SetQuekaoPage() override;

    SetQuekaoView* getView() const;
    // A template that is not the main one has no sensitive areas: hides the
    // tool, leaving the view's current tool as it is.
    void hideMinganquBtn();
    QToolButton* minganquButton() const { return toolButton(4); }

private:
    Ui::SetQuekaoPage* ui;
};
