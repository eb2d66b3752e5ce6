#include "yichangsubject.h"
#include "ui_yichangsubject.h"

#include "exceptionresources.h"
#include "exceptiontext.h"
#include "scanlogic.h"
#include "scanpagehost.h"
#include "yichangsubjectitem.h"

#include <QGridLayout>
#include <QLabel>

#include <vector>

namespace {

const int kGroupBits[] = {0, 512, 16, 32, 64, 256};  // group 0 adds 1 and 128

const EXCEPTION_TYPE_INFO* firstOfType(const std::vector<EXCEPTION_TYPE_INFO>& list, int type)
{
    for (const EXCEPTION_TYPE_INFO& info : list)
        if (info.type == type)
            return &info;
    return nullptr;
}

}  // namespace

QString yichangSubject::groupTitle(int group)
{
    static const char* const titles[] = {"图片异常", "学科异常", "考号未填涂", "考号不存在", "考号重复", "填涂异常"};
    return group >= 0 && group < 6 ? QString::fromUtf8(titles[group]) : QString();
}

yichangSubject::yichangSubject(int subject, QString subjectName, ScanPageHost* host, QWidget* parent)
    : QWidget(parent), ui(new Ui::yichangSubject), host_(host), subject_(subject), subjectName_(std::move(subjectName))
{
    initExceptionResources();
    ui->setupUi(this);
    setMinimumHeight(320);
    ui->label_7->setTextFormat(Qt::PlainText);
    ui->label->setTextFormat(Qt::PlainText);
    grid_ = new QGridLayout(ui->widget_content);
    initItems();
    ui->label->setText(subjectName_);
    ui->label->hide();
    ui->label_7->setText(subjectName_);
}

yichangSubject::~yichangSubject()
{
    delete ui;
}

void yichangSubject::initItems()
{
    std::vector<EXCEPTION_TYPE_INFO> list;
    int result = -1;
    if (host_ && host_->scanLogic())
        result = host_->scanLogic()->GetExceptionInfo(subject_, list);
    int total = 0;
    for (int group = 0; group < 6; ++group) {
        int count = 0;
        int groups = 0;
        if (group == 0) {
            for (int type : {1, 128})
                if (const EXCEPTION_TYPE_INFO* info = firstOfType(list, type))
                    count += info->count;
        } else if (const EXCEPTION_TYPE_INFO* info = firstOfType(list, kGroupBits[group])) {
            count = info->count;
            groups = info->extra;
        }
        auto* item = new yichangSubjectItem(group, count, groups, subject_, groupTitle(group), subjectName_, host_,
                                            ui->widget_content);
        if (group < 4)
            grid_->addWidget(item, 0, group, 1, 1);
        else
            grid_->addWidget(item, 1, group - 4, 1, 1);
        items_.append(item);
        total += count;
    }
    grid_->setMargin(0);
    grid_->setContentsMargins(5, 5, 5, 5);
    grid_->setSpacing(0);

    if (total == 0) {
        // A store that could not be read is not "no exceptions": say so.
        ui->widget_notice->setNoYichangData();
        // A store that could not be read is not "no exceptions": say so.
        if (result < 0)
            if (auto* text = ui->widget_notice->findChild<QLabel*>(QStringLiteral("label_2")))
                text->setText(QString::fromUtf8("异常数据读取失败，请稍后重试"));
        ui->widget_notice->show();
        ui->widget_content->hide();
    } else {
        ui->widget_notice->hide();
        ui->widget_content->show();
    }
}

void yichangSubject::refresh()
{
    for (int i = items_.size() - 1; i >= 0; --i) {
        yichangSubjectItem* item = items_.takeAt(i);
        grid_->removeWidget(item);
        item->hide();
        item->deleteLater();
    }
    initItems();
}
