#pragma once
// The subject console's rounded bar, 20 pixels high, with a rocket that rides
// under the end of the filled part; see progressbarpainter.h for the design.
#include <QWidget>

namespace Ui {
class myProcessBar2;
}

class myProcessBar2 : public QWidget {
    Q_OBJECT
public:
    explicit myProcessBar2(QWidget* parent = nullptr);
    ~myProcessBar2();

    void setValue(int value, int total);
    int value() const { return value_; }
    int total() const { return total_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Ui::myProcessBar2* ui;
    int value_;
    int total_;
};
