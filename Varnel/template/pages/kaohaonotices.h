#pragma once
// The two hint pictures of the exam-number format panel: a nine-digit exam
// number laid out "横向" (each row one digit position, 0 to 9 side by side)
// and "纵向" (each column one digit position, 0 to 9 top to bottom). The
// panel makes one on the first hover of its choice as a frameless tool-tip
// window it owns, so it goes with the panel.
#include <QWidget>

namespace Ui {
class kaohaohengxiangnotice;
class kaohaoZongxiangNotice;
}  // namespace Ui

class kaohaohengxiangnotice : public QWidget {
    Q_OBJECT
public:
    explicit kaohaohengxiangnotice(QWidget* parent = nullptr);
    ~kaohaohengxiangnotice() override;

private:
    Ui::kaohaohengxiangnotice* ui;
};

class kaohaoZongxiangNotice : public QWidget {
    Q_OBJECT
public:
    explicit kaohaoZongxiangNotice(QWidget* parent = nullptr);
    ~kaohaoZongxiangNotice() override;

private:
    Ui::kaohaoZongxiangNotice* ui;
};

// Registers the exam-number step's pictures; safe to call more than once.
void initKaohaoResources();
