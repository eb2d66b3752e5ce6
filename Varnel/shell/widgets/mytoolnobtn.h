#pragma once
// A tool button with a red count badge near its bottom-right corner: the
// summed counts over all subjects on the scanning window's tool bar.
#include <QToolButton>

class myToolNoBtn : public QToolButton {
    Q_OBJECT
public:
    explicit myToolNoBtn(QWidget* parent = nullptr);

    void setNum(int count);
    int num() const { return count_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int count_ = 0;
};
