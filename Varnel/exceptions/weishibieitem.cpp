#include "weishibieitem.h"
#include "ui_weishibieitem.h"

#include "exceptiontext.h"

#include <QFrame>

using exceptiontext::local;

weishibieItem::weishibieItem(const SCAN_RESULT_INFO& paper, QWidget* parent)
    : QWidget(parent), ui(new Ui::weishibieItem)
{
    ui->setupUi(this);
    for (QLabel* label : {ui->label, ui->label_2, ui->label_3, ui->label_5})
        label->setTextFormat(Qt::PlainText);

    auto orUnknown = [](const std::string& text, const char* unknown) {
        const QString value = local(text);
        return value.isEmpty() ? QString::fromUtf8(unknown) : value;
    };
    switch (paper.kind) {
    case 1:
        ui->label->setText(exceptiontext::fileName(local(paper.name)));
        ui->label_2->setText(QString::fromUtf8("未识别"));
        ui->label_2->setFrameShape(QFrame::Box);
        ui->widget_2->hide();
        break;
    case 2:
    case 3: {
        ui->label->setText(orUnknown(paper.name, "未知姓名"));
        ui->label_2->setText(orUnknown(paper.grade_name, "未知班级"));
        const QString code = local(paper.student_code);
        ui->label_3->setText(code.isEmpty() ? QString::fromUtf8("未知考号") : QString::fromUtf8("考号:%1").arg(code));
        if (paper.kind == 2) {
            ui->label_5->setText(QString::fromUtf8("缺页"));
        } else if (paper.ret_upload == 0) {
            ui->label_5->setText(QString::fromUtf8("已标记"));
        } else if (paper.ret_upload == 2) {
            ui->label_5->setText(QString::fromUtf8("已上传"));
        } else if (paper.ret_upload == 3) {
            ui->label_5->setText(QString::fromUtf8("上传失败"));
        }
        ui->label_5->setFrameShape(QFrame::Box);
        break;
    }
    default:
        break;
    }
}

weishibieItem::~weishibieItem()
{
    delete ui;
}

void weishibieItem::checkChange()
{
    emit stateChange();
}
