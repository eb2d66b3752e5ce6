#pragma once
// A push button with a red count badge in its top-right corner: the papers
// of a subject not yet uploaded, or the exceptions of the overview.
#include <QPushButton>

class BubblelTipButton : public QPushButton {
    Q_OBJECT
public:
    explicit BubblelTipButton(QWidget* parent = nullptr);

    void setTipNum(int count);
    int tipNum() const { return count_; }

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int count_ = 0;
};
