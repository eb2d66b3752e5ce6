/*
 * Turns a stored answer into checked buttons and the checked buttons back into an answer, so the
 * buttons themselves are the only record of the choice. Clicks on all eight buttons end in one
 * slot, which settles the other buttons first and signals afterwards, so a receiver can call
 * getAnswer at once.
 */
#include "mytableitem3.h"

#include "ui_mytableitem3.h"

#include <algorithm>

myTableItem3::myTableItem3(int questionType, int optionCount, std::string answer, QWidget* parent)
    : QWidget(parent), ui(new Ui::myTableItem3), type_(questionType), optionCount_(optionCount)
{
    ui->setupUi(this);
    QToolButton* const all[kButtons] = {ui->toolButton_1, ui->toolButton_2, ui->toolButton_3, ui->toolButton_4,
                                        ui->toolButton_5, ui->toolButton_6, ui->toolButton_7, ui->toolButton_8};
    std::copy(all, all + kButtons, buttons_);
    for (QToolButton* b : buttons_)
        connect(b, &QToolButton::clicked, this, &myTableItem3::slot_updateState);

    if (type_ == SingleChoice || type_ == MultipleChoice) {
        for (int i = 0; i < kButtons; ++i) {
            const char letter = static_cast<char>('A' + i);
            // A single choice must equal the letter, so a stored "A,C" marks nothing there, while
            // in a multiple choice it marks A and C.
            const bool marked =
                type_ == SingleChoice ? answer == std::string(1, letter) : answer.find(letter) != std::string::npos;
            buttons_[i]->setVisible(i < shownOptions());
            buttons_[i]->setChecked(marked);
        }
    } else if (type_ == TrueFalse) {
        buttons_[0]->setText(QStringLiteral("对"));
        buttons_[1]->setText(QStringLiteral("错"));
        buttons_[0]->setChecked(answer == "T");
        buttons_[1]->setChecked(answer == "F");
        for (int i = 2; i < kButtons; ++i)
            buttons_[i]->hide();
    }
}

myTableItem3::~myTableItem3()
{
    delete ui;
}

QToolButton* myTableItem3::button(int index) const
{
    return index >= 0 && index < kButtons ? buttons_[index] : nullptr;
}

int myTableItem3::shownOptions() const
{
    // A count of 12 gives 8 and a negative one gives 0, which keeps the loops inside buttons_.
    return std::max(0, std::min(optionCount_, static_cast<int>(kButtons)));
}

void myTableItem3::slot_updateState()
{
    // A direct call has no sender: it clears nothing and only signals. A click that unchecks its
    // button also clears no other.
    auto* clicked = qobject_cast<QToolButton*>(sender());
    if (clicked && clicked->isChecked() && type_ != MultipleChoice) {
        for (QToolButton* b : buttons_)
            if (b != clicked)
                b->setChecked(false);
    }
    emit sig_updateState();
}

std::string myTableItem3::getAnswer() const
{
    if (type_ == TrueFalse) {
        if (buttons_[0]->isChecked())
            return "T";
        if (buttons_[1]->isChecked())
            return "F";
        return std::string();
    }
    std::string out;
    // Hidden buttons are left out, so a stored E in a row of four options is not given back.
    for (int i = 0; i < shownOptions(); ++i) {
        if (buttons_[i]->isChecked()) {
            out += static_cast<char>('A' + i);
            out += ',';
        }
    }
    if (!out.empty())
        out.pop_back();
    return out;
}
