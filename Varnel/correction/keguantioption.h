#pragma once
// keguantioption: the answer row of one objective question: "第N题" and up
// to seven checkable option buttons (A to G, or √ and X for true/false).
// Every click reports the question's new answer, the positions of the
// checked buttons in ascending order. Single choice and true/false keep one
// button checked at most.
//
// GUI thread only.
#include <QSize>
#include <QWidget>

#include <vector>

class QToolButton;
struct TimuHandleInfo;

namespace Ui {
class keguantioption;
}

class keguantioption : public QWidget {
    Q_OBJECT
public:
    explicit keguantioption(QWidget* parent = nullptr);
    ~keguantioption() override;

    // Prepares the row for the entry: kind, position, its stored answer,
    // "第%1题" and one shown button per option label (no more: a hidden
    // button can never be checked, so no answer names a missing option).
    // Returns the size of the row's list item.
    QSize prepare(const TimuHandleInfo& entry);
    // Checks the button at every position of `answer` (others are ignored).
    void showAnswer();

    int type = 0;
    int index = 0;
    std::vector<int> answer;
    std::vector<QToolButton*> buttons;

public slots:
    void Clickbutton();

signals:
    void sigAnswerchange(int index, std::vector<int> answer);

private:
    Ui::keguantioption* ui;
};
