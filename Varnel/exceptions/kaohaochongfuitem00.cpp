/*
 * Builds one fixed-height row for a paper in the duplicates tree: name and state box side by side,
 * the exam number below. The values are read once in the constructor, so a changed paper needs a
 * new row.
 */
#include "kaohaochongfuitem00.h"

#include "exceptiontext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

kaohaoChongfuItem00::kaohaoChongfuItem00(const std::string& name, const std::string& code, int number, int upload,
                                         QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kaohaoChongfuItem00"));
    setFixedHeight(60);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 2, 6, 2);
    auto* line = new QHBoxLayout;
    auto* nameLabel = new QLabel(exceptiontext::local(name), this);
    nameLabel->setObjectName(QStringLiteral("label"));
    // An upload value of 2 takes precedence over the number, which is then ignored.
    auto* state = new QLabel(upload == 2 ? QString::fromUtf8("已存在") : QString::number(number), this);
    state->setObjectName(QStringLiteral("label_2"));
    state->setMinimumSize(50, 24);
    state->setFrameShape(QFrame::Box);
    state->setAlignment(Qt::AlignCenter);
    auto* codeLabel = new QLabel(QString::fromUtf8("考号：%1").arg(exceptiontext::local(code)), this);
    codeLabel->setObjectName(QStringLiteral("label_3"));
    // Plain text keeps a name containing "<b>" from being read as markup. The transparent
    // background lets the tree's selection colour show through.
    for (QLabel* label : {nameLabel, state, codeLabel}) {
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(QStringLiteral("background-color: rgba(255, 255, 255, 0);"));
    }
    line->addWidget(nameLabel);
    line->addWidget(state);
    outer->addLayout(line);
    outer->addWidget(codeLabel);
}
