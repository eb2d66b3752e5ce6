#pragma once
// One level of the navigation bar. A click never changes its checked state:
// the bar sets it (checked: an earlier level that can be clicked; unchecked:
// the current level).
#include "crestal_api.h"

#include <QPushButton>

class CRESTAL_API QNavigateButton : public QPushButton {
    Q_OBJECT
public:
    explicit QNavigateButton(QWidget* parent = nullptr);

protected:
    void nextCheckState() override;
};
