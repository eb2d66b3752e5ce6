#pragma once
// Answer editor of one objective question on the fill-exception page: option
// buttons A to H (single choice 1, multiple choice 11) or 对/错 (true or
// false 4). It shows the stored answer at construction and gives back the
// chosen one with getAnswer. sig_updateState is sent after a click, once the
// row holds its new answer (a single choice has unchecked the other buttons).
#include <QWidget>

#include <string>

class QToolButton;

namespace Ui {
class myTableItem3;
}

class myTableItem3 : public QWidget {
    Q_OBJECT
public:
    enum QuestionType { SingleChoice = 1, TrueFalse = 4, MultipleChoice = 11 };
    static constexpr int kButtons = 8;

    // answer: a letter, letters joined by commas, or T or F (local code page).
    myTableItem3(int questionType, int optionCount, std::string answer, QWidget* parent = nullptr);
    ~myTableItem3();

    // "A,C" for a choice row (only the shown options count), "T", "F" or ""
    // for a true-or-false row.
    std::string getAnswer() const;

    QToolButton* button(int index) const;  // 0 to 7

signals:
    void sig_updateState();

public slots:
    void slot_updateState();

private:
    int shownOptions() const;

    Ui::myTableItem3* ui;
    int type_;
    int optionCount_;
    QToolButton* buttons_[kButtons];
};
