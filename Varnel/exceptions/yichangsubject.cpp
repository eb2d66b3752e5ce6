/*
 * Reads the exception counts of one subject in a single call and spreads them over one row per
 * group. The constructor and refresh both go through initItems, which adds rows to the grid and to
 * items_ and then chooses between the rows and the notice. It only appends, so refresh has to
 * clear the old rows first.
 */
#include "yichangsubject.h"
#include "ui_yichangsubject.h"

#include "exceptiongroups.h"
#include "exceptionresources.h"
#include "exceptiontext.h"
#include "scanlogic.h"
#include "scanpagehost.h"
#include "yichangsubjectitem.h"

#include <QGridLayout>
#include <QLabel>

#include <vector>

namespace {

// The pointer leads into the list passed in and is valid only as long as that list is unchanged.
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
    const ExceptionGroup* g = exceptionGroup(group);
    return g ? QString::fromUtf8(g->title) : QString();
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
    // Needs the grid created just above, and the widgets from setupUi.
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
    // Without a host or its library the result stays -1, so the card shows the read failure text.
    if (host_ && host_->scanLogic())
        result = host_->scanLogic()->GetExceptionInfo(subject_, list);
    int total = 0;
    for (int group = 0; group < kExceptionGroupCount; ++group) {
        const ExceptionGroup& g = kExceptionGroups[group];
        int count = 0;
        int groups = 0;
        // Walks the bits of the group's mask and adds up their counts. Mask 129 has bits 1 and
        // 128, so counts of 3 and 2 give 5; neither bit equals 129, so groups stays 0. Mask 64 is
        // a single bit and takes its group number from extra.
        for (int bit = 1; bit <= g.storedKinds; bit <<= 1)
            if ((g.storedKinds & bit) != 0)
                if (const EXCEPTION_TYPE_INFO* info = firstOfType(list, bit)) {
                    count += info->count;
                    // Only a group of one kind has groups of papers.
                    if (bit == g.storedKinds)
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
        // Deletion waits for the event loop, so the old row is hidden now and does not show among
        // the new ones.
        item->hide();
        item->deleteLater();
    }
    initItems();
}
