/*
 * Builds a two-row card in code: the exam's name on top, and below it a grid of caption and value
 * pairs. The labels' object names tie them to the style sheets, so changing the selection only
 * swaps the sheet on the card and the labels follow. The texts given at construction stay until
 * setExamInfo() replaces them.
 */
#include "qexamitemwidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The #label_examName rule is more specific than the plain QLabel rule, so the name gets its own
// font and colour; the two sheets differ only in that colour.
const char* const kSelected =
    "QLabel{font:12px \"微软雅黑\";color:#bababa}#label_examName{font:700 16px \"微软雅黑\";color:#0eb790}";
const char* const kUnselected =
    "QLabel{font:12px \"微软雅黑\";color:#bababa}#label_examName{font:700 16px \"微软雅黑\";color:#656565}";

QLabel* label(QWidget* parent, const char* name, const char* text)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(name);
    return l;
}

}  // namespace

QExamItemWidget::QExamItemWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName("QExamItemWidget");
    setWindowTitle("QExamItemWidget");
    resize(546, 65);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(30, 15, 30, 15);
    label_examName = label(this, "label_examName", "考试名称");
    verticalLayout->addWidget(label_examName);
    auto* gridLayout = new QGridLayout();
    gridLayout->setObjectName("gridLayout");
    gridLayout->setSpacing(6);
    label_examCode = label(this, "label_examCode", "10001");
    label_createDate = label(this, "label_createDate", "2015-01-01");
    label_creator = label(this, "label_creator", "张老师");
    gridLayout->addWidget(label(this, "label_2", "考试编号："), 0, 0);
    gridLayout->addWidget(label_examCode, 0, 1);
    gridLayout->addWidget(label(this, "label_4", "创建时间："), 0, 2);
    gridLayout->addWidget(label_createDate, 0, 3);
    gridLayout->addWidget(label(this, "label_6", "创建人："), 0, 4);
    gridLayout->addWidget(label_creator, 0, 5);
    // Only the value columns stretch, so spare width goes to the values and the captions in
    // columns 0, 2 and 4 stay narrow.
    for (int column : {1, 3, 5})
        gridLayout->setColumnStretch(column, 1);
    verticalLayout->addLayout(gridLayout);
    // Gives the card a style from the start; before this call it has no sheet.
    setIsSelected(false);
}

void QExamItemWidget::setExamInfo(QString examName, QString examCode, QString createDate, QString creator)
{
    label_examName->setText(examName);
    label_examCode->setText(examCode);
    label_createDate->setText(createDate);
    label_creator->setText(creator);
}

void QExamItemWidget::setIsSelected(bool selected)
{
    setStyleSheet(QString::fromUtf8(selected ? kSelected : kUnselected));
}
