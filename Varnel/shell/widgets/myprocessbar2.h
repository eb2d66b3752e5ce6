#pragma once
// The subject console's rounded bar, 20 pixels high, with a rocket that rides
// under the end of the filled part.
#include "paintedprogressbar.h"

namespace Ui {
class myProcessBar2;
}

class myProcessBar2 : public PaintedProgressBar {
    Q_OBJECT
public:
    explicit myProcessBar2(QWidget* parent = nullptr);
    ~myProcessBar2();

protected:
    void filledPainted(int filled) override;

private:
    Ui::myProcessBar2* ui;
};
