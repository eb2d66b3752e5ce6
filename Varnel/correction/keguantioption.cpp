/*
 * Turns a question's stored answer into checked buttons and each click back into a list of
 * positions. prepare copies the entry's values and sets up the row, and Clickbutton rebuilds the
 * answer from the buttons and emits it, so the entry itself is not written here.
 */
#include "keguantioption.h"
#include "ui_keguantioption.h"

#include "correctionrecords.h"

keguantioption::keguantioption(QWidget* parent) : QWidget(parent), ui(new Ui::keguantioption)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    buttons = {ui->toolButton1, ui->toolButton2, ui->toolButton3, ui->toolButton4,
               ui->toolButton5, ui->toolButton6, ui->toolButton7};
}

keguantioption::~keguantioption()
{
    delete ui;
}

QSize keguantioption::prepare(const TimuHandleInfo& entry)
{
    type = entry.kind;
    index = entry.index;
    answer = entry.answer;
    showAnswer();
    ui->label_index->setText(QString::fromUtf8("第%1题").arg(QString::fromStdString(entry.timuNo)));
    const int labels = int(entry.options.size());
    if (entry.kind == KindTrueFalse) {
        buttons[0]->setText(QString::fromUtf8("√"));
        buttons[1]->setText(QStringLiteral("X"));
    }
    for (int i = 0; i < int(buttons.size()); ++i)
        buttons[i]->setVisible(i < labels);
    // Four labels hide widget_2 and give height 60; five show it and give height 100.
    ui->widget_2->setVisible(labels >= 5);
    return labels < 5 ? QSize(230, 60) : QSize(230, 100);
}

void keguantioption::showAnswer()
{
    // Only checks buttons and never clears one, so it expects a freshly built row.
    for (int position : answer)
        if (position >= 0 && position < int(buttons.size()))
            buttons[position]->setChecked(true);
}

void keguantioption::Clickbutton()
{
    QObject* clicked = sender();
    answer.clear();
    // The clicked button keeps its own state, so unchecking it leaves an empty answer.
    if (type == KindSingle || type == KindTrueFalse) {
        for (QToolButton* button : buttons)
            if (button != clicked)
                button->setChecked(false);
    }
    for (int i = 0; i < int(buttons.size()); ++i)
        if (buttons[i]->isChecked())
            answer.push_back(i);
    emit sigAnswerchange(index, answer);
}
