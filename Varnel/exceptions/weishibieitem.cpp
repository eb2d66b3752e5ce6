/*
 * Builds one list row from a paper record in the constructor; the record is not kept, so a changed
 * paper needs a new row. paper.kind picks the layout, and a kind other than 1, 2 or 3 leaves the
 * labels as the form made them. checkChange() only passes a change on as stateChange().
 */
#include "weishibieitem.h"
#include "ui_weishibieitem.h"

#include "exceptiontext.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>

using exceptiontext::local;

weishibieItem::weishibieItem(const SCAN_RESULT_INFO& paper, QWidget* parent)
    : QWidget(parent), ui(new Ui::weishibieItem)
{
    ui->setupUi(this);
    // By default QLabel guesses whether a text is markup; fixed to plain text, a name holding tags
    // shows as it is stored.
    for (QLabel* label : {ui->label, ui->label_2, ui->label_3, ui->label_5})
        label->setTextFormat(Qt::PlainText);

    auto orUnknown = [](const std::string& text, const char* unknown) {
        const QString value = local(text);
        return value.isEmpty() ? QString::fromUtf8(unknown) : value;
    };
    switch (paper.kind) {
    case 1: {
        // Batches name their pages alike ("scaner_0000001.jpg" in each):
        // the second line tells the batch, the tooltip the whole path.
        const QString path = local(paper.name);
        ui->label->setText(exceptiontext::fileName(path));
        ui->label_2->setText(QString::fromUtf8("未识别"));
        ui->label_2->setFrameShape(QFrame::Box);
        // Without a time the folder names the batch: "a\b7\scaner_0000001.jpg" gives "b7". The
        // slashes are turned in a copy, so the tooltip keeps the stored path.
        const QString batch = paper.time.empty()
            ? QFileInfo(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).dir().dirName()
            : local(paper.time);
        ui->label_3->setText(QString::fromUtf8("批次:%1").arg(batch));
        ui->label_5->clear();
        setToolTip(path);
        break;
    }
    case 2:
    case 3: {
        ui->label->setText(orUnknown(paper.name, "未知姓名"));
        ui->label_2->setText(orUnknown(paper.grade_name, "未知班级"));
        const QString code = local(paper.student_code);
        ui->label_3->setText(code.isEmpty() ? QString::fromUtf8("未知考号") : QString::fromUtf8("考号:%1").arg(code));
        // Kind 3 shows its upload state instead; a ret_upload other than 0, 2 or 3 leaves the
        // form's text.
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
